"""Every example of README's user part gives what README shows. The
examples are read from README itself: in each fenced block, a line
"C:\\data> dirsweep ..." is a command run in that folder, and the lines up
to the next such line are its standard output, in full. The folders are
the trees below, built afresh; their Windows path stands in for C:\\data
in the command and in the output."""

import os
import re
import unittest

from harness import TreeTestCase, make_tree, run, windows_path

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "README.md")

# The folders README's examples run in, by the name they have there.
TREES = {
    "C:\\data": [("a.txt", 1234), ("annual-report.txt", 20480),
                 ("notes.log", 300), ("sub/b.txt", 80),
                 ("sub/deep/c.txt", 5), (".git/config", 10)],
    "C:\\names": [("diré/notes.txt", 5), ("café.txt", 3), ("한국.txt", 12),
                  ("😀.txt", 8)],
}

PROMPT = re.compile(r"^(C:\\[A-Za-z]+)((?:\\[A-Za-z]+)*)> (dirsweep(?: .*)?)$")


def readme_examples():
    """(folder, subfolder, arguments, output lines) of every example."""
    with open(README, encoding="utf-8") as handle:
        text = handle.read()
    examples = []
    for block in re.findall(r"^```\n(.*?)^```$", text, re.M | re.S):
        current = None
        for line in block.splitlines():
            match = PROMPT.match(line)
            if match:
                current = (match.group(1), match.group(2).lstrip("\\"),
                           match.group(3).split()[1:], [])
                examples.append(current)
            elif current is not None:
                current[3].append(line)
    return examples


class ReadmeExamplesTest(TreeTestCase):

    def test_readme_has_examples_of_every_tree(self):
        folders = {folder for folder, _, _, _ in readme_examples()}
        self.assertEqual(folders, set(TREES))

    def test_every_example_gives_what_readme_shows(self):
        for name, entries in TREES.items():
            make_tree(self.path(name[3:]), entries)
        for folder, subfolder, args, shown in readme_examples():
            with self.subTest(folder=folder, args=args):
                self.assertIn(folder, TREES)
                tree = windows_path(self.path(folder[3:]))
                args = [arg.replace(folder, tree) for arg in args]
                expected = "".join(line.replace(folder, tree) + "\r\n"
                                   for line in shown)
                result = run(args, cwd=self.path(folder[3:], subfolder),
                             locale="C.UTF-8")
                encoding = "utf-8" if "/U" in args else "cp1252"
                self.assertEqual((result.stdout.decode(encoding),
                                  result.stderr, result.code),
                                 (expected, b"", 0))


if __name__ == "__main__":
    unittest.main()
