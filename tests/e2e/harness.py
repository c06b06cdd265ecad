"""Runs the real dirsweep.exe under Wine on trees that the tests build.

Every case fixes what it depends on: the time zone (JST-9, no daylight
saving), the locale (C, giving code pages 1252/437, or ja_JP.UTF-8, giving
932), and the files' sizes and times.
"""

import os
import shutil
import subprocess
import tempfile
import unittest
from dataclasses import dataclass

EXE = os.environ.get("DIRSWEEP_EXE") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "win32", "dirsweep.exe")
EXE = os.path.abspath(EXE)

JAPANESE = "ja_JP.UTF-8"
TIME_ZONE = "JST-9"
TIMEOUT = 120


@dataclass
class Result:
    stdout: bytes
    stderr: bytes
    code: int

    def lines(self):
        """The output's lines; every line must end with CR LF."""
        assert self.stdout == b"" or self.stdout.endswith(b"\r\n"), self.stdout
        return self.stdout.split(b"\r\n")[:-1] if self.stdout else []


def environment(locale="C", extra=None):
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("LC_") or name == "LANG":
            del env[name]
    env["LC_ALL"] = locale
    env["TZ"] = TIME_ZONE
    env["WINEDEBUG"] = "-all"
    if extra:
        env.update(extra)
    return env


def windows_path(unix_path):
    """The path as Wine shows it: the Unix root is drive Z:."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def run(args=(), cwd=None, locale="C", exe=None, stdout=subprocess.PIPE,
        extra_env=None):
    """Runs dirsweep.exe with |args| (str or bytes) and returns its result."""
    completed = subprocess.run(
        ["wine", exe or EXE, *args], cwd=cwd, stdin=subprocess.DEVNULL,
        stdout=stdout, stderr=subprocess.PIPE,
        env=environment(locale, extra_env), timeout=TIMEOUT)
    return Result(completed.stdout or b"", completed.stderr,
                  completed.returncode)


def run_to_file(args=(), cwd=None, locale="C", exe=None):
    """Runs with standard output redirected to a file; returns its result."""
    with tempfile.TemporaryFile() as out:
        result = run(args, cwd=cwd, locale=locale, exe=exe, stdout=out)
        out.seek(0)
        result.stdout = out.read()
    return result


def set_hidden(path, hidden=True, system=False):
    """Sets the DOS attributes the way Wine stores them on a Unix disk."""
    value = (0x2 if hidden else 0) | (0x4 if system else 0)
    os.setxattr(path, "user.DOSATTRIB", ("0x%x" % value).encode())


# A fixed moment for files whose time the test does not look at.
DEFAULT_TIME = 1079309106  # 2004-03-15 09:05:06 JST


def make_tree(root, entries):
    """Builds a tree below |root| from |entries|: a path ending in "/" is a
    directory; any other path is a file, given as a path or as a tuple of
    (path, size) or (path, size, mtime). Paths may be bytes (for names in a
    code page of their own)."""
    os.makedirs(root, exist_ok=True)
    root_b = os.fsencode(root)
    for entry in entries:
        if not isinstance(entry, tuple):
            entry = (entry,)
        path = os.fsencode(entry[0])
        size = entry[1] if len(entry) > 1 else 0
        mtime = entry[2] if len(entry) > 2 else DEFAULT_TIME
        full = os.path.join(root_b, path)
        if path.endswith(b"/"):
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as handle:
            if size:
                handle.truncate(size)  # sparse: no disk space for big files
        os.utime(full, (mtime, mtime))


class TreeTestCase(unittest.TestCase):
    """A test case with a fresh scratch folder, self.root, for its trees."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dirsweep-e2e-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def win(self, *parts):
        return windows_path(self.path(*parts))
