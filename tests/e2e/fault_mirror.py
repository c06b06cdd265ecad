"""A tree mirrored through latencyfs (bench/latencyfs.cc), which can wait in
every request and fail chosen ones, leave them unanswered or show a
directory as a link (bench/fault_rules.h says how a rule reads). The test
command builds latencyfs and names it in DIRSWEEP_LATENCYFS.

    mirror = fault_mirror.mount(self, source, ["readdir:/hung:hang"])
    run([harness.windows_path(mirror.path)], ...)
    mirror.requests()["getxattr"]  # those served since the last call


mount() unmounts at the test's cleanup, whatever happened: fusermount3 -u,
and where something still waits in the mirror (a read that is never
answered holds its process in an uninterruptible wait, which no signal
ends) the connection is aborted and the mount detached (fusermount3 -uz).
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

LATENCYFS = os.environ.get("DIRSWEEP_LATENCYFS") or ""
CONNECTIONS = "/sys/fs/fuse/connections"


def missing_reason():
    """Why no mirror can be mounted here, or None."""
    if not LATENCYFS or not os.path.exists(LATENCYFS):
        return ("latencyfs was not built (libfuse3 missing when CMake ran?): "
                "DIRSWEEP_LATENCYFS names no program")
    if not os.path.exists("/dev/fuse"):
        return "/dev/fuse is missing (a container without FUSE?)"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "/dev/fuse cannot be opened for reading and writing (not root?)"
    if not shutil.which("fusermount3"):
        return "no fusermount3 (package fuse3)"
    return None


def _quiet(command):
    return subprocess.run(command, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60).returncode


def _mounted(path):
    """Whether PATH is a mount point in this process's mount table."""
    with open("/proc/self/mounts") as mounts:
        return any(line.split()[1] == path for line in mounts
                   if len(line.split()) > 1)


class Mirror:
    """SOURCE mounted read-only at a fresh temporary folder, self.path."""

    def __init__(self, source, rules=(), delay_ms=0.0):
        self.source = source
        self.path = tempfile.mkdtemp(prefix="dirsweep-mirror-")
        os.chmod(self.path, 0o755)
        self.connection = None
        self.log = tempfile.TemporaryFile()
        counts = tempfile.NamedTemporaryFile(prefix="dirsweep-counts-",
                                             delete=False)
        counts.close()
        self.counts_path = counts.name
        self.signals = 0
        self.process = subprocess.Popen(
            [LATENCYFS, "--delay-us=%d" % round(delay_ms * 1000),
             "--counts=" + self.counts_path,
             *["--rule=" + rule for rule in rules], source, self.path, "-f"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 15
        while not os.path.ismount(self.path):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                self.log.seek(0)
                raise OSError("latencyfs did not mount %s: %s" % (
                    self.path, self.log.read().decode(errors="replace")))
            time.sleep(0.02)
        # The kernel's number of this connection, by which it is aborted.
        self.connection = os.minor(os.stat(self.path).st_dev)

    def requests(self):
        """The requests served since the last call (or the mount), by kind
        ("getxattr", "readdir", ... and "total"), as latencyfs writes
        them on SIGUSR1."""
        self.signals += 1
        self.process.send_signal(signal.SIGUSR1)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            try:
                with open(self.counts_path) as counts:
                    lines = counts.read().splitlines()
            except OSError:
                lines = []
            if lines and lines[0] == "seq %d" % self.signals:
                return {line.split()[0]: int(line.split()[1])
                        for line in lines[1:] if len(line.split()) == 2}
            time.sleep(0.01)
        raise OSError("latencyfs wrote no counts to %s" % self.counts_path)

    def abort(self):
        """Ends every request still waiting in the mirror (ECONNABORTED),
        so that the processes held in them can end."""
        if self.connection is None:
            return
        if not (os.path.isdir(CONNECTIONS) and os.listdir(CONNECTIONS)):
            _quiet(["mount", "-t", "fusectl", "none", CONNECTIONS])
        control = os.path.join(CONNECTIONS, str(self.connection), "abort")
        try:
            with open(control, "w") as out:
                out.write("1")
        except OSError:
            pass  # the connection is gone already

    def close(self):
        if self.process.poll() is None:
            if _quiet(["fusermount3", "-u", self.path]) != 0:
                # Something is held in the mirror: free it, then detach.
                self.abort()
                _quiet(["fusermount3", "-uz", self.path])
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.abort()
                self.process.kill()
                self.process.wait(timeout=20)
        # A mount whose connection was aborted stays in the mount table,
        # though stat of it fails (os.path.ismount says no): detached by
        # its entry there, lest every hung-share case leave one behind.
        if _mounted(self.path):
            _quiet(["fusermount3", "-uz", self.path])
        self.log.close()
        try:
            os.unlink(self.counts_path)
        except OSError:
            pass
        try:
            os.rmdir(self.path)
        except OSError:
            pass  # still busy: left for the system's cleaning of /tmp


def mount(test, source, rules=(), delay_ms=0.0):
    """SOURCE mirrored with RULES and DELAY_MS a request, unmounted at
    TEST's cleanup; skips TEST where no mirror can be mounted."""
    reason = missing_reason()
    if reason:
        raise unittest.SkipTest(reason)
    mirror = Mirror(source, rules, delay_ms)
    test.addCleanup(mirror.close)
    return mirror
