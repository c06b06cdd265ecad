"""Runs the real program on trees that the tests build: dirsweep.exe under
Wine, or the native Linux build, whichever DIRSWEEP_EXE names.

Every case fixes what it depends on: the time zone (JST-9, no daylight
saving), the locale (C, giving code pages 1252/437, or ja_JP.UTF-8, giving
932), and the files' sizes and times.
"""

import atexit
import os
import shutil
import stat
import subprocess
import tempfile
import unittest
from dataclasses import dataclass

_HERE = os.path.dirname(os.path.abspath(__file__))
WINDOWS_EXE = os.path.abspath(os.environ.get("DIRSWEEP_WINDOWS_EXE") or
                              os.path.join(_HERE, "..", "..", "build", "win32",
                                           "dirsweep.exe"))
PROGRAM = os.path.abspath(os.environ.get("DIRSWEEP_EXE") or WINDOWS_EXE)


def is_native(exe):
    """Whether |exe| is a Linux executable rather than a Windows one."""
    try:
        with open(exe, "rb") as handle:
            return handle.read(4) == b"\x7fELF"
    except OSError:
        return False


NATIVE = is_native(PROGRAM)


def _as_dirsweep_exe(program):
    """The native program under the Windows program's own file name, so
    that what depends on the name (the help's line for a renamed program,
    the failure report's module name) reads as it does for dirsweep.exe."""
    folder = tempfile.mkdtemp(prefix="dirsweep-native-")
    os.chmod(folder, 0o755)  # for a run as another user
    atexit.register(shutil.rmtree, folder, True)
    named = os.path.join(folder, "dirsweep.exe")
    try:
        os.link(program, named)
    except OSError:
        shutil.copy2(program, named)
    return named


# The program the tests run; a copy of it runs the same way.
EXE = _as_dirsweep_exe(PROGRAM) if NATIVE else PROGRAM


def command(exe=None):
    """The start of the command that runs |exe| (EXE by default): through
    Wine, or directly for a native program."""
    exe = exe or EXE
    if not is_native(exe):
        return ["wine", exe]
    mode = os.stat(exe).st_mode
    if not mode & stat.S_IXUSR:
        # A copy made with shutil.copyfile has lost its execute bits, which
        # Wine never asks for.
        os.chmod(exe, mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return [exe]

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


def name_bytes(text):
    """The bytes by which the program shows a non-ASCII name in the Japanese
    locale: code page 932 under Wine, the disk's own UTF-8 natively."""
    return text.encode("utf-8" if NATIVE else "cp932")


def windows_path(unix_path):
    """The path as Wine shows it: the Unix root is drive Z:."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


# The user a run goes to when the tests run as root, who reads every
# directory whatever its mode.
OTHER_USER = "nobody"


def as_other_user(home):
    """The start of a command that runs what follows as a user whom a
    directory of mode 000 shuts out, with |home| as HOME (Wine writes
    below it): as OTHER_USER through runuser when the tests run as root,
    as the tests' own user otherwise. None when root has no runuser."""
    if os.geteuid() != 0:
        return ["env", "HOME=" + home]
    runuser = shutil.which("runuser")
    if runuser is None:
        return None
    return [runuser, "-u", OTHER_USER, "--", "env", "HOME=" + home]


def run(args=(), cwd=None, locale="C", exe=None, stdout=subprocess.PIPE,
        extra_env=None, wrapper=()):
    """Runs the program (EXE, or |exe|) with |args| (str or bytes) and
    returns its result; |wrapper| goes in front of the command (see
    as_other_user)."""
    completed = subprocess.run(
        [*wrapper, *command(exe), *args], cwd=cwd, stdin=subprocess.DEVNULL,
        stdout=stdout, stderr=subprocess.PIPE,
        env=environment(locale, extra_env), timeout=TIMEOUT)
    return Result(completed.stdout or b"", completed.stderr,
                  completed.returncode)


def run_raw(command_line, cwd=None, locale="C", exe=None):
    """Runs dirsweep.exe with |command_line| (bytes, the program's own name
    first) exactly as given, through the raw_launch tool built beside it.
    A native program is given argv, never a command line: such tests are
    skipped for it."""
    exe = exe or EXE
    if is_native(exe):
        raise unittest.SkipTest("native build: no command line of its own")
    launcher = os.path.join(os.path.dirname(exe), "raw_launch.exe")
    with tempfile.NamedTemporaryFile(suffix=".cmdline", delete=False) as f:
        f.write(command_line)
    try:
        completed = subprocess.run(
            ["wine", launcher, windows_path(exe), windows_path(f.name)],
            cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=environment(locale), timeout=TIMEOUT)
    finally:
        os.unlink(f.name)
    return Result(completed.stdout, completed.stderr, completed.returncode)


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


def make_chain(root, names, file_name):
    """Makes the directories |names| below |root|, each inside the one
    before, with an empty |file_name| in each, and returns nothing. Built
    one level at a time from open directories, so the chain may pass the
    length a Unix path can have."""
    os.makedirs(root, exist_ok=True)
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for name in names:
            os.mkdir(name, dir_fd=fd)
            inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
            os.close(os.open(file_name, os.O_WRONLY | os.O_CREAT, 0o644,
                             dir_fd=fd))
            os.utime(file_name, (DEFAULT_TIME, DEFAULT_TIME), dir_fd=fd)
    finally:
        os.close(fd)


class TreeTestCase(unittest.TestCase):
    """A test case with a fresh scratch folder, self.root, for its trees."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dirsweep-e2e-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def win(self, *parts):
        return windows_path(self.path(*parts))


def wine_prefix():
    """The Wine prefix that run() uses: the one the environment names, else
    Wine's default."""
    return os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")


def wine_drive_c():
    """The Unix folder behind drive C: in run()'s prefix, or None when there
    is none to be found (never for the native build, which has no C:)."""
    if NATIVE:
        return None
    drive_c = os.path.join(wine_prefix(), "drive_c")
    return drive_c if os.path.isdir(drive_c) else None


def _user_ids(user):
    import pwd
    entry = pwd.getpwnam(user)
    return entry.pw_uid, entry.pw_gid


def is_64_bit_prefix(path):
    """Whether the Wine prefix at |path| was made 64-bit, as its registry
    file says on a line of its own."""
    try:
        with open(os.path.join(path, "system.reg"), "rb") as registry:
            return any(line.strip() == b"#arch=win64"
                       for _, line in zip(range(20), registry))
    except OSError:
        return False


def is_whole_prefix(path):
    """Whether the Wine prefix at |path| is 64-bit and holds the system
    DLLs of both halves: a boot cut short leaves a registry without them,
    and every program then fails to load kernel32.dll."""
    windows = os.path.join(path, "drive_c", "windows")
    return (is_64_bit_prefix(path) and
            os.path.isfile(os.path.join(windows, "system32", "kernel32.dll")) and
            os.path.isfile(os.path.join(windows, "syswow64", "kernel32.dll")))


class PrivateWinePrefix:
    """A 64-bit Wine prefix of a test's own, like the shared one, for
    settings that would disturb the tests running beside it on the shared
    prefix (the registry's locale values, say), or for runs as another
    user. Wine rewrites the locale values whenever a run's locale differs
    from the last one, so every run in the prefix uses one locale.

    Pass extra_env() to run(); call close() when done, which stops the
    prefix's own wineserver."""

    def __init__(self, name, locale="C", other_user=False):
        if NATIVE:
            raise unittest.SkipTest("native build: no Wine prefix to set")
        self.locale = locale
        # Wine serves a prefix only to the user who owns it: a prefix for
        # runs as another user (other_user) is that user's, and so are its
        # commands; pass wrapper to run().
        self.wrapper = []
        if other_user and as_other_user(home="/") is None:
            raise unittest.SkipTest("no runuser to run as another user")
        shared = os.environ.get("WINEPREFIX")
        if shared:
            # Kept beside the shared prefix, so later runs skip the boot.
            self.path = shared.rstrip("/") + "-" + name
            self.temporary = False
        else:
            self.path = tempfile.mkdtemp(prefix="dirsweep-wine-" + name + "-")
            self.temporary = True
        registry = os.path.join(self.path, "system.reg")
        for _ in range(3):
            if os.path.isfile(registry) and not is_whole_prefix(self.path):
                # Left by an older checkout, whose prefixes were 32-bit (the
                # program would not run under WoW64 there, as the shared
                # prefix's runs do), or by a boot cut short: made again.
                self._wine(["wineserver", "-k"])
                shutil.rmtree(self.path, ignore_errors=True)
            os.makedirs(self.path, exist_ok=True)
            if other_user and os.geteuid() == 0:
                os.chown(self.path, *_user_ids(OTHER_USER))
            self.wrapper = as_other_user(home=self.path) if other_user else []
            if not os.path.isfile(registry):
                self._wine(["wineboot", "-i"])
                self._wine(["wineserver", "-w"])
            if is_whole_prefix(self.path):
                break
        if not is_whole_prefix(self.path):
            raise OSError("%s is not a whole 64-bit Wine prefix" % self.path)
        # Started apart from every pipe, as scripts/test.sh does for the
        # shared prefix: a server started by a run would hold its pipes open.
        self._wine(["wineserver", "-p"])
        # The first program also starts Wine's own services, which would
        # hold its pipes: let one of no interest start them.
        self._wine(["wine", "cmd", "/c", "exit"])

    def extra_env(self):
        return {"WINEPREFIX": self.path}

    def _wine(self, command):
        env = environment(self.locale, self.extra_env())
        env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
        env["WINEARCH"] = "win64"
        return subprocess.run([*self.wrapper, *command], env=env,
                              stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL,
                              timeout=TIMEOUT).returncode

    def set_registry_value(self, key, name, data):
        """Sets a string value with Wine's reg; True when it took."""
        return self._wine(["wine", "reg", "add", key, "/v", name, "/d", data,
                           "/f"]) == 0

    def close(self):
        self._wine(["wineserver", "-k"])
        if self.temporary:
            shutil.rmtree(self.path, ignore_errors=True)


# A getdents64 that fails with EIO on every read of the folder named by
# FAILING_FOLDER after the first of each opening, as a disk that cannot
# read past one place.
FAILING_READ_SHIM = r"""
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

ssize_t getdents64(int fd, void *buffer, size_t size) {
  static ssize_t (*real)(int, void *, size_t);
  if (!real)
    real = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "getdents64");
  const char *folder = getenv("FAILING_FOLDER");
  if (folder && lseek(fd, 0, SEEK_CUR) != 0) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length >= 0) {
      path[length] = '\0';
      if (strcmp(path, folder) == 0) {
        errno = EIO;
        return -1;
      }
    }
  }
  return real(fd, buffer, size);
}
"""

_shim = None


def failing_read_shim():
    """The shared library of FAILING_READ_SHIM, built once per run; skips
    the test when there is no C compiler."""
    global _shim
    if _shim is None:
        compiler = shutil.which("cc")
        if compiler is None:
            raise unittest.SkipTest("no C compiler for the failing read")
        folder = tempfile.mkdtemp(prefix="dirsweep-shim-")
        atexit.register(shutil.rmtree, folder, True)
        source = os.path.join(folder, "failing_read.c")
        with open(source, "w") as handle:
            handle.write(FAILING_READ_SHIM)
        library = os.path.join(folder, "failing_read.so")
        subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", library,
                        source, "-ldl"], check=True, timeout=120)
        _shim = library
    return _shim


def failing_read_env(shim, folder):
    """The environment in which every read of |folder| but the first of
    each opening fails."""
    # The sanitizer run library checks that it comes first, which a
    # preloaded library ahead of it is not.
    sanitizer = os.environ.get("ASAN_OPTIONS", "")
    return {"LD_PRELOAD": shim, "FAILING_FOLDER": os.path.realpath(folder),
            "ASAN_OPTIONS": sanitizer + (":" if sanitizer else "")
                            + "verify_asan_link_order=0"}


class OtherUserTestCase(TreeTestCase):
    """Runs the program as a user whom a directory's mode shuts out: under
    Wine in a prefix of that user's own, named PREFIX_NAME, one a module
    (so that closing it stops no other module's runs)."""

    PREFIX_NAME = "other-user"

    @classmethod
    def setUpClass(cls):
        cls.prefix = None
        if not NATIVE:
            try:
                cls.prefix = PrivateWinePrefix(cls.PREFIX_NAME, JAPANESE,
                                               other_user=True)
            except OSError as error:
                raise unittest.SkipTest("no Wine prefix for another user: %s"
                                        % error)

    @classmethod
    def tearDownClass(cls):
        if cls.prefix:
            cls.prefix.close()

    def run_as_other_user(self, args, cwd):
        if self.prefix:
            wrapper, env = self.prefix.wrapper, self.prefix.extra_env()
        else:
            wrapper, env = as_other_user(home=self.root), None
            if wrapper is None:
                self.skipTest("no runuser to run as another user")
        return run(args, cwd=cwd, locale=JAPANESE, extra_env=env,
                   wrapper=wrapper)
