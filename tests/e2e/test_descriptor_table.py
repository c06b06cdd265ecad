"""Natively, a run with readers has the descriptor table it needs before its
first thread starts, however it was started: through a forking `sh -c`
with every descriptor above 2 closed, whose child's table starts at 64
places. A table grown later, while threads run, makes every thread of the
process wait for the kernel (a parent that holds a high descriptor open
hides this: its child's table starts as large as the parent's).

The table's size is read from /proc/<pid>/status (FDSize) as the first
reader has started and again while the run waits in a directory of the
fault mirror that never answers, after it has read all the rest: past 64,
and the same both times.
"""

import os
import shlex
import subprocess
import time
import unittest

import fault_mirror
import harness
from harness import (JAPANESE, NATIVE, TreeTestCase, command, environment,
                     make_tree, windows_path)

DEADLINE = 30  # seconds: generous, the walks below take well under one
# The system call a thread waits in while the mirror leaves its directory
# read unanswered (getdents64), by machine.
GETDENTS64 = {"x86_64": 217, "aarch64": 61}.get(os.uname().machine)
# The places of a new process's descriptor table (the kernel's least).
LEAST_TABLE = 64


def children_of(pid):
    """The processes whose parent is PID."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def threads_of(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []


def table_size(pid):
    """FDSize of PID's status: the places of its descriptor table."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("FDSize:"):
                return int(line.split()[1])
    raise AssertionError("no FDSize in the status of %d" % pid)


def threads_in_getdents(pid):
    """The threads of PID waiting in getdents64 now."""
    waiting = set()
    for tid in threads_of(pid):
        try:
            with open("/proc/%d/task/%s/syscall" % (pid, tid)) as syscall:
                number = syscall.read().split()[0]
        except (OSError, IndexError):
            continue
        if number == str(GETDENTS64):
            waiting.add(tid)
    return waiting


def wait_for(what, deadline):
    """Polls WHAT() until it gives something true, or fails at DEADLINE."""
    while time.monotonic() < deadline:
        found = what()
        if found:
            return found
        time.sleep(0.002)
    raise AssertionError("gave up waiting (%s)" % what.__name__)


class DescriptorTableTest(TreeTestCase):
    """The table at the first reader's start and in the hung directory."""

    # (case, the tree's entries before z): few directories, which a walk
    # holds fewer than 64 descriptors for; and more directories with a
    # subdirectory each than the read-ahead's window holds, for which the
    # readers hold as many as they ever may.
    CASES = [
        ("few directories", ["a/f.txt", "b/c/g.txt", "top.txt"]),
        ("more directories than the window",
         ["d%03d/sub/f.txt" % i for i in range(300)]),
    ]
    READERS = ["8", "32"]

    def setUp(self):
        super().setUp()
        if not NATIVE:
            self.skipTest("the descriptor table is the native build's")
        if GETDENTS64 is None:
            self.skipTest("getdents64's number on %s is not known here"
                          % os.uname().machine)

    def sizes_in_a_run(self, tree, readers):
        """FDSize as the run's first thread has started, and while it
        waits in z, started as `sh -c 'dirsweep ...; :'` on a fresh
        mirror of TREE whose z never answers."""
        mirror = fault_mirror.mount(self, tree, ["readdir:/z:hang"])
        base = mirror.path
        script = shlex.join([*command(), windows_path(base), "/R"]) + "; :"
        shell = subprocess.Popen(
            ["sh", "-c", script], cwd=base, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=environment(JAPANESE, {"DIRSWEEP_READERS": readers}),
            close_fds=True)
        program = None
        try:
            deadline = time.monotonic() + DEADLINE

            def started():
                return children_of(shell.pid)
            program = wait_for(started, deadline)[0]

            def reader_started():
                return len(threads_of(program)) >= 2
            wait_for(reader_started, deadline)
            first = table_size(program)

            # The same thread in getdents64 in two looks some time apart:
            # the read of z that is never answered.
            def hung_in_z():
                waiting = threads_in_getdents(program)
                if not waiting:
                    return set()
                time.sleep(0.5)
                return waiting & threads_in_getdents(program)
            wait_for(hung_in_z, deadline)
            return first, table_size(program)
        finally:
            if program is not None:
                try:
                    os.kill(program, 9)
                except ProcessLookupError:
                    pass
            mirror.close()  # lets z go, so that the run can be reaped
            try:
                shell.wait(timeout=harness.TIMEOUT)
            except subprocess.TimeoutExpired:
                shell.kill()

    def test_table_is_grown_before_the_first_thread(self):
        for case, entries in self.CASES:
            tree = self.path(case.replace(" ", "-"))
            make_tree(tree, entries + ["z/never.txt", "zz.txt"])
            for readers in self.READERS:
                with self.subTest(case, readers=readers):
                    first, hung = self.sizes_in_a_run(tree, readers)
                    self.assertGreater(first, LEAST_TABLE)
                    self.assertEqual(hung, first)


if __name__ == "__main__":
    unittest.main()
