"""The native program runs where README's Install section says: no symbol it
imports needs a newer glibc, C++ library or C++ ABI than the versions
named there (GLIBC_x, GLIBCXX_x, CXXABI_x), none needs a kind README does
not name, and every shared library it needs beside glibc's own is named
there; all read from README itself so that the two cannot drift apart.

DIRSWEEP_SOURCE_DIR names the source tree, DIRSWEEP_NATIVE_EXE the
program.
"""

import os
import re
import shutil
import subprocess
import unittest

SOURCE = os.environ["DIRSWEEP_SOURCE_DIR"]
NATIVE = os.environ["DIRSWEEP_NATIVE_EXE"]

# A version requirement as the dynamic symbol table and README write it.
REQUIREMENT = re.compile(r"\b(GLIBC|GLIBCXX|CXXABI)_(\d+(?:\.\d+)*)\b")


def version_key(text):
    return tuple(int(part) for part in text.split("."))


def install_section():
    """README's text from "## Install" to the next heading of its level."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as handle:
        readme = handle.read()
    match = re.search(r"^## Install\n(.*?)(?=^## )", readme, re.M | re.S)
    if match is None:
        raise AssertionError("README has no Install section")
    return match.group(1)


def newest(pairs):
    """The newest version of each kind among (kind, version) |pairs|."""
    result = {}
    for kind, version in pairs:
        if kind not in result or version_key(version) > version_key(
                result[kind]):
            result[kind] = version
    return result


# Libraries of glibc itself, which its version stands for.
GLIBC_LIBRARIES = re.compile(r"^(libc|libm|libpthread|libdl|librt|ld-linux"
                             r"[-\w]*)\.so")


def objdump(option, program):
    tool = shutil.which("objdump")
    if tool is None:
        raise unittest.SkipTest("needs objdump (binutils)")
    return subprocess.run([tool, option, program], check=True,
                          stdout=subprocess.PIPE, text=True).stdout


def needed_libraries(program):
    """The shared libraries the program names as NEEDED."""
    return re.findall(r"^\s*NEEDED\s+(\S+)", objdump("-p", program), re.M)


def imported_versions(program):
    """The newest version of each kind that the program's undefined
    dynamic symbols ask for."""
    table = objdump("-T", program)
    pairs = []
    for line in table.splitlines():
        if "*UND*" in line:
            pairs += REQUIREMENT.findall(line)
    return newest(pairs)


class NativeRequirementsTest(unittest.TestCase):

    def test_no_import_is_newer_than_readme_says(self):
        stated = newest(REQUIREMENT.findall(install_section()))
        self.assertIn("GLIBC", stated, "README names no GLIBC_ version")
        imported = imported_versions(NATIVE)
        self.assertIn("GLIBC", imported, "no versioned import was read")
        for kind, version in sorted(imported.items()):
            with self.subTest(kind=kind):
                self.assertIn(kind, stated, "the native program imports "
                              "%s_%s; README names no %s_ version"
                              % (kind, version, kind))
                self.assertLessEqual(
                    version_key(version), version_key(stated[kind]),
                    "the native program imports %s_%s; README says %s_%s"
                    % (kind, version, kind, stated[kind]))

    def test_every_library_it_needs_beside_glibc_is_named(self):
        section = install_section()
        for library in needed_libraries(NATIVE):
            if not GLIBC_LIBRARIES.match(library):
                with self.subTest(library=library):
                    self.assertIn(library, section,
                                  "the native program needs %s, which "
                                  "README's Install section does not name"
                                  % library)

    def test_the_versions_are_read_as_numbers(self):
        # 3.4.30 is newer than 3.4.29 and 2.4 older than 2.34, which text
        # comparison would get wrong.
        self.assertEqual(newest([("GLIBCXX", "3.4.29"), ("GLIBCXX", "3.4.30"),
                                 ("GLIBC", "2.34"), ("GLIBC", "2.4")]),
                         {"GLIBCXX": "3.4.30", "GLIBC": "2.34"})


if __name__ == "__main__":
    unittest.main()
