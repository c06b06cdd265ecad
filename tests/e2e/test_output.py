"""Standard output that fails: a pipe whose reader has gone, a closed
standard output, a full disk; the failure report's exact bytes; a notice
that standard error cannot take; and the pieces the native program writes
its output in."""

import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest

import fault_mirror
from harness import (JAPANESE, NATIVE, TreeTestCase, command, environment,
                     make_tree, windows_path)

# The report's first line in code page 932, up to the address.
REPORT_HEAD = "EInOutError がモジュール dirsweep.exe の ".encode("cp932")
REPORT_TAIL = " で発生しました。".encode("cp932")


def run_with_stdout(stdout_fd, cwd, locale=JAPANESE):
    completed = subprocess.run(
        command(), cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout_fd,
        stderr=subprocess.PIPE, env=environment(locale), timeout=120)
    return completed.stderr, completed.returncode


def run_into_closed_pipe(cwd, locale=JAPANESE):
    """Runs with standard output a pipe whose reader has already gone."""
    reader, writer = os.pipe()
    os.close(reader)
    try:
        return run_with_stdout(writer, cwd, locale)
    finally:
        os.close(writer)


def io_error_report(code):
    return "I/O エラー ({}).".format(code).encode("cp932")


class FailingOutputTest(TreeTestCase):

    def assertInOutReport(self, stderr, code):
        match = re.fullmatch(
            re.escape(REPORT_HEAD) + rb"([0-9A-F]{8})" + re.escape(REPORT_TAIL)
            + rb"\r\n" + re.escape(io_error_report(code)) + rb"\r\n\r\n",
            stderr)
        self.assertIsNotNone(match, stderr)

    def make_files(self, count):
        make_tree(self.path("t"), ["file-%04d.txt" % i for i in range(count)])

    def test_closed_pipe_with_much_output_ends_with_the_report(self):
        self.make_files(50)  # far more than one 128-byte piece
        stderr, code = run_into_closed_pipe(self.path("t"))
        self.assertEqual(code, 1)
        self.assertInOutReport(stderr, 233)

    def test_closed_pipe_with_less_than_one_piece_is_reported_too(self):
        # The last write-out fails just like any other: output that was lost
        # is never reported as success.
        self.make_files(1)
        stderr, code = run_into_closed_pipe(self.path("t"))
        self.assertEqual(code, 1)
        self.assertInOutReport(stderr, 233)

    def test_nothing_to_write_into_a_closed_pipe_succeeds(self):
        make_tree(self.path("t"), ["sub/"])
        stderr, code = run_into_closed_pipe(self.path("t"))
        self.assertEqual((stderr, code), (b"", 0))

    def test_closed_standard_output(self):
        self.make_files(1)
        completed = subprocess.run(
            command(), cwd=self.path("t"), stdin=subprocess.DEVNULL,
            stderr=subprocess.PIPE, env=environment(JAPANESE), timeout=120,
            close_fds=True, pass_fds=(), stdout=subprocess.DEVNULL,
            preexec_fn=lambda: os.close(1))
        self.assertEqual(completed.returncode, 1)
        self.assertInOutReport(completed.stderr, 6)

    def test_full_disk(self):
        self.make_files(50)
        with open("/dev/full", "wb") as full:
            stderr, code = run_with_stdout(full, self.path("t"))
        self.assertEqual(code, 1)
        self.assertInOutReport(stderr, 112)  # ERROR_DISK_FULL

    @unittest.skipUnless(NATIVE, "the limit would reach Wine's own server")
    def test_file_that_cannot_grow_ends_with_the_report(self):
        # A file limited to 4 KiB (RLIMIT_FSIZE) stands in for a full disk
        # under a regular file: what reached it is the listing's start, and
        # the failure is reported however the writes were gathered. The
        # limit's signal, SIGXFSZ, comes as a shell leaves it, ending the
        # process unless the program ignores it.
        self.make_files(3000)

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        base = ("Z:" + self.path("t").replace("/", "\\")).encode()
        whole = b"".join(base + b"\\file-%04d.txt\r\n" % i for i in range(3000))
        for readers in [{"DIRSWEEP_READERS": "0"},
                        {"DIRSWEEP_READERS": "4"}, {}]:
            with self.subTest(readers=readers), \
                    open(self.path("listing.txt"), "wb") as out:
                completed = subprocess.run(
                    command(), cwd=self.path("t"), stdin=subprocess.DEVNULL,
                    stdout=out, stderr=subprocess.PIPE,
                    env=environment(JAPANESE, readers), timeout=120,
                    preexec_fn=limit_file_size)
                self.assertEqual(completed.returncode, 1)
                self.assertIsNotNone(re.fullmatch(
                    re.escape(REPORT_HEAD) + rb"[0-9A-F]{8}"
                    + re.escape(REPORT_TAIL) + rb"\r\n"
                    + re.escape("I/O エラー (223).".encode("cp932"))
                    + rb"\r\n\r\n", completed.stderr), completed.stderr)
                with open(self.path("listing.txt"), "rb") as written:
                    start = written.read()
                self.assertGreater(len(start), 0)
                self.assertEqual(start, whole[:len(start)])

    def test_appending_to_a_disk_that_fills_up_ends_with_the_report(self):
        # A small tmpfs, full but for 136 bytes of the file's last page, and
        # a listing of 175 bytes: the second piece fits only in part. Wine
        # reports such a write as a success with fewer bytes written; the
        # rest is written again, which fails as a full disk.
        disk = self.path("disk")
        os.makedirs(disk)
        mounted = subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0
        if not mounted:
            self.skipTest("mounting a tmpfs is not permitted")
        self.addCleanup(subprocess.run, ["umount", disk],
                        stdin=subprocess.DEVNULL)
        page = os.sysconf("SC_PAGE_SIZE")
        start = b"x" * (page - 136)
        listing_file = os.path.join(disk, "listing.txt")
        with open(listing_file, "wb") as out:
            out.write(start)
        try:
            with open(os.path.join(disk, "filler"), "wb") as filler:
                while True:
                    filler.write(b"\0" * page)
                    filler.flush()
        except OSError:
            pass  # the disk is full
        names = [("f%d" % i).ljust(29, "x") + ".txt" for i in range(5)]
        make_tree(self.path("t"), names)
        listing = b"".join(name.encode() + b"\r\n" for name in names)
        self.assertEqual(len(listing), 175)
        with open(listing_file, "ab") as out:
            completed = subprocess.run(
                command() + ["/R"], cwd=self.path("t"),
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
                env=environment(JAPANESE), timeout=120)
        self.assertEqual(completed.returncode, 1)
        self.assertInOutReport(completed.stderr, 112)  # ERROR_DISK_FULL
        with open(listing_file, "rb") as written:
            self.assertEqual(written.read(), start + listing[:136])

    def test_lines_before_the_failure_reach_the_reader(self):
        # The reader takes the first line and goes away; what it read is
        # intact and the run ends with the report.
        self.make_files(3000)
        process = subprocess.Popen(
            command(), cwd=self.path("t"), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=environment(JAPANESE))
        first = process.stdout.read(4096)
        process.stdout.close()
        stderr = process.stderr.read()
        process.stderr.close()
        code = process.wait(timeout=120)
        base = ("Z:" + self.path("t").replace("/", "\\")).encode()
        self.assertTrue(first.startswith(base + b"\\file-0000.txt\r\n"), first[:80])
        self.assertEqual(code, 1)
        self.assertInOutReport(stderr, 233)

    def test_report_in_a_single_byte_locale_is_converted_to_the_oem_page(self):
        # Under code pages 1252/437 the Japanese bytes are not text of the
        # ANSI page; the report still has its shape and ends the run.
        self.make_files(1)
        stderr, code = run_into_closed_pipe(self.path("t"), locale="C")
        self.assertEqual(code, 1)
        self.assertTrue(stderr.startswith(b"EInOutError "), stderr)
        self.assertTrue(stderr.endswith(b" (233).\r\n\r\n"), stderr)


# The gathered pieces of the native program: nothing smaller goes into a
# file, a pipe or /dev/null but the last piece of the run.
GATHERED_PIECE = 64 * 1024
STRACE = shutil.which("strace")
WRITE_CALL = re.compile(rb"^\d+ +(?:write|writev|pwrite64|pwritev2?)\(1,",
                        re.MULTILINE)


def can_trace():
    return STRACE is not None and subprocess.run(
        [STRACE, "-o", os.devnull, "true"], stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def stdout_writes(stdout, cwd):
    """Runs the program under strace with standard output |stdout| (opened
    afresh by |stdout()|) and returns the exit code, the number of write
    calls on standard output (the sanitizers' run-times write elsewhere of
    their own) and what a pipe given as |stdout| took in. LeakSanitizer
    cannot work under a tracer: it is left out, the rest of the sanitizers'
    checks stay."""
    sanitizer = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    with tempfile.NamedTemporaryFile() as trace, stdout() as out:
        completed = subprocess.run(
            [STRACE, "-f", "-qq", "-s", "0", "-o", trace.name,
             "-e", "trace=write,writev,pwrite64,pwritev,pwritev2", "--",
             *command()], cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
            stderr=subprocess.DEVNULL,
            env=environment(JAPANESE, {"ASAN_OPTIONS": sanitizer}),
            timeout=300)
        calls = len(WRITE_CALL.findall(trace.read()))
    return completed.returncode, calls, completed.stdout or b""


def closed_pipe():
    """A pipe's writing end whose reader has already gone."""
    reader, writer = os.pipe()
    os.close(reader)
    return os.fdopen(writer, "wb")


class LostNoticeTest(TreeTestCase):
    """A notice that standard error cannot take (full, closed, a pipe whose
    reader has gone) makes the exit code 1, the only word left that
    something is missing; the listing goes on to its end. Serially and
    with readers."""

    # Standard error for each case, opened afresh; None: closed.
    ERRORS = [
        ("/dev/full", lambda: open("/dev/full", "wb")),
        ("closed", None),
        ("a pipe whose reader has gone", closed_pipe),
    ]
    READERS = [{"DIRSWEEP_READERS": "0"}, {"DIRSWEEP_READERS": "4"}, {}]

    def base_with_unsearchable_directory(self):
        """A tree of a.txt, x*y/in.txt and z.txt whose x*y cannot be
        searched: under Wine by its name, which Windows cannot spell;
        natively the mirror refuses to open it."""
        make_tree(self.path("t"), ["a.txt", "x*y/in.txt", "z.txt"])
        if not NATIVE:
            return self.path("t")
        return fault_mirror.mount(self, self.path("t"),
                                  ["opendir:/x[*]y:EACCES"]).path

    def run_with_stderr(self, base, stderr, env):
        def close_stderr():
            os.close(2)
        if stderr is None:
            completed = subprocess.run(
                [*command(), windows_path(base)], stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                env=environment(JAPANESE, env), timeout=120,
                preexec_fn=close_stderr)
            return completed.stdout, completed.returncode
        with stderr() as error:
            completed = subprocess.run(
                [*command(), windows_path(base)], stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=error,
                env=environment(JAPANESE, env), timeout=120)
        return completed.stdout, completed.returncode

    def test_unwritten_notice_makes_the_exit_code_one(self):
        base = self.base_with_unsearchable_directory()
        shown = windows_path(base).encode()
        lines = shown + b"\\a.txt\r\n" + shown + b"\\z.txt\r\n"
        for env in self.READERS:
            # Written, the notice says it all with exit code 0.
            listed = subprocess.run(
                [*command(), windows_path(base)], stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                env=environment(JAPANESE, env), timeout=120)
            self.assertEqual(
                (listed.stdout, listed.stderr, listed.returncode),
                (lines, shown + "\\x*y\\ を検索できません。I/O エラー ({})."
                 .format(5 if NATIVE else 123).encode("cp932") + b"\r\n", 0))
            for name, stderr in self.ERRORS:
                with self.subTest(name, env=env):
                    self.assertEqual(self.run_with_stderr(base, stderr, env),
                                     (lines, 1))


class Piped:
    """Standard output a pipe that the test reads to its end."""

    def __enter__(self):
        return subprocess.PIPE

    def __exit__(self, *exc):
        pass


@unittest.skipUnless(NATIVE and can_trace(),
                     "the native program's writes, counted by strace")
class OutputPiecesTest(TreeTestCase):

    def setUp(self):
        super().setUp()
        make_tree(self.path("t"), ["folder-%d/file-%05d.txt" % (i % 7, i)
                                   for i in range(15000)])
        code, _, self.listing = stdout_writes(Piped, self.path("t"))
        self.assertEqual(code, 0)
        self.assertGreater(len(self.listing), 8 * GATHERED_PIECE)

    def listing_writes(self, stdout):
        return stdout_writes(stdout, self.path("t"))

    def test_files_pipes_and_null_get_pieces_of_64_kib_or_more(self):
        listing_file = self.path("listing.txt")
        for name, stdout in [
                ("pipe", Piped),
                ("regular file", lambda: open(listing_file, "wb")),
                ("/dev/null", lambda: open("/dev/null", "wb"))]:
            with self.subTest(name):
                code, writes, received = self.listing_writes(stdout)
                self.assertEqual(code, 0)
                if stdout is Piped:
                    self.assertEqual(received, self.listing)
                # What was gathered for 0.1 s goes out as the walk takes
                # its next directory: a slow run (the sanitizer build on a
                # busy machine) may write once more for each of the seven.
                self.assertLessEqual(
                    writes, len(self.listing) // GATHERED_PIECE + 1 + 7)
        with open(listing_file, "rb") as written:
            self.assertEqual(written.read(), self.listing)

    def test_dev_full_fails_at_the_first_piece(self):
        # Any other character device gets every piece as it comes: the
        # first write fails and ends the run.
        code, writes, _ = self.listing_writes(
            lambda: open("/dev/full", "wb"))
        self.assertEqual((code, writes), (1, 1))


if __name__ == "__main__":
    unittest.main()
