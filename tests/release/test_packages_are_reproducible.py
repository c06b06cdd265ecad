"""The package command's archives: what they hold, and that the same inputs
give the same bytes whatever the inputs' file times and modes and whenever
the archives are written.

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
          "README.md": os.path.join(SOURCE, "README.md"),
          "LICENSE": os.path.join(SOURCE, "LICENSE")}
DOCUMENTS = ["LICENSE", "README.md"]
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
         "--windows", copies["dirsweep.exe"], "--native", copies["dirsweep"]]
        + [copies[name] for name in DOCUMENTS], check=True)
    return out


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

    def test_zip_holds_the_exe_and_the_documents_with_a_fixed_time(self):
        with zipfile.ZipFile(os.path.join(self.dist, ZIP)) as archive:
            entries = archive.infolist()
            self.assertEqual([entry.filename for entry in entries],
                             sorted(["dirsweep.exe"] + DOCUMENTS))
            for entry in entries:
                self.assertEqual(entry.date_time, (2026, 1, 1, 0, 0, 0))
                self.assertEqual(archive.read(entry),
                                 read(INPUTS[entry.filename]))

    def test_tar_holds_a_folder_with_the_program_and_the_documents(self):
        data = read(os.path.join(self.dist, TAR))
        # The gzip header: no time (bytes 4 to 7), no file name (flag 8).
        self.assertEqual(data[4:8], b"\0\0\0\0")
        self.assertEqual(data[3] & 8, 0)
        with tarfile.open(fileobj=io.BytesIO(gzip.decompress(data))) as archive:
            members = archive.getmembers()
            self.assertEqual(
                [(member.name, member.mode) for member in members],
                [(FOLDER, 0o755)] + sorted(
                    [(FOLDER + "/dirsweep", 0o755)] +
                    [(FOLDER + "/" + name, 0o644) for name in DOCUMENTS]))
            for member in members:
                self.assertEqual((member.mtime, member.uid, member.gid),
                                 (EPOCH, 0, 0))
                if member.isfile():
                    self.assertEqual(archive.extractfile(member).read(),
                                     read(INPUTS[os.path.basename(
                                         member.name)]))

    def test_checksums_name_both_archives(self):
        expected = "".join(
            "%s  %s\n" % (hashlib.sha256(read(os.path.join(self.dist, name)))
                          .hexdigest(), name)
            for name in sorted([ZIP, TAR]))
        self.assertEqual(read(os.path.join(self.dist, "SHA256SUMS")).decode(),
                         expected)


if __name__ == "__main__":
    unittest.main()
