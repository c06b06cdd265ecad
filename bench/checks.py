"""Checks that every program listed what it should, before anything is
timed."""

import re
import time

from common import FIND_FIELDS, log
from runners import BEFORE, THROUGH_SHELL, without_start
from trees import windows_path


def expected_size_field(size):
    text = "{:,}".format(size)
    return text.rjust(9)


def expected_time_field(mtime):
    return time.strftime("%Y/%m/%d %H:%M:%S", time.gmtime(mtime))


# Which output must equal which, byte for byte.
TWINS = (("probe", "dirsweep"), ("probe /ST", "dirsweep /S /T"),
         ("native", "dirsweep"), ("native /S /T", "dirsweep /S /T"),
         # An earlier build (--before) must write what this one writes.
         ("dirsweep" + BEFORE, "dirsweep"),
         ("dirsweep /S /T" + BEFORE, "dirsweep /S /T"),
         ("native" + BEFORE, "dirsweep"),
         ("native /S /T" + BEFORE, "dirsweep /S /T"),
         # The serial walk must write what the threaded one writes.
         ("dirsweep serial", "dirsweep"),
         ("dirsweep /S /T serial", "dirsweep /S /T"),
         ("native serial", "dirsweep"), ("native /S /T serial", "dirsweep /S /T"),
         ("native /S /T, 4 CPUs", "dirsweep /S /T"),
         ("native /S /T serial, 4 CPUs", "dirsweep /S /T"),
         # The reference walker writes the plain listing's bytes.
         ("reference", "dirsweep"))


def check_outputs(tree, manifest, outputs, find_fields=FIND_FIELDS):
    """Raises SystemExit when an output is not what it must be. OUTPUTS:
    {command name: output file}; "dirsweep" and "dirsweep /S /T" always,
    the others where they ran. FIND_FIELDS: the -printf format of
    "find -printf", which ends with the path."""
    unix_base = tree + "/"
    base = windows_path(tree) + "\\"
    listed = {path for path, (_, _, shown) in manifest["files"].items()
              if shown}
    everything = set(manifest["files"])
    problems = []

    def lines(name):
        with open(outputs[name], "rb") as source:
            data = source.read()
        if data and not data.endswith(b"\r\n"):
            problems.append("%s: output does not end with CR LF" % name)
        return data.decode("latin-1").split("\r\n")[:-1]

    def relative(name, line):
        if not line.startswith(base):
            problems.append("%s: unexpected line %r" % (name, line[:120]))
            return None
        return line[len(base):]

    got = [relative("dirsweep", line) for line in lines("dirsweep")]
    if len(got) != len(set(got)) or set(got) != listed:
        problems.append("dirsweep: %d lines, %d expected; missing %d, extra %d"
                        % (len(got), len(listed), len(listed - set(got)),
                           len(set(got) - listed)))
    if "dir /s /b" in outputs:
        by_dir = [relative("dir /s /b", line) for line in lines("dir /s /b")]
        if set(by_dir) != everything:
            problems.append("dir /s /b: %d lines, %d expected" %
                            (len(by_dir), len(everything)))
        # dirsweep's set is dir's less what lies below the hidden
        # directories.
        if set(got) != {path for path in by_dir
                        if manifest["files"].get(path, (0, 0, False))[2]}:
            problems.append("dirsweep and dir /s /b differ beyond the hidden "
                            "directories")

    field_line = re.compile(
        r"^(\S+) +([0-9,]+) (\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)$")
    with_fields = lines("dirsweep /S /T")
    for line in with_fields:
        rest = relative("dirsweep /S /T", line)
        match = field_line.match(rest or "")
        if rest is None or not match:
            problems.append("dirsweep /S /T: unexpected line %r" % line[:120])
            continue
        path = match.group(1)
        size, mtime, _ = manifest["files"].get(path, (None, None, None))
        if size is None:
            problems.append("dirsweep /S /T: unknown file %r" % path)
            continue
        leaf = path.rsplit("\\", 1)[-1]
        want = (base + path + " " * max(0, 12 - len(leaf)) + " " +
                expected_size_field(size) + " " + expected_time_field(mtime))
        if line != want:
            problems.append("dirsweep /S /T: %r, expected %r" % (line, want))
        if len(problems) > 10:
            break
    if len(with_fields) != len(listed):
        problems.append("dirsweep /S /T: wrong number of lines")

    if "dir /s" in outputs:
        summary = open(outputs["dir /s"], "rb").read().decode("latin-1")
        if ("%d files" % len(everything)) not in summary.replace(",", ""):
            problems.append("dir /s: its summary does not show %d files" %
                            len(everything))

    # A program started through a shell writes what it writes started
    # directly, in the same order where that is fixed.
    unordered = ("find", "fdfind", "bfs", "find -printf")
    for name in list(outputs):
        if name.endswith(THROUGH_SHELL) and \
                without_start(name) not in unordered:
            if open(outputs[name], "rb").read() != \
                    open(outputs[without_start(name)], "rb").read():
                problems.append("%s: output differs from %s" % (
                    name, without_start(name)))
    for name, twin in TWINS:
        if name in outputs:
            if open(outputs[name], "rb").read() != \
                    open(outputs[twin], "rb").read():
                problems.append("%s: output differs from %s" % (name, twin))

    wanted = {unix_base + path.replace("\\", "/") for path in everything}
    for name in [name for name in outputs  # every file, one a line
                 if without_start(name) in ("find", "fdfind", "bfs")]:
        found = open(outputs[name], "rb").read().decode(
            "latin-1").split("\n")[:-1]
        if len(found) != len(wanted) or set(found) != wanted:
            problems.append("%s: %d lines, %d expected" %
                            (name, len(found), len(wanted)))
    for name in [name for name in outputs
                 if without_start(name) == "find -printf"]:
        found = open(outputs[name], "rb").read().decode(
            "latin-1").split("\n")[:-1]
        fields = find_fields.split("%p")[0].count(" ")
        paths = {line.split(" ", fields)[-1] for line in found}
        if len(found) != len(wanted) or paths != wanted:
            problems.append("%s: %d lines, %d expected" %
                            (name, len(found), len(wanted)))

    if problems:
        for problem in problems[:12]:
            log("CHECK FAILED:", problem)
        raise SystemExit(1)
