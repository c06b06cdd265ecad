#!/usr/bin/env python3
"""Times dirsweep.exe under Wine against Wine's own `cmd /c dir`.

    python3 bench/bench.py                 # 10,000, 100,000 and 300,000 files
    python3 bench/bench.py --sizes 100000 --rounds 9
    python3 bench/bench.py --analyze       # also the probe variants
    python3 bench/bench.py --count-calls   # also system calls per run (strace)

What it does:

1. Builds dirsweep.exe (scripts/build.sh, into build/bench unless
   DIRSWEEP_BUILD says otherwise) and bench/probe.cc, a bare walk that makes
   exactly the calls dirsweep must make per entry and writes the same bytes.
2. Generates, once, deterministic trees into bench/cache/: N listed files in
   about N/50 directories, names of mixed length and case, sparse files of
   mixed size, even-second times, a few hidden directories (hidden through
   the user.DOSATTRIB attribute, as Wine stores it) and a few hidden files.
3. Starts a Wine server of its own prefix pinned to one CPU (taskset -c N
   wineserver -f -p) and runs every timed command pinned to the same CPU,
   with standard output into a file.
4. Checks the output first: dirsweep lists exactly the generated files that
   are not below a hidden directory, with the right sizes and times; dir
   lists the same files plus those below the hidden directories; the probe
   writes the same bytes as dirsweep.
5. Runs the commands in rounds, every command once per round in rotating
   order, and reports medians, spreads, ratios, microseconds per file and
   peak memory (maximum resident set size from /usr/bin/time -v).

Environment: DIRSWEEP_BUILD (build folder), DIRSWEEP_WINEPREFIX (Wine
prefix; default bench/cache/wineprefix), BENCH_CPU (the CPU to pin to;
default the idlest of the highest-numbered ones).
"""

import argparse
import json
import os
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
PROBE = os.path.join(BUILD, "probe", "probe.exe")
PROBE_USER32 = os.path.join(BUILD, "probe", "probe-user32.exe")
# Wine's cmd.exe by its full path: Wine then runs it in the process it
# starts, as it runs dirsweep.exe, so its CPU time and memory are measured
# and it pays no extra start.exe process (`wine cmd` would).
CMD = r"C:\windows\system32\cmd.exe"
PREFIX = os.environ.get("DIRSWEEP_WINEPREFIX") or os.path.join(CACHE,
                                                               "wineprefix")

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


def tree_path(files):
    return os.path.join(CACHE, "tree-%d" % files)


def generate_tree(files):
    """Makes tree-FILES once; returns its manifest (see read_manifest)."""
    root = tree_path(files)
    stamp = os.path.join(root, "..", "tree-%d.done" % files)
    manifest = os.path.join(CACHE, "tree-%d.manifest" % files)
    if os.path.exists(stamp) and open(stamp).read() == TREE_VERSION:
        return read_manifest(manifest)
    log("generating %s ..." % os.path.relpath(root, ROOT))
    started = time.monotonic()
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    rng = random.Random("dirsweep-bench-%d" % files)

    # Directories: each below a random earlier one, at most MAX_DEPTH deep.
    directories = [("", 0)]
    taken = {"": set()}
    count = max(1, files // FILES_PER_DIRECTORY)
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
    for _ in range(HIDDEN_DIRECTORIES):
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
        out.write("%d\n" % len(directories))
        for path, size, mtime, listed in entries:
            out.write("%s\t%d\t%d\t%d\n" % (path, size, mtime, listed))
    with open(stamp, "w") as out:
        out.write(TREE_VERSION)
    log("  %d files in %d directories, %.0f s" %
        (len(entries), len(directories) + len(hidden_dirs),
         time.monotonic() - started))
    return read_manifest(manifest)


def read_manifest(manifest):
    """{'dirs': n, 'files': {windows relative path: (size, mtime, listed)}}"""
    with open(manifest) as source:
        dirs = int(source.readline())
        files = {}
        for line in source:
            path, size, mtime, listed = line.rstrip("\n").split("\t")
            files[path.replace("/", "\\")] = (int(size), int(mtime),
                                             listed == "1")
    return {"dirs": dirs, "files": files}


def windows_path(unix_path):
    """The path as Wine shows it: the Unix root is drive Z:."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


# ------------------------------------------------------------------ Wine

class Wine:
    """A Wine server of the benchmark's own prefix, pinned to one CPU."""

    def __init__(self, cpu):
        self.cpu = cpu
        self.env = dict(os.environ)
        for name in list(self.env):
            if name.startswith("LC_") or name == "LANG":
                del self.env[name]
        self.env.update(WINEPREFIX=PREFIX, WINEDEBUG="-all", LC_ALL="C",
                        TZ="UTC", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.server = None

    def start(self):
        if not os.path.exists(os.path.join(PREFIX, "system.reg")):
            log("creating the Wine prefix %s ..." % PREFIX)
            os.makedirs(PREFIX, exist_ok=True)
            subprocess.run(["wineboot", "-i"], env=self.env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env,
                           stdin=subprocess.DEVNULL)
        # A server of this prefix left from an earlier run is not pinned.
        subprocess.run(["wineserver", "-k"], env=self.env,
                       stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env,
                       stdin=subprocess.DEVNULL)
        self.server = subprocess.Popen(
            ["taskset", "-c", str(self.cpu), "wineserver", "-f", "-p"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        # Let the prefix's own services start now, not in a timed run.
        self.run([CMD, "/c", "rem"], os.devnull)

    def stop(self):
        if self.server is None:
            return
        subprocess.run(["wineserver", "-k"], env=self.env,
                       stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        command = self.command(args)
        stats = os.path.join(CACHE, "time-v.txt")
        if measure:
            command = ["/usr/bin/time", "-v", "-o", stats] + command
        with open(out_path, "wb") as out:
            server_before = self.server_cpu()
            started = time.perf_counter()
            code = subprocess.run(command, env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.DEVNULL).returncode
            seconds = time.perf_counter() - started
            server = self.server_cpu() - server_before
        sample = Sample(seconds, None, None, server, code)
        if measure:
            with open(stats) as source:
                for line in source:
                    key, _, value = line.strip().rpartition(": ")
                    if key == "Maximum resident set size (kbytes)":
                        sample.peak_kb = int(value)
                    elif key in ("User time (seconds)",
                                 "System time (seconds)"):
                        sample.client_cpu = (sample.client_cpu or 0) + \
                            float(value)
        return sample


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
        return (self.client_cpu or 0) + self.server_cpu


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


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
    if not skip or not os.path.exists(EXE):
        log("building dirsweep.exe ...")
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
                            "-o", target, source] + extra, check=True)


# --------------------------------------------------------------- checking

def expected_size_field(size):
    text = "{:,}".format(size)
    return text.rjust(9)


def expected_time_field(mtime):
    return time.strftime("%Y/%m/%d %H:%M:%S", time.gmtime(mtime))


def check_outputs(files, manifest, outputs):
    """Raises SystemExit when an output is not what it must be."""
    base = windows_path(tree_path(files)) + "\\"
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

    plain = lines("dirsweep")
    got = [relative("dirsweep", line) for line in plain]
    if len(got) != len(set(got)) or set(got) != listed:
        problems.append("dirsweep: %d lines, %d expected; missing %d, extra %d"
                        % (len(got), len(listed), len(listed - set(got)),
                           len(set(got) - listed)))
    by_dir = [relative("dir /s /b", line) for line in lines("dir /s /b")]
    if set(by_dir) != everything:
        problems.append("dir /s /b: %d lines, %d expected" %
                        (len(by_dir), len(everything)))
    # dirsweep's set is dir's less what lies below the hidden directories.
    if set(got) != {path for path in by_dir
                    if manifest["files"].get(path, (0, 0, False))[2]}:
        problems.append("dirsweep and dir /s /b differ beyond the hidden "
                        "directories")

    field_line = re.compile(r"^(\S+) +([0-9,]+) (\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)$")
    for line in lines("dirsweep /S /T"):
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
    if len(lines("dirsweep /S /T")) != len(listed):
        problems.append("dirsweep /S /T: wrong number of lines")

    summary = open(outputs["dir /s"], "rb").read().decode("latin-1")
    if ("%d files" % len(everything)) not in summary.replace(",", ""):
        problems.append("dir /s: its summary does not show %d files" %
                        len(everything))

    for name, twin in (("probe", "dirsweep"), ("probe /ST", "dirsweep /S /T")):
        if name in outputs:
            if open(outputs[name], "rb").read() != \
                    open(outputs[twin], "rb").read():
                problems.append("%s: output differs from %s" % (name, twin))

    if problems:
        for problem in problems[:12]:
            log("CHECK FAILED:", problem)
        raise SystemExit(1)


# ---------------------------------------------------------------- timing

def commands(files, analyze):
    base = windows_path(tree_path(files))
    result = [
        ("dirsweep", [EXE, base]),
        ("dir /s /b", [CMD, "/c", "dir", "/s", "/b", "/a-d", base]),
        ("dirsweep /S /T", [EXE, base, "/S", "/T"]),
        ("dir /s", [CMD, "/c", "dir", "/s", "/a-d", base]),
        ("probe", [PROBE, base]),
        ("probe /ST", [PROBE, base, "/ST"]),
    ]
    if analyze:
        result += [
            ("probe, 64 KiB writes", [PROBE, base, "/BUF:65536"]),
            ("probe, FullPath per line", [PROBE, base, "/FULLPATH"]),
            ("probe, 9 heap blocks/line", [PROBE, base, "/HEAP:9"]),
            ("probe, USER32 linked", [PROBE_USER32, base]),
            ("probe, files entered", [PROBE, base, "/ENTERALL"]),
        ]
    return result


def measure(wine, label, runs_list, rounds):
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
            sample = wine.run(args, out, measure=True)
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


def count_calls(wine, files):
    """strace -f -c of each main command: the system calls of the Wine
    process (what it asks of the Wine server shows as the writes and reads
    of its requests and replies)."""
    log("counting system calls (strace -f -c) on %d files ..." % files)
    report = []
    for name, args in commands(files, False):
        out = os.path.join(CACHE, "out", "strace-out.txt")
        trace = os.path.join(CACHE, "out", "strace.txt")
        command = ["strace", "-f", "-c", "-o", trace] + wine.command(args)
        with open(out, "wb") as sink:
            subprocess.run(command, env=wine.env, stdin=subprocess.DEVNULL,
                           stdout=sink, stderr=subprocess.DEVNULL)
        calls = {}
        with open(trace) as source:
            for line in source:
                if "bit mode" in line:  # the 32-bit summary follows
                    calls = {}
                fields = line.split()
                if len(fields) >= 5 and fields[0][0].isdigit() and \
                        fields[-1] != "total":
                    calls[fields[-1]] = calls.get(fields[-1], 0) + \
                        int(fields[3])
        report.append((name, calls))
    return files, report


def nearest(sizes, wanted):
    return min(sizes, key=lambda files: abs(files - wanted))


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("--sizes", default="10000,100000,300000",
                        help="numbers of listed files, comma-separated")
    parser.add_argument("--rounds", type=int, default=0,
                        help="rounds per size (default 9, 7 and 5 for up to "
                             "10,000, 100,000 and more files)")
    parser.add_argument("--analyze", action="store_true",
                        help="also time the probe's variants (on the size "
                             "nearest 100,000)")
    parser.add_argument("--count-calls", action="store_true",
                        help="also count system calls with strace -f -c (on "
                             "the size nearest 10,000)")
    parser.add_argument("--skip-build", action="store_true",
                        help="use the dirsweep.exe already built")
    options = parser.parse_args()
    sizes = [int(size) for size in options.sizes.split(",")]

    ensure_tools(options.count_calls)
    build(options.skip_build)
    os.makedirs(CACHE, exist_ok=True)
    manifests = {files: generate_tree(files) for files in sizes}
    empty = os.path.join(CACHE, "tree-empty")
    os.makedirs(empty, exist_ok=True)

    cpu = pick_cpu()
    log("pinning the Wine server and every timed command to CPU %d" % cpu)
    wine = Wine(cpu)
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
        all_results = {}
        analyzed = nearest(sizes, 100000) if options.analyze else None
        for files in sizes:
            runs_list = commands(files, files == analyzed)
            outputs = {}
            for name, args in runs_list:  # also warms the page cache
                if name.startswith("probe,"):
                    continue
                out = os.path.join(CACHE, "out", "check-%s.txt" %
                                   name.replace(" ", "_").replace("/", ""))
                os.makedirs(os.path.dirname(out), exist_ok=True)
                wine.run(args, out)
                outputs[name] = out
            check_outputs(files, manifests[files], outputs)
            log("%d files: outputs checked" % files)
            rounds = options.rounds or (9 if files <= 10000 else
                                        7 if files <= 100000 else 5)
            all_results[files] = measure(wine, "%d files" % files, runs_list,
                                         rounds)
        calls = (count_calls(wine, nearest(sizes, 10000))
                 if options.count_calls else None)
    finally:
        wine.stop()

    lines = report(cpu, startup, all_results, manifests, calls)
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    stem = os.path.join(CACHE, "results-%s" % time.strftime("%Y%m%d-%H%M%S"))
    with open(stem + ".txt", "w") as out:
        out.write(text)
    with open(stem + ".json", "w") as out:  # every sample, for a second look
        json.dump({"start-up": {name: [vars(s) for s in samples]
                                for name, samples in startup.items()},
                   "runs": {str(files): {name: [vars(s) for s in samples]
                                         for name, samples in runs.items()}
                            for files, runs in all_results.items()}},
                  out, indent=1)
    log("written to %s.txt and .json" % os.path.relpath(stem, ROOT))


def startup_of(name):
    """The start-up run that a command's per-file figures are net of."""
    if name.startswith("dir"):
        return "dir /s /b"
    if name == "probe, USER32 linked":
        return name
    return "probe" if name.startswith("probe") else "dirsweep"


def report(cpu, startup, all_results, manifests, calls):
    out = []
    wine_version = subprocess.run(["wine", "--version"], capture_output=True,
                                  text=True).stdout.strip()
    out.append("dirsweep benchmark: %s, server and commands pinned to CPU %d,"
               " %s" % (wine_version, cpu, time.strftime("%Y-%m-%d %H:%M")))
    out.append("wall: elapsed seconds; CPU: the program's user and system "
               "time plus the Wine server's; +-: half the range, in per cent"
               " of the median; us/file: per listed file, less the start-up "
               "on an empty directory; peak: maximum resident set size.")
    out.append("")
    out.append("Start-up on an empty directory, median of %d:" %
               len(startup["dirsweep"]))
    out.append("  %-28s %8s %8s %8s" % ("", "wall s", "CPU s", "peak MB"))
    base_wall, base_cpu = {}, {}
    for name, samples in startup.items():
        base_wall[name] = median([sample.seconds for sample in samples])
        base_cpu[name] = median([sample.cpu for sample in samples])
        out.append("  %-28s %8.3f %8.3f %8.1f" % (
            name, base_wall[name], base_cpu[name],
            max(sample.peak_kb or 0 for sample in samples) / 1024))
    out.append("")

    summary = {}
    for files, results in all_results.items():
        manifest = manifests[files]
        rounds = len(next(iter(results.values())))
        out.append("%d listed files (%d in all, %d in hidden directories) in "
                   "%d directories, %d rounds:" % (
                       files, len(manifest["files"]),
                       HIDDEN_DIRECTORIES * FILES_PER_HIDDEN_DIRECTORY,
                       manifest["dirs"] + HIDDEN_DIRECTORIES, rounds))
        out.append("  %-28s %8s %6s %8s %8s %8s %8s" % (
            "", "wall s", "+-", "us/file", "CPU s", "us/file", "peak MB"))
        wall, cpu_time = {}, {}
        for name, samples in results.items():
            seconds = [sample.seconds for sample in samples]
            cpus = [sample.cpu for sample in samples]
            wall[name] = median(seconds)
            cpu_time[name] = median(cpus)
            base = startup_of(name)
            wall_per_file = (wall[name] - base_wall[base]) / files * 1e6
            cpu_per_file = (cpu_time[name] - base_cpu[base]) / files * 1e6
            peak = max(sample.peak_kb or 0 for sample in samples) / 1024
            out.append("  %-28s %8.3f %5.1f%% %8.1f %8.3f %8.1f %8.1f" % (
                name, wall[name], spread(seconds), wall_per_file,
                cpu_time[name], cpu_per_file, peak))
            summary.setdefault(name, {})[files] = (wall_per_file,
                                                   cpu_per_file, peak)
        out.append("  ratios                               wall      CPU   "
                   "paired (+-)")
        for left, right in (("dirsweep", "dir /s /b"),
                            ("dirsweep /S /T", "dir /s"),
                            ("dirsweep", "probe"),
                            ("dirsweep /S /T", "probe /ST"),
                            ("probe", "dir /s /b")):
            # The two commands of one round ran close together, so the
            # ratio within each round is steadier than that of the medians
            # when the machine's load drifts.
            paired = [a.seconds / b.seconds
                      for a, b in zip(results[left], results[right])]
            out.append("    %-32s %7.3f  %7.3f  %7.3f (%4.1f%%)" % (
                left + " / " + right, wall[left] / wall[right],
                cpu_time[left] / cpu_time[right], median(paired),
                spread(paired)))
        out.append("  /S /T less the plain listing, per file: dirsweep %.1f us"
                   " (CPU %.1f), probe %.1f us (CPU %.1f)" % (
                       (wall["dirsweep /S /T"] - wall["dirsweep"]) / files
                       * 1e6,
                       (cpu_time["dirsweep /S /T"] - cpu_time["dirsweep"]) /
                       files * 1e6,
                       (wall["probe /ST"] - wall["probe"]) / files * 1e6,
                       (cpu_time["probe /ST"] - cpu_time["probe"]) / files *
                       1e6))
        out.append("")

    if len(all_results) > 1:
        sizes = list(all_results)
        out.append("Growth (us per listed file, wall / CPU; peak MB):")
        out.append("  %-16s" % "" + "".join("%22d" % files for files in sizes))
        for name in ("dirsweep", "dirsweep /S /T", "dir /s /b", "dir /s"):
            out.append("  %-16s" % name + "".join(
                "%10.1f /%5.1f %5.1f" % summary[name][files]
                for files in sizes))
        smallest, largest = min(sizes), max(sizes)
        for name in ("dirsweep", "dirsweep /S /T"):
            low = summary[name][smallest][2]
            high = summary[name][largest][2]
            out.append("  %s peak memory at %d files: %+.1f %% of that at %d"
                       % (name, largest, 100 * (high - low) / low, smallest))
        out.append("")

    if calls:
        files, report_calls = calls
        out.append("System calls per listed file (strace -f -c of the Wine "
                   "process, %d files):" % files)
        for name, counts in report_calls:
            total = sum(counts.values())
            top = sorted(counts.items(), key=lambda item: -item[1])[:7]
            out.append("  %-16s %6.1f  (%s)" % (
                name, total / files, ", ".join(
                    "%s %.1f" % (call, count / files) for call, count in top)))
        out.append("")
    return out


if __name__ == "__main__":
    main()
