"""Reads that fail, never return or run short of descriptors or memory
cost no file and stop no run: whatever the readers meet, the program
writes what the walk that reads every directory itself (DIRSWEEP_READERS=0)
writes, with the same notices and exit code, or, short of memory, the lines
before the report. The mounts that fail or hang are mirrors through
latencyfs (fault_mirror.py).

Each case is run serially and with readers (eight, and as many as the
program chooses).
"""

import array
import fcntl
import os
import re
import resource
import select
import shutil
import subprocess
import termios
import tempfile
import time
import unittest

import fault_mirror
import harness
from harness import (DEFAULT_TIME, JAPANESE, NATIVE, Result, TreeTestCase,
                     command, environment, make_tree, windows_path)

SERIAL = {"DIRSWEEP_READERS": "0"}
# fcntl's request for a pipe's capacity (Linux).
F_GETPIPE_SZ = 1032
# The runs with readers: a fixed number, and the program's own choice.
WITH_READERS = [("8 readers", {"DIRSWEEP_READERS": "8"}),
                ("readers by default", {})]

# The failure report's first line in code page 932, up to the address, and
# after it; the address is the raising code's and differs between builds.
REPORT_ADDRESS = re.compile(
    re.escape(" がモジュール dirsweep.exe の ".encode("cp932")) +
    rb"[0-9A-F]{8}" + re.escape(" で発生しました。".encode("cp932")))
OUT_OF_MEMORY_REPORT = re.compile(
    rb"EOutOfMemory" + REPORT_ADDRESS.pattern + rb"\r\n" +
    re.escape("メモリが足りません.".encode("cp932")) + rb"\r\n\r\n")
IN_OUT_ERROR_REPORT = re.compile(
    rb"EInOutError" + REPORT_ADDRESS.pattern + rb"\r\n" +
    re.escape("I/O エラー (".encode("cp932")) + rb"\d+\)\.\r\n\r\n")


def masked(stderr):
    """STDERR with the report's address made one, so that runs compare."""
    return REPORT_ADDRESS.sub(b" <address> ", stderr)


def run_with(args, cwd=None, extra_env=None, preexec=None):
    """Runs the program in the Japanese locale; PREEXEC runs in the child
    before the program starts, which then inherits every descriptor that
    PREEXEC leaves open without close-on-exec."""
    completed = subprocess.run(
        [*command(), *args], cwd=cwd, stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        env=environment(JAPANESE, extra_env), timeout=harness.TIMEOUT,
        preexec_fn=preexec, close_fds=preexec is None)
    return Result(completed.stdout, completed.stderr, completed.returncode)


def is_sanitized(exe):
    """Whether EXE was built with AddressSanitizer or ThreadSanitizer, which
    reserve far more address space than any limit below leaves."""
    with open(exe, "rb") as program:
        data = program.read()
    return b"__asan_init" in data or b"__tsan_init" in data


def descriptor_limit(limit, inherited=0):
    """A PREEXEC that sets the descriptor limit to LIMIT and, with
    INHERITED, leaves that many descriptors open (standard streams
    included) for the program, as a leaky parent does."""
    def setup():
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
        if not inherited:
            return
        spare = os.open("/dev/null", os.O_RDONLY)  # close-on-exec
        fd, count = 3, 3
        while count < inherited:
            try:
                os.fstat(fd)  # open already (the spare, or Python's own)
            except OSError:
                os.dup2(spare, fd, inheritable=True)
                count += 1
            fd += 1
    return setup


def address_space_limit(megabytes):
    def setup():
        size = megabytes << 20
        resource.setrlimit(resource.RLIMIT_AS, (size, size))
    return setup


def many_directories(root, tops, middles, leaves):
    """A tree of TOPS x MIDDLES x LEAVES directories below ROOT, one file
    in each; returns how many files."""
    entries = ["t%02d/m%02d/leaf%02d/file.txt" % (t, m, leaf)
               for t in range(tops) for m in range(middles)
               for leaf in range(leaves)]
    entries += ["t%02d/m%02d/mid.txt" % (t, m)
                for t in range(tops) for m in range(middles)]
    make_tree(root, entries)
    return len(entries)


class DescriptorLimitTest(TreeTestCase):
    """Natively at a low descriptor limit, and with nearly all of the
    default 1,024 inherited: every file listed, as the serial walk lists
    them, on a local disk and on a mount that answers in 0.2 ms."""

    LIMITS = [("ulimit -n 12", descriptor_limit(12)),
              ("ulimit -n 16", descriptor_limit(16)),
              ("ulimit -n 24", descriptor_limit(24)),
              ("ulimit -n 64", descriptor_limit(64)),
              ("1,015 of 1,024 inherited", descriptor_limit(1024, 1015))]

    def setUp(self):
        super().setUp()
        if not NATIVE:
            self.skipTest("the descriptor limit is the native build's")

    def check_every_limit(self, base, files):
        for label, preexec in self.LIMITS:
            serial = run_with([windows_path(base)], extra_env=SERIAL,
                              preexec=preexec)
            self.assertEqual((len(serial.lines()), serial.stderr,
                              serial.code), (files, b"", 0), label)
            for readers, env in WITH_READERS:
                with self.subTest(label, readers=readers):
                    self.assertEqual(
                        run_with([windows_path(base)], extra_env=env,
                                 preexec=preexec), serial)

    def test_local_tree(self):
        files = many_directories(self.path("t"), 12, 12, 20)  # 3,061 dirs
        self.check_every_limit(self.path("t"), files)

    def test_mount_that_waits(self):
        files = many_directories(self.path("t"), 6, 10, 20)  # 1,267 dirs
        mirror = fault_mirror.mount(self, self.path("t"), delay_ms=0.2)
        self.check_every_limit(mirror.path, files)


class AddressSpaceLimitTest(TreeTestCase):
    """Natively with the address space limited (ulimit -v): the whole
    listing, or the lines before the out-of-memory report and the report
    (exit code 1); never the C++ run time's own end (std::terminate, exit
    code 134), and never a line that is not the listing's."""

    MEGABYTES = [90, 120, 200, 500]
    RUNS = 3  # whether a reader's allocation fails depends on the timing

    def setUp(self):
        super().setUp()
        if not NATIVE:
            self.skipTest("the address-space limit is the native build's")
        if is_sanitized(harness.PROGRAM):
            self.skipTest("AddressSanitizer reserves more address space "
                          "than the limits leave")

    def test_full_listing_or_the_report(self):
        files = many_directories(self.path("t"), 12, 12, 20)
        base = windows_path(self.path("t"))
        whole = run_with([base], extra_env=SERIAL)
        self.assertEqual((len(whole.lines()), whole.code), (files, 0))
        for megabytes in self.MEGABYTES:
            preexec = address_space_limit(megabytes)
            for readers, env in [("serial", SERIAL), *WITH_READERS]:
                for attempt in range(self.RUNS):
                    with self.subTest(megabytes=megabytes, readers=readers,
                                      attempt=attempt):
                        result = run_with([base], extra_env=env,
                                          preexec=preexec)
                        self.assertNotIn(b"terminate called", result.stderr)
                        self.assertIn(result.code, (0, 1), result.stderr)
                        if result.code == 0:
                            self.assertEqual(result, whole)
                            continue
                        self.assertIsNotNone(
                            OUT_OF_MEMORY_REPORT.fullmatch(result.stderr),
                            result.stderr[-300:])
                        self.assertTrue(
                            whole.stdout.startswith(result.stdout) and
                            (result.stdout == b"" or
                             result.stdout.endswith(b"\r\n")),
                            result.stdout[-200:])


class ManySubdirectoriesTest(TreeTestCase):
    """A folder of thousands of subdirectories, most of them empty: the
    serial walk's bytes. (What it costs in memory is the benchmark's to
    show: bench.py --subdirectories.)"""

    def test_listing_is_the_serial_walks(self):
        entries = ["d%05d/" % i for i in range(3000)]
        entries += ["d%05d/only.txt" % i for i in range(0, 3000, 97)]
        entries += ["top.txt"]
        make_tree(self.path("t"), entries)
        serial = harness.run([self.win("t")], locale=JAPANESE,
                             extra_env=SERIAL)
        self.assertEqual((len(serial.lines()), serial.stderr, serial.code),
                         (32, b"", 0))
        for readers, env in WITH_READERS:
            with self.subTest(readers=readers):
                self.assertEqual(harness.run([self.win("t")], locale=JAPANESE,
                                             extra_env=env), serial)


def hung_tree(root, files):
    """a/ with FILES files of long names, then z/, whose read is made to
    hang (HANG_Z), and a last file; returns the lines before z."""
    names = ["a/listed-before-the-hung-folder-%05d.txt" % i
             for i in range(files)]
    make_tree(root, names + ["z/never.txt", "zz.txt"])
    return [name.replace("/", "\\").encode() for name in names]


HANG_Z = ["readdir:/z:hang"]


def slow_tree(root, directories):
    """DIRECTORIES folders d0000, d0001, ... of one file each, then z/,
    whose read is made to hang (HANG_Z), and a last file: a listing whose
    lines before z fill no gathered piece (64 KiB), on a mirror whose every
    request waits, read over many directories; returns those lines."""
    names = ["d%04d/file.txt" % i for i in range(directories)]
    make_tree(root, names + ["z/never.txt", "zz.txt"])
    return [name.replace("/", "\\").encode() for name in names]


FOUR_READERS = {"DIRSWEEP_READERS": "4"}


def first_line(pipe, deadline):
    """The first line that PIPE gives before DEADLINE (on the monotonic
    clock), as head -1 reads it; what came by then if none."""
    data = b""
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([pipe], [], [], left)[0]:
            break
        chunk = os.read(pipe.fileno(), 65536)
        if not chunk:
            break
        data += chunk
    return data[:data.index(b"\n") + 1] if b"\n" in data else data


class ClosedPipeTest(TreeTestCase):
    """`dirsweep | head -1` where a later directory never answers: the
    failed write ends the run at once with the I/O report and exit code 1,
    as the serial walk's does, whatever a reader waits for.

    A thread held in a read the mirror never answers is in an
    uninterruptible wait, which keeps even a process that has ended from
    being reaped: the report must come at once; the exit code shows once
    the hung share is gone (its connection aborted, as a user's umount -f
    would)."""

    FILES = 5000  # more than two pieces of output, in either build
    DEADLINE = 30  # generous: the serial walk ends in well under a second

    def closed_after_one_line(self, env, delay_ms=0.0):
        """(the first line, the exit code, standard error, standard error
        before z was let go) of a run on a fresh mirror whose z hangs and
        whose every request waits DELAY_MS, its output closed after one
        line."""
        mirror = fault_mirror.mount(self, self.path("t"), HANG_Z, delay_ms)
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)
        process = subprocess.Popen(
            [*command(), windows_path(mirror.path), "/R"], cwd=mirror.path,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=errors,
            env=environment(JAPANESE, env))
        self.addCleanup(process.kill)  # before the mirror's unmount
        deadline = time.monotonic() + self.DEADLINE
        first = first_line(process.stdout, deadline)
        process.stdout.close()
        while time.monotonic() < deadline and process.poll() is None:
            errors.seek(0)
            if IN_OUT_ERROR_REPORT.fullmatch(errors.read()):
                break
            time.sleep(0.05)
        errors.seek(0)
        report = errors.read()  # all there is before z is let go
        mirror.abort()  # lets a thread held in z go, so the run is reaped
        try:
            code = process.wait(timeout=self.DEADLINE)
        except subprocess.TimeoutExpired:
            code = None
        errors.seek(0)
        return first, code, errors.read(), report

    def test_closed_pipe_ends_the_run(self):
        hung_tree(self.path("t"), self.FILES)
        first, code, stderr, _ = self.closed_after_one_line(SERIAL)
        self.assertEqual((first, code), (b"a\\listed-before-the-hung-folder-"
                                         b"00000.txt\r\n", 1), stderr)
        self.assertIsNotNone(IN_OUT_ERROR_REPORT.fullmatch(stderr), stderr)
        for readers, env in WITH_READERS:
            with self.subTest(readers=readers):
                result = self.closed_after_one_line(env)
                # The report was there before the hung read was let go.
                self.assertEqual(
                    (result[0], result[1], masked(result[2]),
                     masked(result[3])),
                    (first, 1, masked(stderr), masked(stderr)))


    def test_pipe_closed_before_a_piece_fills_is_found_while_hung(self):
        # What the walk has gathered goes out before it sleeps waiting for
        # a reader, and at the next directory once held for a while: head
        # has its line long before the walk reaches z, and a later
        # write-out finds the pipe closed.
        slow_tree(self.path("t"), 400)
        for readers, env in [("serial", SERIAL), ("4 readers", FOUR_READERS),
                             ("readers by default", {})]:
            with self.subTest(readers=readers):
                first, code, stderr, report = self.closed_after_one_line(
                    env, delay_ms=1)
                self.assertEqual((first, code), (b"d0000\\file.txt\r\n", 1),
                                 stderr)
                self.assertIsNotNone(IN_OUT_ERROR_REPORT.fullmatch(report),
                                     report)
                self.assertEqual(report, stderr)


class LinesBeforeAHungDirectoryTest(TreeTestCase):
    """Natively into a pipe, with readers: the lines before a directory
    that never answers reach the pipe's reader while a reader waits in it,
    though they fill no gathered piece: the walk writes out what it has
    gathered before it sleeps waiting for the reader. (The serial walk in
    a hung read of its own waits there with them, as any program does.)"""

    DEADLINE = 30  # generous: the lines are there in well under a second

    def setUp(self):
        super().setUp()
        if not NATIVE:
            self.skipTest("under Wine no reader runs beside the walk")

    def test_lines_before_a_hung_directory_reach_a_pipe(self):
        for files in [1, 300]:
            tree = self.path("t%d" % files)
            before = hung_tree(tree, files)
            expected = b"".join(line + b"\r\n" for line in before)
            self.assertLess(len(expected), 65536)
            mirror = fault_mirror.mount(self, tree, HANG_Z, delay_ms=1)
            process = subprocess.Popen(
                [*command(), windows_path(mirror.path), "/R"], cwd=mirror.path,
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL,
                env=environment(JAPANESE, FOUR_READERS))
            self.addCleanup(process.kill)  # before the mirror's unmount
            deadline = time.monotonic() + self.DEADLINE
            received = b""
            while len(received) < len(expected):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([process.stdout], [], [],
                                                  left)[0]:
                    break
                chunk = os.read(process.stdout.fileno(), 65536)
                if not chunk:
                    break
                received += chunk
            with self.subTest(files=files):
                # All of them, the run still waiting in z.
                self.assertEqual((received, process.poll()), (expected, None))
            process.kill()
            mirror.abort()
            process.wait(timeout=self.DEADLINE)
            process.stdout.close()
            mirror.close()


class HungDirectoryUnderWineTest(TreeTestCase):
    """Under Wine, where one process's directory reads take turns, a later
    directory that never answers: the lines before it are written, as the
    serial walk writes them, while the run still waits in it."""

    # Files before the hung directory: read in one piece, and in several
    # (where a reader may take the hung directory between two of them).
    FILES = [2000, 5000]
    DEADLINE = 30  # generous: the serial walk writes them in well under 1 s
    QUIET = 3  # seconds without a new byte after which the serial walk waits

    def setUp(self):
        super().setUp()
        if NATIVE:
            self.skipTest("Wine's reads take turns; natively they overlap")

    def written_while_hung(self, base, env, expected=None):
        """What a run writes into a file before it waits for good: once it
        holds EXPECTED, or after QUIET seconds without a new byte, or at the
        DEADLINE. The run is killed then."""
        out = tempfile.TemporaryFile()
        self.addCleanup(out.close)
        process = subprocess.Popen(
            [*command(), windows_path(base), "/R"], cwd=base,
            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
            env=environment(JAPANESE, env))
        self.addCleanup(process.kill)
        deadline = time.monotonic() + self.DEADLINE
        size, since = -1, time.monotonic()
        while time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.2)
            now = os.fstat(out.fileno()).st_size
            if now != size:
                size, since = now, time.monotonic()
            if expected is not None and size >= len(expected):
                break
            if expected is None and size > 0 and \
                    time.monotonic() - since > self.QUIET:
                break
        process.kill()
        out.seek(0)
        return out.read(), process.poll()

    def test_lines_before_a_hung_directory_are_written(self):
        for files in self.FILES:
            tree = self.path("t%d" % files)
            before = hung_tree(tree, files)
            mirror = fault_mirror.mount(self, tree, HANG_Z)
            serial, _ = self.written_while_hung(mirror.path, SERIAL)
            lines = serial.split(b"\r\n")
            # The serial walk waits in z with at most its last piece
            # unwritten.
            self.assertGreater(len(lines), files - 10, serial[-200:])
            self.assertEqual(lines[:-1], before[:len(lines) - 1])
            for readers, env in WITH_READERS:
                with self.subTest(files=files, readers=readers):
                    written, _ = self.written_while_hung(mirror.path, env,
                                                         serial)
                    self.assertEqual(
                        (len(written), written == serial, written[-100:]),
                        (len(serial), True, serial[-100:]))
            mirror.close()


class SwappedForLinkTest(TreeTestCase):
    """Natively, a directory that has become a link between being listed
    and being entered is decided on by the link rules, as a link listed as
    one is: the mirror lists swap as the directory it was and then answers
    every question about it as a link. The listing is that of the same
    tree with swap a link from the start."""

    # (case, where the link leads, relative to the base or the outside
    # folder's absolute path; whether another link to outside comes first).
    OUTSIDE = object()
    CASES = [
        ("to a folder outside the base", OUTSIDE, False),
        ("to a folder outside that a link entered before", OUTSIDE, True),
        ("to the base", ".", False),
        ("to the base's parent", "..", False),
    ]

    def setUp(self):
        super().setUp()
        if not NATIVE:
            self.skipTest("under Wine the whole-path search follows the "
                          "link, as cmd's dir does")

    def make(self, base, target, earlier_link, swapped):
        """The tree: a/, b (a link to outside, with EARLIER_LINK), swap
        (a directory, or with SWAPPED the link to TARGET), z.txt."""
        make_tree(base, ["a/a.txt", "z.txt"] +
                  ([] if swapped else ["swap/inside.txt"]))
        if earlier_link:
            os.symlink(self.path("outside"), os.path.join(base, "b"))
        if swapped:
            os.symlink(target, os.path.join(base, "swap"))

    def test_swapped_directory_follows_the_link_rules(self):
        make_tree(self.path("outside"), ["o.txt"])
        for case, target, earlier_link in self.CASES:
            if target is self.OUTSIDE:
                target = self.path("outside")
            folder = self.path(case.replace(" ", "-").replace("'", ""))
            # As it would be with swap a link all along.
            self.make(os.path.join(folder, "expected", "t"), target,
                      earlier_link, True)
            expected = run_with(["/R"], cwd=os.path.join(folder, "expected",
                                                         "t"),
                                extra_env=SERIAL)
            self.assertEqual(expected.code, 0, case)
            # Mirrored, swap listed as a directory and then a link.
            self.make(os.path.join(folder, "mirrored", "t"), target,
                      earlier_link, False)
            mirror = fault_mirror.mount(self, os.path.join(folder,
                                                           "mirrored"),
                                        ["*:/t/swap:link=" + target])
            for readers, env in [("serial", SERIAL), *WITH_READERS]:
                with self.subTest(case, readers=readers):
                    self.assertEqual(
                        run_with(["/R"], cwd=os.path.join(mirror.path, "t"),
                                 extra_env=env), expected)
            mirror.close()


class SwappedWhileWritingTest(TreeTestCase):
    """Under Wine, a directory that its parent's listing gave as a directory
    and that a link replaces before the walk opens it is decided on by the
    link rules, as a link listed as one is: the walk opens it from its
    parent's handle and finds another directory there. The swap is made
    while the program waits to write the lines of the folder listed before
    it (a full pipe); the listing is that of the same tree with swap a link
    from the start."""

    # Enough lines in the folder before swap to fill a pipe many times.
    FILES = ["a/%04d%s.txt" % (i, "f" * 150) for i in range(3000)]

    def setUp(self):
        super().setUp()
        if NATIVE:
            self.skipTest("natively readers may read swap before the "
                          "output waits; the mirrored case covers it")

    def make(self, base, target, earlier_link, swapped):
        """The tree: a/ (many files), b (a link to outside, with
        EARLIER_LINK), swap (a directory, or with SWAPPED the link to
        TARGET), z.txt."""
        make_tree(base, self.FILES + ["z.txt"] +
                  ([] if swapped else ["swap/inside.txt"]))
        if earlier_link:
            os.symlink(self.path("outside"), os.path.join(base, "b"))
        if swapped:
            os.symlink(target, os.path.join(base, "swap"))

    def run_swapping(self, base, target, env):
        """Runs the program in BASE, which holds swap as a directory, and
        makes swap a link to TARGET once the program waits on a full pipe
        in the middle of a's lines."""
        process = subprocess.Popen(
            [*command(), "/R"], cwd=base, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=environment(JAPANESE, env))
        try:
            capacity = fcntl.fcntl(process.stdout, F_GETPIPE_SZ)
            waiting = array.array("i", [0])
            while process.poll() is None:
                fcntl.ioctl(process.stdout, termios.FIONREAD, waiting)
                if waiting[0] >= capacity:
                    break
                time.sleep(0.01)
            self.assertIsNone(process.poll(), "ended before the pipe filled")
            shutil.rmtree(os.path.join(base, "swap"))
            os.symlink(target, os.path.join(base, "swap"))
            stdout, stderr = process.communicate(timeout=harness.TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        return Result(stdout, stderr, process.returncode)

    def test_swapped_directory_follows_the_link_rules(self):
        make_tree(self.path("outside"), ["o.txt"])
        for case, target, earlier_link in SwappedForLinkTest.CASES:
            if target is SwappedForLinkTest.OUTSIDE:
                target = self.path("outside")
            folder = self.path(case.replace(" ", "-").replace("'", ""))
            expected_base = os.path.join(folder, "expected", "t")
            self.make(expected_base, target, earlier_link, True)
            expected = run_with(["/R"], cwd=expected_base, extra_env=SERIAL)
            self.assertEqual(expected.code, 0, case)
            for readers, env in [("serial", SERIAL), *WITH_READERS]:
                with self.subTest(case, readers=readers):
                    base = os.path.join(folder, readers.replace(" ", "-"),
                                        "t")
                    self.make(base, target, earlier_link, False)
                    self.assertEqual(self.run_swapping(base, target, env),
                                     expected)


class NoStoredAttributesTest(TreeTestCase):
    """Natively, on a file system that keeps no extended attributes (every
    getxattr answered ENOTSUP): the listing of the same tree elsewhere, and
    the file system asked for a directory's stored attributes once, not
    for each directory (with readers, once a thread at the most), beside
    the one question about the base, by its path, before the walk."""

    DIRECTORIES = 40
    ENOTSUP = 95

    def setUp(self):
        super().setUp()
        if not NATIVE:
            self.skipTest("Wine asks for the stored attributes itself")

    def test_asked_once_a_file_system(self):
        make_tree(self.path("t"), ["d%02d/sub/f.txt" % i
                                   for i in range(self.DIRECTORIES // 2)])
        expected = run_with(["/R"], cwd=self.path("t"), extra_env=SERIAL)
        self.assertEqual((len(expected.lines()), expected.code),
                         (self.DIRECTORIES // 2, 0))
        mirror = fault_mirror.mount(
            self, self.path("t"), ["getxattr:*:%d" % self.ENOTSUP])
        for readers, env, most in [("serial", SERIAL, 1 + 1),
                                   ("8 readers", WITH_READERS[0][1], 1 + 9)]:
            with self.subTest(readers=readers):
                mirror.requests()
                self.assertEqual(run_with(["/R"], cwd=mirror.path,
                                          extra_env=env), expected)
                asked = mirror.requests().get("getxattr")
                self.assertGreaterEqual(asked, 1)
                self.assertLessEqual(asked, most)


class FileStatusFailureTest(TreeTestCase):
    """Natively with /S /T, one file whose status cannot be read: gone
    meanwhile (ENOENT, ESTALE), it is passed over in silence; any other
    error gives a notice of its own naming the file and the error. The
    directory's other files and its subdirectories are listed."""

    # (errno, the error's code in the notice; None: no notice).
    ERRORS = [("EIO", 21), ("EACCES", 5), ("ENOENT", None), ("ESTALE", None)]
    FILES = ["d/f%02d.txt" % i for i in range(20)] + ["d/sub/g.txt",
                                                      "top.txt"]
    FAILING = "d/f07.txt"

    def setUp(self):
        super().setUp()
        if not NATIVE:
            self.skipTest("Wine reads a directory's status with its listing")

    def test_one_file_costs_only_itself(self):
        entries = [(name, 100 + i, DEFAULT_TIME + 2 * i)
                   for i, name in enumerate(self.FILES)]
        make_tree(self.path("t"), entries)
        make_tree(self.path("without"), [entry for entry in entries
                                         if entry[0] != self.FAILING])
        expected = run_with(["/S", "/T", "/R"], cwd=self.path("without"),
                            extra_env=SERIAL)
        self.assertEqual((len(expected.lines()), expected.code),
                         (len(self.FILES) - 1, 0))
        for error, code in self.ERRORS:
            mirror = fault_mirror.mount(
                self, self.path("t"),
                ["lookup,getattr:/%s:%s" % (self.FAILING, error)])
            for readers, env in [("serial", SERIAL), *WITH_READERS]:
                with self.subTest(error, readers=readers):
                    result = run_with(["/S", "/T", "/R"], cwd=mirror.path,
                                      extra_env=env)
                    self.assertEqual((result.lines(), result.code),
                                     (expected.lines(), 0), result.stderr)
                    if code is None:
                        self.assertEqual(result.stderr, b"")
                        continue
                    notices = result.stderr.split(b"\r\n")
                    self.assertEqual(len(notices), 2, result.stderr)
                    self.assertEqual(notices[1], b"")
                    self.assertIn(b"\\d\\f07.txt", notices[0])
                    self.assertIn(("I/O エラー (%d)" % code).encode("cp932"),
                                  notices[0])
            mirror.close()


if __name__ == "__main__":
    unittest.main()
