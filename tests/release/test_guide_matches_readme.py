"""The guide that the archives ship (docs/guide/dirsweep.txt) says what
README says: the same parameters with the same examples, in its Japanese
part and in its English one, and README's examples, command and output,
line for line in both parts. README's examples are themselves run by the
end-to-end test of them, so the guide's are what the program writes. Every
heading's underline is as long as the heading shows in Notepad's fixed
font (a Japanese character two columns), the version filled in.

DIRSWEEP_SOURCE_DIR names the source tree.
"""

import os
import re
import unicodedata
import unittest

SOURCE = os.environ["DIRSWEEP_SOURCE_DIR"]
VERSION = os.environ["DIRSWEEP_VERSION"]
ENGLISH_TITLE = "User's Guide (English)"


def read_text(*parts):
    with open(os.path.join(SOURCE, *parts), encoding="utf-8") as handle:
        return handle.read()


def readme_parameters():
    """(parameter, example) of every row of README's parameter table, with
    the Markdown taken out."""
    readme = read_text("README.md")
    table = re.search(r"^\| parameter \| what it does \| example \|\n"
                      r"\|[-|]+\|\n((?:\|.*\n)+)", readme, re.M)
    if table is None:
        raise AssertionError("README has no parameter table")
    rows = []
    for line in table.group(1).splitlines():
        cells = [cell.strip().replace("`", "").replace("\\|", "|")
                 for cell in re.split(r"(?<!\\)\|", line)[1:-1]]
        rows.append((cells[0], cells[2]))
    return rows


def readme_examples():
    """Every fenced block of README that holds a command at a C:\\ prompt."""
    readme = read_text("README.md")
    return [block for block in re.findall(r"^```\n(.*?)^```$", readme,
                                          re.M | re.S)
            if re.match(r"C:\\[^>\n]*> dirsweep", block)]


def guide_parts():
    """The guide's Japanese part and its English part."""
    guide = read_text("docs", "guide", "dirsweep.txt")
    title = re.search(r"^dirsweep @VERSION@ " + re.escape(ENGLISH_TITLE)
                      + "$", guide, re.M)
    if title is None:
        raise AssertionError("the guide has no English part")
    return {"Japanese": guide[:title.start()], "English": guide[title.start():]}


def guide_parameters(part, example_word):
    """(parameter, example) of the guide's parameter section in |part|: a
    parameter is a line indented by two, its example the line
    "<example_word>: ..." below it."""
    section = re.search(r"^3\. .*?\n(.*?)^4\. ", part, re.M | re.S)
    if section is None:
        raise AssertionError("no section 3 of parameters")
    rows, name = [], None
    for line in section.group(1).splitlines():
        heading = re.fullmatch(r"  (\S.*)", line)
        if heading:
            name = heading.group(1)
        example = re.fullmatch(r"      %s: (.*)" % example_word, line)
        if example:
            rows.append((name, example.group(1)))
    return rows


class GuideMatchesReadmeTest(unittest.TestCase):

    def test_the_parameters_and_their_examples_are_readmes(self):
        readme = readme_parameters()
        self.assertGreaterEqual(len(readme), 10)
        parts = guide_parts()
        english = guide_parameters(parts["English"], "Example")
        self.assertEqual(english, readme)
        japanese = guide_parameters(parts["Japanese"], "例")
        self.assertEqual([example for _, example in japanese],
                         [example for _, example in readme])

    def test_readmes_examples_stand_in_both_parts(self):
        examples = readme_examples()
        self.assertGreaterEqual(len(examples), 3)
        for language, part in guide_parts().items():
            for example in examples:
                with self.subTest(language=language,
                                  example=example.splitlines()[0]):
                    self.assertIn("\n" + example, part)

    def test_every_underline_is_as_long_as_its_heading(self):
        lines = read_text("docs", "guide", "dirsweep.txt").split("\n")
        underlined = 0
        for heading, line in zip(lines, lines[1:]):
            if line and set(line) <= {"=", "-"} and heading.strip():
                underlined += 1
                shown = heading.replace("@VERSION@", VERSION)
                columns = sum(2 if unicodedata.east_asian_width(c) in "WF"
                              else 1 for c in shown)
                with self.subTest(heading=heading):
                    self.assertEqual(len(line), columns)
        self.assertGreaterEqual(underlined, 10)


if __name__ == "__main__":
    unittest.main()
