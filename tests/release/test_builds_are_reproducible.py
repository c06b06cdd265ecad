"""Two builds of the release programs from the same source give the same
bytes: built by scripts/build.sh, as the package command builds them, from
two copies of the source in folders of different names, at different times,
with different time zones and locales. Nothing of the folder, the clock or
the machine's settings gets into dirsweep.exe or the native dirsweep.

DIRSWEEP_SOURCE_DIR names the source tree; its files are those git tracks
or would track (.gitignore leaves the build folders out).
"""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ["DIRSWEEP_SOURCE_DIR"]
PROGRAMS = ["win32/dirsweep.exe", "native/dirsweep"]


def source_files():
    listed = subprocess.run(
        ["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        cwd=SOURCE, capture_output=True, check=True).stdout
    names = [name for name in listed.decode("utf-8").split("\0") if name]
    return [name for name in names
            if os.path.isfile(os.path.join(SOURCE, name))]


def copy_source(folder):
    for name in source_files():
        target = os.path.join(folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, name), target)


def build(folder, environment):
    result = subprocess.run(
        ["bash", "scripts/build.sh"], cwd=folder, capture_output=True,
        env=dict(os.environ, DIRSWEEP_BUILD="out", **environment))
    if result.returncode != 0:
        raise AssertionError("the build in %s failed:\n%s" % (
            folder, result.stderr.decode("utf-8", "replace")))


def first_difference(one, other):
    for at, (a, b) in enumerate(zip(one, other)):
        if a != b:
            return at
    return min(len(one), len(other))


class ReproducibleBuildTest(unittest.TestCase):

    def test_two_builds_in_two_folders_give_the_same_programs(self):
        with tempfile.TemporaryDirectory(prefix="dirsweep-build-") as work:
            folders = [os.path.join(work, "one"),
                       os.path.join(work, "another-copy-with-a-longer-name")]
            settings = [{"TZ": "UTC", "LC_ALL": "C"},
                        {"TZ": "Asia/Tokyo", "LC_ALL": "ja_JP.UTF-8"}]
            for folder, environment in zip(folders, settings):
                copy_source(folder)
                build(folder, environment)
            for program in PROGRAMS:
                with self.subTest(program=program):
                    built = []
                    for folder in folders:
                        with open(os.path.join(folder, "out", program),
                                  "rb") as handle:
                            built.append(handle.read())
                    self.assertTrue(
                        built[0] == built[1],
                        "%s differs first at byte %d (%d and %d bytes)" % (
                            program, first_difference(*built),
                            len(built[0]), len(built[1])))


if __name__ == "__main__":
    unittest.main()
