"""The package command's archives: what they hold (the program, the guide
under the name the detailed help gives it, the licence, and in the Linux
archive the manual page, which man shows without a warning), and that the
same inputs give the same bytes whatever the inputs' file times and modes
and whenever the archives are written.

scripts/make_archives.py is run twice on copies of the release programs
and documents, the copies with different times and modes.
DIRSWEEP_SOURCE_DIR names the source tree, DIRSWEEP_WINDOWS_EXE and
DIRSWEEP_NATIVE_EXE the programs, DIRSWEEP_VERSION the version.
"""

import gzip
import hashlib
import io
import os
import platform
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

SOURCE = os.environ["DIRSWEEP_SOURCE_DIR"]
VERSION = os.environ["DIRSWEEP_VERSION"]
INPUTS = {"dirsweep.exe": os.environ["DIRSWEEP_WINDOWS_EXE"],
          "dirsweep": os.environ["DIRSWEEP_NATIVE_EXE"],
          "guide": os.path.join(SOURCE, "docs", "guide", "dirsweep.txt"),
          "LICENSE": os.path.join(SOURCE, "LICENSE")}
EPOCH = 1767225600  # 2026-01-01 00:00:00 UTC
ZIP = "dirsweep-%s-win32.zip" % VERSION
FOLDER = "dirsweep-%s-linux-%s" % (VERSION, platform.machine())
TAR = FOLDER + ".tar.gz"


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


def make_archives(work, file_time, mode):
    """Copies the inputs into |work| with |file_time| and |mode| and writes
    the archives from them into |work|/dist."""
    inputs = os.path.join(work, "in")
    os.makedirs(inputs)
    copies = {}
    for name, path in INPUTS.items():
        copies[name] = os.path.join(inputs, name)
        shutil.copyfile(path, copies[name])
        os.chmod(copies[name], mode)
        os.utime(copies[name], (file_time, file_time))
    out = os.path.join(work, "dist")
    subprocess.run(
        [sys.executable, os.path.join(SOURCE, "scripts", "make_archives.py"),
         "--version", VERSION, "--epoch", str(EPOCH), "--out", out,
         "--windows", copies["dirsweep.exe"], "--native", copies["dirsweep"],
         "--guide", copies["guide"], "--license", copies["LICENSE"]],
        check=True)
    return out


def guide_name_in_the_help(program):
    """The document the detailed help of |program| names."""
    completed = subprocess.run([program, "/??"], stdout=subprocess.PIPE,
                               check=True, timeout=60)
    names = re.findall(rb'"(dirsweep[0-9]+\.txt)"', completed.stdout)
    if len(names) != 1:
        raise AssertionError("the help names no one guide: %r" % names)
    return names[0].decode("ascii")


GUIDE = guide_name_in_the_help(INPUTS["dirsweep"])


class PackageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="dirsweep-package-")
        cls.dist = make_archives(os.path.join(cls.work, "one"),
                                 1000000000, 0o755)
        cls.other = make_archives(os.path.join(cls.work, "two"),
                                  1700000000, 0o700)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_same_inputs_give_the_same_archives(self):
        for name in (ZIP, TAR, "SHA256SUMS"):
            with self.subTest(archive=name):
                self.assertTrue(read(os.path.join(self.dist, name)) ==
                                read(os.path.join(self.other, name)),
                                "%s differs between the two runs" % name)

    def check_guide(self, data):
        """The guide as Notepad reads it right: a byte-order mark, UTF-8,
        every line ending in CR LF; Japanese first, then English, with the
        version filled in."""
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"), data[:20])
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""))
        self.assertTrue(data.endswith(b"\r\n"))
        text = data[3:].decode("utf-8")
        self.assertNotIn("@VERSION@", text)
        self.assertNotIn("@SHORT_VERSION@", text)
        self.assertLess(text.index("利用の手引き"),
                        text.index("User's Guide (English)"))
        self.assertIn("dirsweep %s " % VERSION, text)
        self.assertIn('"%s"' % GUIDE, text)

    def test_zip_holds_the_exe_the_guide_and_the_licence(self):
        with zipfile.ZipFile(os.path.join(self.dist, ZIP)) as archive:
            entries = archive.infolist()
            self.assertEqual([entry.filename for entry in entries],
                             sorted(["dirsweep.exe", GUIDE, "LICENSE.txt"]))
            for entry in entries:
                self.assertEqual(entry.date_time, (2026, 1, 1, 0, 0, 0))
            self.assertEqual(archive.read("dirsweep.exe"),
                             read(INPUTS["dirsweep.exe"]))
            self.check_guide(archive.read(GUIDE))
            licence = archive.read("LICENSE.txt")
            self.assertEqual(licence.replace(b"\r\n", b"\n"),
                             read(INPUTS["LICENSE"]))
            self.assertNotIn(b"\n", licence.replace(b"\r\n", b""))

    def test_tar_holds_a_folder_with_the_program_the_guide_and_the_licence(
            self):
        data = read(os.path.join(self.dist, TAR))
        # The gzip header: no time (bytes 4 to 7), no file name (flag 8).
        self.assertEqual(data[4:8], b"\0\0\0\0")
        self.assertEqual(data[3] & 8, 0)
        with tarfile.open(fileobj=io.BytesIO(gzip.decompress(data))) as archive:
            members = archive.getmembers()
            self.assertEqual(
                [(member.name, member.mode) for member in members],
                [(FOLDER, 0o755)] + sorted(
                    [(FOLDER + "/dirsweep", 0o755),
                     (FOLDER + "/" + GUIDE, 0o644),
                     (FOLDER + "/dirsweep.1", 0o644),
                     (FOLDER + "/LICENSE", 0o644)]))
            for member in members:
                self.assertEqual((member.mtime, member.uid, member.gid),
                                 (EPOCH, 0, 0))

            def content(name):
                return archive.extractfile(FOLDER + "/" + name).read()

            self.assertEqual(content("dirsweep"), read(INPUTS["dirsweep"]))
            self.assertEqual(content("LICENSE"), read(INPUTS["LICENSE"]))
            self.check_guide(content(GUIDE))
            with zipfile.ZipFile(os.path.join(self.dist, ZIP)) as windows:
                self.assertEqual(content(GUIDE), windows.read(GUIDE))
            self.check_manual(content("dirsweep.1"))

    def check_manual(self, data):
        """The manual page as man shows it, in a UTF-8 locale and in the C
        locale: no warning, the version, and the guide's English text, the
        native build's section and the examples among it."""
        path = os.path.join(self.work, "dirsweep.1")
        with open(path, "wb") as handle:
            handle.write(data)
        guide = read(INPUTS["guide"]).decode("utf-8")
        english = guide[guide.index("User's Guide (English)"):]
        for locale in ("C.UTF-8", "C"):
            with self.subTest(locale=locale):
                env = dict(os.environ, LC_ALL=locale, MANWIDTH="80")
                env.pop("MANPAGER", None)
                env.pop("PAGER", None)
                shown = subprocess.run(
                    ["man", "--warnings", "-l", path], env=env,
                    stdin=subprocess.DEVNULL, capture_output=True,
                    timeout=60)
                self.assertEqual((shown.returncode, shown.stderr), (0, b""))
                text = shown.stdout.decode("utf-8")
                self.assertIn("dirsweep %s" % VERSION, text)
                for heading in re.findall(r"^[0-9]+\. (.*)\n-+$", english,
                                          re.M)[2:]:
                    self.assertIn(heading.upper(), text)
                if locale != "C":
                    for line in ("C:\\data> dirsweep /U /W /S0 /T *.* . /L0 /R",
                                 '1,234 2004/03/15 09:05:06 "a.txt"',
                                 "Instead: dirsweep | tr -d '\\r' | xargs ..."):
                        self.assertIn(line, text)

    def test_checksums_name_both_archives(self):
        expected = "".join(
            "%s  %s\n" % (hashlib.sha256(read(os.path.join(self.dist, name)))
                          .hexdigest(), name)
            for name in sorted([ZIP, TAR]))
        self.assertEqual(read(os.path.join(self.dist, "SHA256SUMS")).decode(),
                         expected)


if __name__ == "__main__":
    unittest.main()
