#!/usr/bin/env python3
"""Times dirsweep.exe under Wine against Wine's own `cmd /c dir`, and the
native build against `find`.

    python3 bench/bench.py                 # the whole run, about 12 minutes
    python3 bench/bench.py --sizes 30000 --flat 0 --rounds 15
    python3 bench/bench.py --analyze       # also the probe's variants
    python3 bench/bench.py --count-calls   # also system calls (strace -c)

What it does:

1. Builds dirsweep.exe and the native dirsweep (scripts/build.sh, into
   build/bench unless DIRSWEEP_BUILD says otherwise) and bench/probe.cc, a
   bare walk that makes only the search calls dirsweep's walk is built on
   (FindFirstFileExW on \\\\?\\ paths, two searches per directory) and writes
   the same bytes.
2. Generates, once, deterministic trees into bench/cache/: tree-N with N
   listed files in about N/50 directories (--sizes; by default 10,000,
   30,000 and 300,000), names of mixed length and case, sparse files of
   mixed size, even-second times, a few hidden directories (hidden through
   the user.DOSATTRIB attribute, as Wine stores it) and a few hidden files;
   and flat-N, N files in one folder (--flat; by default 40,000).
3. Starts a Wine server of the benchmark's own 64-bit prefix (WINEARCH=win64;
   dirsweep.exe runs there as a 32-bit program, as on any current Windows)
   pinned to one CPU (taskset -c N wineserver -f -p), lets the prefix's
   services start from a throw-away `wine cmd /c exit` whose standard
   streams are /dev/null (the services keep the streams of the program that
   started them), and runs every timed command pinned to the same CPU, with
   standard output into a file.
4. Checks the output first: dirsweep lists exactly the generated files that
   are not below a hidden directory, with the right sizes and times; dir
   lists the same files plus those below the hidden directories; the probe
   writes the same bytes as dirsweep; the native dirsweep writes the same
   bytes as dirsweep.exe, and find lists every file.
5. Runs the commands in rounds, every command once per round in rotating
   order, and reports medians, spreads, ratios (of the medians, and the
   median of the ratios within each round), microseconds per file and peak
   memory (maximum resident set size from /usr/bin/time -v); then the
   goals below, each met or not. Every sample goes into
   bench/cache/results-*.json, the report into results-*.txt.

On the tree of 30,000 files (or the size nearest it):
  dirsweep DIR            at most 0.40 x  cmd /c dir /s /b /a-d DIR
  dirsweep DIR /S /T      at most 0.35 x  cmd /c dir /s /a-d DIR
                          at most 1.15 x  dirsweep DIR
  each dirsweep run       at most 1.10 x  the probe doing the same
  native dirsweep DIR     at most 2 x     find DIR -type f
  native dirsweep DIR /S /T  at most 1.5 x  find DIR -type f -printf ...
On the flat tree:
  dirsweep DIR /S /T      at most 1.3 x   dirsweep DIR
  each dirsweep run       at most 1.10 x  the probe doing the same
From the smallest size to the largest: dirsweep's peak memory flat (within
5 per cent).

cmd's dir is timed on the trees of up to 100,000 files; the larger ones
show how time and memory grow.

Environment: DIRSWEEP_BUILD (build folder), DIRSWEEP_WINEPREFIX (Wine
prefix; default bench/cache/wineprefix-win64; it must be a 64-bit one),
BENCH_CPU (the CPU to pin to; default the idlest of the highest-numbered
ones).
"""

import argparse
import json
import os
import platform as host
import random
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CACHE = os.path.join(HERE, "cache")
BUILD = os.path.join(ROOT, os.environ.get("DIRSWEEP_BUILD", "build/bench"))
EXE = os.path.join(BUILD, "win32", "dirsweep.exe")
NATIVE = os.path.join(BUILD, "native", "dirsweep")
PROBE = os.path.join(BUILD, "probe", "probe.exe")
PROBE_USER32 = os.path.join(BUILD, "probe", "probe-user32.exe")
# Wine's cmd.exe by its full path: Wine then runs it in the process it
# starts, as it runs dirsweep.exe, so its CPU time and memory are measured
# and it pays no extra start.exe process. In the 64-bit prefix it is the
# 64-bit cmd.exe, the one a user of 64-bit Windows types `cmd` for.
CMD = r"C:\windows\system32\cmd.exe"
PREFIX = os.environ.get("DIRSWEEP_WINEPREFIX") or os.path.join(
    CACHE, "wineprefix-win64")
FIND_FIELDS = "%s %TY/%Tm/%Td %TH:%TM:%TS %p\\n"

GOAL_FILES = 30000
# Trees larger than this are timed without cmd's dir (it takes 12 to 16 s
# a run on 300,000 files and shows nothing the goals need).
DIR_LIMIT = 100000
MEMORY_GROWTH_LIMIT = 5.0  # per cent, from the smallest size to the largest

# Bump when the generator changes, so cached trees are made anew.
TREE_VERSION = "3"
FILES_PER_DIRECTORY = 50
MAX_DEPTH = 6
HIDDEN_DIRECTORIES = 4
FILES_PER_HIDDEN_DIRECTORY = 10
HIDDEN_FILES = 5

NAME_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz" \
             "ABCDEFGHIJKLMNOPQRSTUVWXYZ_-"
EXTENSIONS = ["", ".txt", ".c", ".h", ".cc", ".dat", ".jpeg", ".html", ".o",
              ".log", ".tar.gz", ".md", ".json", ".bin"]
DEVICE_NAMES = {"con", "prn", "aux", "nul", "clock$"} | \
    {"com%d" % i for i in range(10)} | {"lpt%d" % i for i in range(10)}


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


# ----------------------------------------------------------------- the tree

def random_name(rng, short, medium, long, extension):
    """A name of mixed length: mostly middling, some very short or long."""
    pick = rng.random()
    if pick < 0.3:
        length = rng.randint(*short)
    elif pick < 0.8:
        length = rng.randint(*medium)
    else:
        length = rng.randint(*long)
    stem = "".join(rng.choice(NAME_CHARS) for _ in range(length))
    return stem + (rng.choice(EXTENSIONS) if extension else "")


def unique_name(rng, taken, extension):
    while True:
        if extension:
            name = random_name(rng, (1, 8), (9, 20), (21, 40), True)
        else:
            name = random_name(rng, (1, 4), (5, 10), (11, 16), False)
        folded = name.lower()
        if folded in taken or folded.split(".")[0] in DEVICE_NAMES:
            continue
        taken.add(folded)
        return name


def set_hidden(path):
    os.setxattr(path, "user.DOSATTRIB", b"0x2")


def tree_name(files, flat=False):
    return ("flat-%d" if flat else "tree-%d") % files


def tree_path(files, flat=False):
    return os.path.join(CACHE, tree_name(files, flat))


def generate_tree(files, flat=False):
    """Makes tree-FILES (about FILES_PER_DIRECTORY files a directory) or
    flat-FILES (every file in the one folder) once; returns its manifest
    (see read_manifest)."""
    name = tree_name(files, flat)
    root = tree_path(files, flat)
    stamp = os.path.join(CACHE, "%s.done" % name)
    manifest = os.path.join(CACHE, "%s.manifest" % name)
    if os.path.exists(stamp) and open(stamp).read() == TREE_VERSION:
        return read_manifest(manifest)
    log("generating %s ..." % os.path.relpath(root, ROOT))
    started = time.monotonic()
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    rng = random.Random(("dirsweep-bench-flat-%d" if flat else
                         "dirsweep-bench-%d") % files)

    # Directories: each below a random earlier one, at most MAX_DEPTH deep.
    directories = [("", 0)]
    taken = {"": set()}
    count = 1 if flat else max(1, files // FILES_PER_DIRECTORY)
    while len(directories) < count:
        parent, depth = rng.choice(directories)
        if depth >= MAX_DEPTH:
            continue
        name = unique_name(rng, taken[parent], False)
        path = os.path.join(parent, name)
        os.mkdir(os.path.join(root, path))
        directories.append((path, depth + 1))
        taken[path] = set()

    hidden_dirs = []
    for _ in range(0 if flat else HIDDEN_DIRECTORIES):
        parent, depth = rng.choice(directories)
        name = unique_name(rng, taken[parent], False)
        path = os.path.join(parent, name)
        os.mkdir(os.path.join(root, path))
        taken[path] = set()
        hidden_dirs.append(path)

    # 1995-01-01 to 2024-01-01, even seconds (the listing shows even ones).
    first, last = 788918400, 1704067200
    entries = []  # (relative path, size, mtime, listed)

    def make_file(directory, listed):
        name = unique_name(rng, taken[directory], True)
        path = os.path.join(directory, name)
        pick = rng.random()
        size = (rng.randint(0, 999) if pick < 0.5 else
                rng.randint(1000, 999999) if pick < 0.95 else
                rng.randint(1000000, 50000000))
        mtime = rng.randrange(first, last, 2)
        full = os.path.join(root, path)
        fd = os.open(full, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.ftruncate(fd, size)  # sparse: no data blocks
        os.close(fd)
        os.utime(full, (mtime, mtime))
        entries.append((path, size, mtime, listed))
        return full

    for _ in range(files):
        make_file(rng.choice(directories)[0], True)
    for _ in range(HIDDEN_FILES):
        set_hidden(make_file(rng.choice(directories)[0], True))
    for path in hidden_dirs:
        for _ in range(FILES_PER_HIDDEN_DIRECTORY):
            make_file(path, False)
        # Set last: the files' own creation changes nothing of it.
        set_hidden(os.path.join(root, path))

    with open(manifest, "w") as out:
        out.write("%d\t%d\n" % (len(directories), len(hidden_dirs)))
        for path, size, mtime, listed in entries:
            out.write("%s\t%d\t%d\t%d\n" % (path, size, mtime, listed))
    with open(stamp, "w") as out:
        out.write(TREE_VERSION)
    log("  %d files in %d directories, %.0f s" %
        (len(entries), len(directories) + len(hidden_dirs),
         time.monotonic() - started))
    return read_manifest(manifest)


def read_manifest(manifest):
    """{'dirs': directories entered, 'hidden': hidden directories,
    'files': {windows relative path: (size, mtime, listed)}}"""
    with open(manifest) as source:
        counts = source.readline().split("\t")
        dirs = int(counts[0])
        hidden = int(counts[1]) if len(counts) > 1 else HIDDEN_DIRECTORIES
        files = {}
        for line in source:
            path, size, mtime, listed = line.rstrip("\n").split("\t")
            files[path.replace("/", "\\")] = (int(size), int(mtime),
                                             listed == "1")
    return {"dirs": dirs, "hidden": hidden, "files": files}


def windows_path(unix_path):
    """The path as Wine shows it: the Unix root is drive Z:."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


# ------------------------------------------------------------- running

class Sample:
    """One timed run."""

    def __init__(self, seconds, peak_kb, client_cpu, server_cpu, code):
        self.seconds = seconds
        self.peak_kb = peak_kb
        self.client_cpu = client_cpu  # user + system time of the program
        self.server_cpu = server_cpu  # the Wine server's meanwhile
        self.code = code

    @property
    def cpu(self):
        return (self.client_cpu or 0) + (self.server_cpu or 0)


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def timed_run(command, env, out_path, measure, server_cpu=None):
    """Runs COMMAND, output into OUT_PATH; returns a Sample. With MEASURE,
    through /usr/bin/time -v for the peak memory and the CPU time."""
    stats = os.path.join(CACHE, "time-v.txt")
    if measure:
        command = ["/usr/bin/time", "-v", "-o", stats] + command
    with open(out_path, "wb") as out:
        server_before = server_cpu() if server_cpu else 0
        started = time.perf_counter()
        code = subprocess.run(command, env=env,
                              stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.DEVNULL).returncode
        seconds = time.perf_counter() - started
        server = server_cpu() - server_before if server_cpu else None
    sample = Sample(seconds, None, None, server, code)
    if measure:
        with open(stats) as source:
            for line in source:
                key, _, value = line.strip().rpartition(": ")
                if key == "Maximum resident set size (kbytes)":
                    sample.peak_kb = int(value)
                elif key in ("User time (seconds)", "System time (seconds)"):
                    sample.client_cpu = (sample.client_cpu or 0) + \
                        float(value)
                elif key == "Exit status":
                    sample.code = int(value)
    return sample


def clean_environment():
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("LC_") or name == "LANG":
            del env[name]
    env.update(LC_ALL="C", TZ="UTC")
    return env


class Wine:
    """A Wine server of the benchmark's own 64-bit prefix, pinned to one
    CPU."""

    def __init__(self, cpu):
        self.cpu = cpu
        self.env = clean_environment()
        self.env.update(WINEPREFIX=PREFIX, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.server = None

    def quiet(self, command):
        return subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)

    def start(self):
        system_reg = os.path.join(PREFIX, "system.reg")
        if not os.path.exists(system_reg):
            log("creating the 64-bit Wine prefix %s ..." %
                os.path.relpath(PREFIX, ROOT))
            os.makedirs(PREFIX, exist_ok=True)
            self.quiet(["wineboot", "-i"])
            self.quiet(["wineserver", "-w"])
        with open(system_reg, errors="replace") as source:
            if "#arch=win64" not in source.read(4096):
                log("%s is not a 64-bit Wine prefix (no #arch=win64 in its "
                    "system.reg); remove it or name another in "
                    "DIRSWEEP_WINEPREFIX" % PREFIX)
                raise SystemExit(1)
        # A server of this prefix left from an earlier run is not pinned.
        self.quiet(["wineserver", "-k"])
        self.quiet(["wineserver", "-w"])
        self.server = subprocess.Popen(
            ["taskset", "-c", str(self.cpu), "wineserver", "-f", "-p"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        # The prefix's services (services.exe, winedevice, explorer) start
        # with the first program and keep its standard streams and its CPU
        # affinity: a throw-away program with /dev/null for all three,
        # unpinned, so that no service holds the pipe of a timed run or
        # shares the pinned CPU.
        self.quiet(["wine", "cmd", "/c", "exit"])
        # Let whatever else runs once per prefix happen now.
        self.run([CMD, "/c", "rem"], os.devnull)

    def stop(self):
        if self.server is None:
            return
        self.quiet(["wineserver", "-k"])
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.server = None

    def command(self, args):
        return ["taskset", "-c", str(self.cpu), "wine", *args]

    def server_cpu(self):
        """CPU seconds the Wine server has used so far."""
        with open("/proc/%d/stat" % self.server.pid) as source:
            fields = source.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS

    def run(self, args, out_path, measure=False):
        """Runs wine ARGS pinned, output into OUT_PATH; returns a Sample."""
        return timed_run(self.command(args), self.env, out_path, measure,
                         self.server_cpu)


class Native:
    """Linux programs, pinned to the same CPU."""

    def __init__(self, cpu):
        self.cpu = cpu
        self.env = clean_environment()

    def command(self, args):
        return ["taskset", "-c", str(self.cpu), *args]

    def run(self, args, out_path, measure=False):
        return timed_run(self.command(args), self.env, out_path, measure)


def pick_cpu():
    if os.environ.get("BENCH_CPU"):
        return int(os.environ["BENCH_CPU"])
    allowed = sorted(os.sched_getaffinity(0))

    def sample():
        busy = {}
        with open("/proc/stat") as source:
            for line in source:
                if line.startswith("cpu") and line[3].isdigit():
                    fields = line.split()
                    values = list(map(int, fields[1:]))
                    idle = values[3] + values[4]
                    busy[int(fields[0][3:])] = (sum(values) - idle, sum(values))
        return busy

    before = sample()
    time.sleep(1.0)
    after = sample()
    load = {}
    for cpu in allowed:
        if cpu in before and cpu in after:
            total = after[cpu][1] - before[cpu][1]
            load[cpu] = (after[cpu][0] - before[cpu][0]) / total if total else 0
    # The highest-numbered CPU among those within 5 % of the idlest.
    idlest = min(load.values())
    return max(cpu for cpu, value in load.items() if value <= idlest + 0.05)


# --------------------------------------------------------------- building

def ensure_tools(count_calls):
    """Installs what the benchmark needs beyond the build's own tools."""
    missing = []
    if not os.path.exists("/usr/bin/time"):
        missing.append("time")
    if not shutil.which("taskset"):
        missing.append("util-linux")
    if not shutil.which("find"):
        missing.append("findutils")
    if not os.path.exists("/usr/lib/wine/wine64"):
        missing.append("wine64")
    if count_calls and not shutil.which("strace"):
        missing.append("strace")
    if not missing:
        return
    log("installing %s ..." % " ".join(missing))
    root = [] if os.geteuid() == 0 or not shutil.which("sudo") else ["sudo"]
    install = root + ["apt-get", "install", "-y", "-qq", *missing]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    if subprocess.run(install, env=env, stdout=subprocess.DEVNULL).returncode:
        # The package lists may not have been fetched yet.
        subprocess.run(root + ["apt-get", "update", "-qq"], env=env,
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(install, env=env, check=True,
                       stdout=subprocess.DEVNULL)


def build(skip):
    if not skip or not (os.path.exists(EXE) and os.path.exists(NATIVE)):
        log("building dirsweep.exe and the native dirsweep ...")
        env = dict(os.environ, DIRSWEEP_BUILD=os.path.relpath(BUILD, ROOT))
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "build.sh")],
                       env=env, check=True, stdout=subprocess.DEVNULL)
    source = os.path.join(HERE, "probe.cc")
    for target, extra in ((PROBE, []),
                          (PROBE_USER32, ["-DPROBE_USER32", "-luser32"])):
        if (not os.path.exists(target)
                or os.path.getmtime(target) < os.path.getmtime(source)):
            log("building %s ..." % os.path.basename(target))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            subprocess.run(["i686-w64-mingw32-g++", "-O2", "-Wall", "-static",
                            "-municode", "-o", target, source] + extra,
                           check=True)


# --------------------------------------------------------------- checking

def expected_size_field(size):
    text = "{:,}".format(size)
    return text.rjust(9)


def expected_time_field(mtime):
    return time.strftime("%Y/%m/%d %H:%M:%S", time.gmtime(mtime))


# Which output must equal which, byte for byte.
TWINS = (("probe", "dirsweep"), ("probe /ST", "dirsweep /S /T"),
         ("native", "dirsweep"), ("native /S /T", "dirsweep /S /T"))


def check_outputs(tree, manifest, outputs):
    """Raises SystemExit when an output is not what it must be. OUTPUTS:
    {command name: output file}; "dirsweep" and "dirsweep /S /T" always,
    the others where they ran."""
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

    for name, twin in TWINS:
        if name in outputs:
            if open(outputs[name], "rb").read() != \
                    open(outputs[twin], "rb").read():
                problems.append("%s: output differs from %s" % (name, twin))

    wanted = {unix_base + path.replace("\\", "/") for path in everything}
    if "find" in outputs:
        found = open(outputs["find"], "rb").read().decode(
            "latin-1").split("\n")[:-1]
        if len(found) != len(wanted) or set(found) != wanted:
            problems.append("find: %d lines, %d expected" %
                            (len(found), len(wanted)))
    if "find -printf" in outputs:
        found = open(outputs["find -printf"], "rb").read().decode(
            "latin-1").split("\n")[:-1]
        paths = {line.split(" ", 3)[-1] for line in found}
        if len(found) != len(wanted) or paths != wanted:
            problems.append("find -printf: %d lines, %d expected" %
                            (len(found), len(wanted)))

    if problems:
        for problem in problems[:12]:
            log("CHECK FAILED:", problem)
        raise SystemExit(1)


# ---------------------------------------------------------------- timing

def wine_commands(tree, with_dir, analyze):
    base = windows_path(tree)
    result = [("dirsweep", [EXE, base])]
    if with_dir:
        result.append(("dir /s /b", [CMD, "/c", "dir", "/s", "/b", "/a-d",
                                     base]))
    result.append(("dirsweep /S /T", [EXE, base, "/S", "/T"]))
    if with_dir:
        result.append(("dir /s", [CMD, "/c", "dir", "/s", "/a-d", base]))
    result += [
        ("probe", [PROBE, base]),
        ("probe /ST", [PROBE, base, "/ST"]),
    ]
    if analyze:
        result += [
            ("probe, 64 KiB writes", [PROBE, base, "/BUF:65536"]),
            ("probe, 9 heap blocks/line", [PROBE, base, "/HEAP:9"]),
            ("probe, USER32 linked", [PROBE_USER32, base]),
            ("probe, no large fetch", [PROBE, base, "/NOLARGE"]),
            ("probe, standard info", [PROBE, base, "/STANDARD"]),
            ("probe, one search/dir", [PROBE, base, "/ONESEARCH"]),
            ("probe /ST, one search/dir", [PROBE, base, "/ST", "/ONESEARCH"]),
        ]
    return result


def native_commands(tree):
    base = windows_path(tree)
    return [
        ("native", [NATIVE, base]),
        ("find", ["find", tree, "-type", "f"]),
        ("native /S /T", [NATIVE, base, "/S", "/T"]),
        ("find -printf", ["find", tree, "-type", "f", "-printf",
                          FIND_FIELDS]),
    ]


def check_runs(runner, label, runs_list, outputs):
    """Runs each command once for the output check (and the page cache);
    adds {name: output file} to OUTPUTS."""
    for name, args in runs_list:
        if "," in name:  # the probe's variants write other bytes
            continue
        out = os.path.join(CACHE, "out", "check-%s-%s.txt" % (
            label, re.sub(r"[^A-Za-z0-9]+", "_", name)))
        os.makedirs(os.path.dirname(out), exist_ok=True)
        sample = runner.run(args, out)
        if sample.code != 0 and not name.startswith("dir"):
            log("%s exited with %d" % (name, sample.code))
            raise SystemExit(1)
        outputs[name] = out


def measure(runner, label, runs_list, rounds):
    """Runs every command once per round, rotating the order; returns
    {name: [Sample, ...]}."""
    results = {name: [] for name, _ in runs_list}
    out_dir = os.path.join(CACHE, "out")
    os.makedirs(out_dir, exist_ok=True)
    for round_number in range(rounds):
        shift = round_number % len(runs_list)
        order = runs_list[shift:] + runs_list[:shift]
        for name, args in order:
            out = os.path.join(out_dir, "timed.txt")
            sample = runner.run(args, out, measure=True)
            if sample.code != 0 and not name.startswith("dir"):
                log("%s exited with %d" % (name, sample.code))
                raise SystemExit(1)
            results[name].append(sample)
        log("  %s: round %d of %d done" % (label, round_number + 1, rounds))
    return results


def median(values):
    return statistics.median(values)


def spread(values):
    """Half the range around the median, in per cent of the median."""
    m = median(values)
    return 100.0 * (max(values) - min(values)) / 2 / m if m else 0.0


def strace_counts(command, env):
    """System calls of COMMAND and its children by name (strace -f -c; the
    summaries of the 64-bit and the 32-bit mode added)."""
    out = os.path.join(CACHE, "out", "strace-out.txt")
    trace = os.path.join(CACHE, "out", "strace.txt")
    with open(out, "wb") as sink:
        subprocess.run(["strace", "-f", "-c", "-o", trace] + command, env=env,
                       stdin=subprocess.DEVNULL, stdout=sink,
                       stderr=subprocess.DEVNULL)
    calls = {}
    with open(trace) as source:
        for line in source:
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and \
                    fields[-1] != "total":
                calls[fields[-1]] = calls.get(fields[-1], 0) + int(fields[3])
    return calls


def count_calls(wine, native, tree, files):
    """strace -f -c of each main command. Of a Wine process: what it asks
    of the Wine server shows as the writes and reads of its requests and
    replies."""
    log("counting system calls (strace -f -c) on %d files ..." % files)
    report = []
    for name, args in wine_commands(tree, True, False):
        report.append((name, strace_counts(wine.command(args), wine.env)))
    for name, args in native_commands(tree):
        report.append((name, strace_counts(native.command(args), native.env)))
    return files, report


def nearest(sizes, wanted):
    return min(sizes, key=lambda files: abs(files - wanted))


def default_rounds(files, native, goal):
    """Rounds for a tree: more on the trees the goals are read on (GOAL),
    fewer on the large ones."""
    if native:
        return 41 if goal else 15 if files <= 100000 else 7
    return 15 if goal else 9 if files <= 100000 else 3


# ---------------------------------------------------------------- report

# (tree kind, left, right, limit): left / right at most limit. Kind "goal"
# is the tree nearest GOAL_FILES, "flat" the flat one.
GOALS = (
    ("goal", "dirsweep", "dir /s /b", 0.40),
    ("goal", "dirsweep /S /T", "dir /s", 0.35),
    ("goal", "dirsweep /S /T", "dirsweep", 1.15),
    ("goal", "dirsweep", "probe", 1.10),
    ("goal", "dirsweep /S /T", "probe /ST", 1.10),
    ("flat", "dirsweep /S /T", "dirsweep", 1.3),
    ("flat", "dirsweep", "probe", 1.10),
    ("flat", "dirsweep /S /T", "probe /ST", 1.10),
    ("goal", "native", "find", 2.0),
    ("goal", "native /S /T", "find -printf", 1.5),
)

# The ratios each table shows, where both commands ran.
RATIOS = (
    ("dirsweep", "dir /s /b"),
    ("dirsweep /S /T", "dir /s"),
    ("dirsweep /S /T", "dirsweep"),
    ("dirsweep", "probe"),
    ("dirsweep /S /T", "probe /ST"),
    ("probe", "dir /s /b"),
    ("probe /ST", "probe"),
    ("native", "find"),
    ("native /S /T", "find -printf"),
    ("native /S /T", "native"),
)


def ratio(results, left, right):
    """(ratio of the wall medians, of the CPU medians, median of the
    per-round wall ratios, their spread). The two commands of one round ran
    close together, so the ratio within each round is steadier than that
    of the medians when the machine's load drifts."""
    a, b = results[left], results[right]
    paired = [x.seconds / y.seconds for x, y in zip(a, b)]
    cpu_right = median([y.cpu for y in b])
    return (median([x.seconds for x in a]) / median([y.seconds for y in b]),
            median([x.cpu for x in a]) / cpu_right if cpu_right else 0.0,
            median(paired), spread(paired))


def startup_of(name):
    """The start-up run that a command's per-file figures are net of."""
    if name.startswith("dir"):
        return "dir /s /b"
    if name == "probe, USER32 linked":
        return name
    if name.startswith("probe"):
        return "probe"
    if name.startswith("dirsweep"):
        return "dirsweep"
    return name  # the native commands: their own start-up


def describe(label, manifest):
    listed = sum(1 for _, _, shown in manifest["files"].values() if shown)
    if label.startswith("flat"):
        return "%d files in one folder" % len(manifest["files"])
    return ("%d listed files (%d in all, %d in %d hidden directories) in %d "
            "directories" % (listed, len(manifest["files"]),
                             len(manifest["files"]) - listed,
                             manifest["hidden"], manifest["dirs"]))


def table(out, label, files, results, startup):
    out.append("  %-28s %8s %6s %8s %8s %8s %8s" % (
        "", "wall s", "+-", "us/file", "CPU s", "us/file", "peak MB"))
    for name, samples in results.items():
        seconds = [sample.seconds for sample in samples]
        cpus = [sample.cpu for sample in samples]
        base = startup.get(startup_of(name))
        wall_base = median([s.seconds for s in base]) if base else 0
        cpu_base = median([s.cpu for s in base]) if base else 0
        out.append("  %-28s %8.3f %5.1f%% %8.2f %8.3f %8.2f %8.1f" % (
            name, median(seconds), spread(seconds),
            (median(seconds) - wall_base) / files * 1e6, median(cpus),
            (median(cpus) - cpu_base) / files * 1e6,
            max(sample.peak_kb or 0 for sample in samples) / 1024))
    out.append("  ratios                              medians: wall     CPU"
               "   per round (+-)")
    for left, right in RATIOS:
        if left in results and right in results:
            wall, cpu, paired, paired_spread = ratio(results, left, right)
            out.append("    %-40s %7.3f %7.3f  %7.3f (%4.1f%%)" % (
                left + " / " + right, wall, cpu, paired, paired_spread))


def report(cpu, startup, wine_results, native_results, manifests, goal_label,
           flat_label, calls):
    out = []
    wine_version = subprocess.run(["wine", "--version"], capture_output=True,
                                  text=True).stdout.strip()
    out.append("dirsweep benchmark: %s (64-bit prefix, dirsweep.exe 32-bit), "
               "Linux %s, %d CPUs, load average %s at the start; server and "
               "commands pinned to CPU %d; %s" % (
                   wine_version, host.release(), os.cpu_count(),
                   START_LOAD, cpu, time.strftime("%Y-%m-%d %H:%M")))
    out.append("wall: elapsed seconds; CPU: the program's user and system "
               "time plus the Wine server's; +-: half the range, in per cent"
               " of the median; us/file: per file, less the start-up on an "
               "empty directory (native: not less); peak: maximum resident "
               "set size.")
    out.append("")
    out.append("Start-up on an empty directory, median of %d:" %
               len(startup["dirsweep"]))
    out.append("  %-28s %8s %8s %8s" % ("", "wall s", "CPU s", "peak MB"))
    for name, samples in startup.items():
        out.append("  %-28s %8.3f %8.3f %8.1f" % (
            name, median([sample.seconds for sample in samples]),
            median([sample.cpu for sample in samples]),
            max(sample.peak_kb or 0 for sample in samples) / 1024))
    out.append("")

    for label, results in wine_results.items():
        manifest = manifests[label]
        files = sum(1 for _, _, shown in manifest["files"].values() if shown)
        rounds = len(next(iter(results.values())))
        out.append("Wine, %s, %d rounds:" % (describe(label, manifest),
                                             rounds))
        table(out, label, files, results, startup)
        out.append("")
    for label, results in native_results.items():
        manifest = manifests[label]
        rounds = len(next(iter(results.values())))
        out.append("Native, %s, %d rounds:" % (describe(label, manifest),
                                               rounds))
        table(out, label, sum(1 for _, _, shown in manifest["files"].values()
                              if shown), results, {})
        out.append("")

    growth = [label for label in wine_results if label.startswith("tree-")]
    memory = []
    if len(growth) > 1:
        out.append("Growth (us per listed file, wall / CPU, less the start-up;"
                   " peak MB):")
        out.append("  %-16s" % "" + "".join("%22s" % label[5:]
                                           for label in growth))
        base = {name: (median([s.seconds for s in startup[name]]),
                       median([s.cpu for s in startup[name]]))
                for name in startup}
        for name in ("dirsweep", "dirsweep /S /T", "probe", "probe /ST",
                     "native", "native /S /T"):
            row = []
            for label in growth:
                results = (native_results if name.startswith("native")
                           else wine_results).get(label, {})
                if name not in results:
                    row.append("%22s" % "-")
                    continue
                files = sum(1 for _, _, shown in
                            manifests[label]["files"].values() if shown)
                wall0, cpu0 = base.get(startup_of(name), (0, 0))
                samples = results[name]
                row.append("%10.2f /%5.2f %5.1f" % (
                    (median([s.seconds for s in samples]) - wall0) / files *
                    1e6,
                    (median([s.cpu for s in samples]) - cpu0) / files * 1e6,
                    max(s.peak_kb or 0 for s in samples) / 1024))
            out.append("  %-16s" % name + "".join(row))
        smallest, largest = growth[0], growth[-1]
        for name in ("dirsweep", "dirsweep /S /T", "native", "native /S /T"):
            results = native_results if name.startswith("native") \
                else wine_results
            if name not in results.get(smallest, {}) or \
                    name not in results.get(largest, {}):
                continue
            low = max(s.peak_kb for s in results[smallest][name])
            high = max(s.peak_kb for s in results[largest][name])
            growth_percent = 100.0 * (high - low) / low
            memory.append((name, smallest, largest, low, high,
                           growth_percent))
            out.append("  %s peak memory at %s files: %+.1f %% of that at %s"
                       " (%d KiB, %d KiB)" % (name, largest[5:],
                                              growth_percent, smallest[5:],
                                              high, low))
        out.append("")

    out.append("Goals (per-round ratio, median and its spread; the ratio of "
               "the medians beside it):")
    verdicts = []
    for kind, left, right, limit in GOALS:
        label = goal_label if kind == "goal" else flat_label
        if label is None:
            continue
        results = (native_results if left.startswith("native")
                   else wine_results).get(label, {})
        if left not in results or right not in results:
            continue
        wall, _, paired, paired_spread = ratio(results, left, right)
        met = paired <= limit
        verdicts.append({"tree": label, "left": left, "right": right,
                         "limit": limit, "per_round": paired,
                         "spread_percent": paired_spread, "of_medians": wall,
                         "met": met})
        where = "native" if left.startswith("native") else "Wine"
        out.append("  %-6s %-11s %-32s at most %4.2f: %6.3f (+-%4.1f%%, "
                   "medians %6.3f)  %s" % (
                       where, label, left + " / " + right, limit, paired,
                       paired_spread, wall, "met" if met else "NOT MET"))
    for name, smallest, largest, low, high, growth_percent in memory:
        met = growth_percent <= MEMORY_GROWTH_LIMIT
        verdicts.append({"memory": name, "from": smallest, "to": largest,
                         "peak_kb": [low, high], "growth_percent":
                         growth_percent, "met": met})
        out.append("  %-6s peak memory of %s, %s to %s files: %+.1f %% "
                   "(at most +%.0f %%)  %s" % (
                       "native" if name.startswith("native") else "Wine",
                       name, smallest[5:], largest[5:], growth_percent,
                       MEMORY_GROWTH_LIMIT, "met" if met else "NOT MET"))
    out.append("")

    if calls:
        files, report_calls = calls
        out.append("System calls per listed file (strace -f -c of the "
                   "process and its children, %d files):" % files)
        for name, counts in report_calls:
            total = sum(counts.values())
            top = sorted(counts.items(), key=lambda item: -item[1])[:7]
            out.append("  %-16s %7.2f  (%s)" % (
                name, total / files, ", ".join(
                    "%s %.2f" % (call, count / files) for call, count in top)))
        out.append("")
    return out, verdicts


# ------------------------------------------------------------------ main

START_LOAD = ""


def main():
    global START_LOAD
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--sizes", default="10000,30000,300000",
                        help="numbers of listed files of the trees with "
                             "about 50 files a folder, comma-separated; the "
                             "goals are read on the one nearest 30,000")
    parser.add_argument("--flat", type=int, default=40000,
                        help="files of the tree with one folder (0: none)")
    parser.add_argument("--rounds", type=int, default=0,
                        help="rounds per tree (default under Wine 15 on "
                             "the goal and the flat tree, 9 on others up to "
                             "100,000 files, 3 beyond; native 41, 15 and 7)")
    parser.add_argument("--analyze", action="store_true",
                        help="also time the probe's variants (on the goal "
                             "and the flat tree)")
    parser.add_argument("--count-calls", action="store_true",
                        help="also count system calls with strace -f -c (on "
                             "the goal tree)")
    parser.add_argument("--no-native", action="store_true",
                        help="leave out the native program and find")
    parser.add_argument("--skip-build", action="store_true",
                        help="use the programs already built")
    options = parser.parse_args()
    sizes = sorted(int(size) for size in options.sizes.split(","))
    START_LOAD = "%.1f" % os.getloadavg()[0]
    started = time.monotonic()

    ensure_tools(options.count_calls)
    build(options.skip_build)
    os.makedirs(CACHE, exist_ok=True)
    trees = [(tree_name(files), files, False) for files in sizes]
    if options.flat:
        trees.append((tree_name(options.flat, True), options.flat, True))
    manifests = {label: generate_tree(files, flat)
                 for label, files, flat in trees}
    goal_label = tree_name(nearest(sizes, GOAL_FILES))
    flat_label = tree_name(options.flat, True) if options.flat else None
    empty = os.path.join(CACHE, "tree-empty")
    os.makedirs(empty, exist_ok=True)

    cpu = pick_cpu()
    log("pinning the Wine server and every timed command to CPU %d" % cpu)
    wine = Wine(cpu)
    native = Native(cpu)
    outputs = {label: {} for label, _, _ in trees}
    wine_results = {}
    native_results = {}
    calls = None
    wine.start()
    try:
        # Start-up alone: the same programs on an empty directory.
        nothing = windows_path(empty)
        startup = measure(wine, "start-up", [
            ("dirsweep", [EXE, nothing]),
            ("probe", [PROBE, nothing]),
            ("probe, USER32 linked", [PROBE_USER32, nothing]),
            ("dir /s /b", [CMD, "/c", "dir", "/s", "/b", "/a-d", nothing]),
        ], 9)
        for label, files, flat in trees:
            tree = tree_path(files, flat)
            runs_list = wine_commands(
                tree, not flat and files <= DIR_LIMIT,
                options.analyze and label in (goal_label, flat_label))
            check_runs(wine, label, runs_list, outputs[label])
            check_outputs(tree, manifests[label], outputs[label])
            log("%s: outputs checked" % label)
            rounds = options.rounds or default_rounds(
                files, False, label in (goal_label, flat_label))
            wine_results[label] = measure(wine, "Wine, " + label, runs_list,
                                          rounds)
        if options.count_calls:
            calls = count_calls(wine, native, tree_path(
                nearest(sizes, GOAL_FILES)), nearest(sizes, GOAL_FILES))
    finally:
        wine.stop()

    if not options.no_native:
        for label, files, flat in trees:
            tree = tree_path(files, flat)
            runs_list = native_commands(tree)
            check_runs(native, label, runs_list, outputs[label])
            check_outputs(tree, manifests[label], outputs[label])
            log("%s: native outputs checked" % label)
            rounds = options.rounds or default_rounds(
                files, True, label in (goal_label, flat_label))
            native_results[label] = measure(native, "native, " + label,
                                            runs_list, rounds)

    lines, verdicts = report(cpu, startup, wine_results, native_results,
                             manifests, goal_label, flat_label, calls)
    lines.append("Whole run: %.0f s." % (time.monotonic() - started))
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    stem = os.path.join(CACHE, "results-%s" % time.strftime("%Y%m%d-%H%M%S"))
    with open(stem + ".txt", "w") as out:
        out.write(text)

    def samples_of(runs):
        return {label: {name: [vars(s) for s in samples]
                        for name, samples in results.items()}
                for label, results in runs.items()}

    with open(stem + ".json", "w") as out:  # every sample, for a second look
        json.dump({"cpu": cpu, "load_at_start": START_LOAD,
                   "start-up": {name: [vars(s) for s in samples]
                                for name, samples in startup.items()},
                   "runs": samples_of(wine_results),
                   "native": samples_of(native_results),
                   "goals": verdicts,
                   "calls": calls and {name: counts
                                       for name, counts in calls[1]}},
                  out, indent=1)
    log("written to %s.txt and .json" % os.path.relpath(stem, ROOT))


if __name__ == "__main__":
    main()
