"""The release dirsweep.exe as it is handed out: no symbols, no debug
sections, no link time, within its size, and a version resource that names
the program and shows the same version as the help.

DIRSWEEP_WINDOWS_EXE names the exe, DIRSWEEP_NATIVE_EXE the native program,
whose help is built from the same source.
"""

import os
import re
import subprocess
import unittest

import pe_file

EXE = os.environ["DIRSWEEP_WINDOWS_EXE"]
NATIVE = os.environ["DIRSWEEP_NATIVE_EXE"]
# What the static run-time (threads included) and the program need, with
# room to grow.
SIZE_LIMIT = 500000


def help_version():
    output = subprocess.run([NATIVE, "/?"], capture_output=True,
                            check=True).stdout
    found = re.search(rb"  version (\S+)\r\n", output)
    if not found:
        raise AssertionError("no version line in the help: %r" % output)
    return found.group(1).decode("ascii")


class ReleaseExeTest(unittest.TestCase):

    def setUp(self):
        self.pe = pe_file.PeFile(EXE)

    def version_info(self):
        info = pe_file.version_info(self.pe)
        self.assertIsNotNone(info, "no version resource")
        return info

    def test_carries_no_symbols_and_no_debug_sections(self):
        names = [section[0] for section in self.pe.sections]
        self.assertEqual([name for name in names if name.startswith(".debug")
                          or name.startswith("/")], [], names)
        self.assertEqual((self.pe.symbol_table, self.pe.symbols), (0, 0))

    def test_header_holds_no_link_time(self):
        self.assertEqual(self.pe.time_stamp, 0)

    def test_stays_within_its_size(self):
        self.assertLessEqual(os.path.getsize(EXE), SIZE_LIMIT)

    def test_version_resource_shows_the_help_version(self):
        version = help_version()
        info = self.version_info()
        strings = info["strings"]
        self.assertEqual(strings.get("FileVersion"), version)
        self.assertEqual(strings.get("ProductVersion"), version)
        numbers = tuple(int(part) for part in version.split("."))
        numbers += (0,) * (4 - len(numbers))
        self.assertEqual(info["file_version"], numbers)
        self.assertEqual(info["product_version"], numbers)

    def test_version_resource_names_the_program_and_its_authors(self):
        strings = self.version_info()["strings"]
        self.assertEqual(strings.get("ProductName"), "dirsweep")
        self.assertEqual(strings.get("OriginalFilename"), "dirsweep.exe")
        self.assertEqual(strings.get("InternalName"), "dirsweep")
        self.assertTrue(strings.get("FileDescription"))
        self.assertIn("the dirsweep developers",
                      strings.get("LegalCopyright", ""))


if __name__ == "__main__":
    unittest.main()
