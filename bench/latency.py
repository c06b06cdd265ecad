"""The latency case: a tree mirrored by latencyfs (bench/latencyfs.cc), a
FUSE file system that waits a set time in every request it answers and
caches nothing, as a share on a file server across a network is. Every
lister is timed on the same mount at each delay, and the requests each run
made are counted by kind.

Wine's commands run pinned to one CPU with the Wine server, as on the local
trees; the native ones are not pinned, so that fdfind and any other walk on
threads use the number of threads they choose (fdfind takes one per CPU it
may run on). The waiting is in the file system's threads, not on a CPU.
"""

import os
import signal
import subprocess
import time

from checks import check_outputs
from peers import check
from common import BUILD, CACHE, CMD, EXE, HERE, NATIVE, log
from report import median, spread
from runners import (BEFORE, THROUGH_SHELL, Native, Wine, add_peak,
                     before_programs, both_ways)
from shapes import generate_shape, shape_path
from trees import generate_tree, tree_name, tree_path, windows_path

FS_SOURCES = [os.path.join(HERE, name) for name in
              ("latencyfs.cc", "fault_rules.cc", "fault_rules.h")]
FS = os.path.join(BUILD, "latencyfs", "latencyfs")
MOUNT = os.path.join(CACHE, "mnt-latency")
COUNTS = os.path.join(CACHE, "latencyfs-counts.txt")
FIND_FIELDS = "%s %T+ %p\\n"

# The delay (ms a request) the goals are read at, and the goals there:
# left / right at most limit.
GOAL_DELAY = 1.0
GOALS = (
    ("dirsweep", "dir /s /b", 0.50),
    ("native", "fdfind", 0.50),
    ("native /S /T", "find -printf", 0.50),
)
# Goals judged on the worst round, not the median: no round may fall back
# to one status query at a time.
WORST_ROUND_GOALS = (
    ("native /S /T", "find -printf", 0.30),
)
# The deep (node_modules-like) tree mirrored: its plain listing against
# fdfind, and /S /T against find, at GOAL_DELAY; (left, right, limit, judged
# on the worst round).
DEEP_GOALS = (
    ("dirsweep", "fdfind", 1.0, False),
    ("dirsweep /S /T", "find -printf", 0.30, True),
)
# The ratios each delay's table shows, where both commands ran.
RATIOS = (
    ("dirsweep", "dir /s /b"),
    ("dirsweep /S /T", "dirsweep"),
    ("native", "fdfind"),
    ("native", "find"),
    ("native", "bfs"),
    ("native /S /T", "find -printf"),
    ("dirsweep", "dirsweep" + BEFORE),
    ("dirsweep /S /T", "dirsweep /S /T" + BEFORE),
    ("native", "native" + BEFORE),
    ("native /S /T", "native /S /T" + BEFORE),
)


def missing_reason():
    """Why the case cannot run here, or None."""
    if not os.path.exists("/dev/fuse"):
        return "/dev/fuse is missing (a container without FUSE?)"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "/dev/fuse cannot be opened for reading and writing (not root?)"
    return None


def build_fs():
    if (os.path.exists(FS) and os.path.getmtime(FS) >= max(
            os.path.getmtime(source) for source in FS_SOURCES)):
        return
    log("building latencyfs ...")
    os.makedirs(os.path.dirname(FS), exist_ok=True)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "fuse3"],
                           check=True, capture_output=True,
                           text=True).stdout.split()
    subprocess.run(["g++", "-std=c++17", "-O2", "-Wall", "-o", FS,
                    *[source for source in FS_SOURCES
                      if source.endswith(".cc")], *flags, "-pthread"],
                   check=True)


def quiet(command):
    return subprocess.run(command, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


class Mirror:
    """SOURCE mounted read-only at MOUNT through latencyfs, DELAY_MS a
    request."""

    def __init__(self, source, delay_ms):
        self.source = source
        self.delay_ms = delay_ms
        self.process = None
        self.seq = 0

    def mount(self):
        # A mount left by a run that was killed: its file system is gone.
        quiet(["fusermount3", "-uz", MOUNT])
        os.makedirs(MOUNT, exist_ok=True)
        if os.path.exists(COUNTS):
            os.remove(COUNTS)
        self.process = subprocess.Popen(
            [FS, "--delay-us=%d" % round(self.delay_ms * 1000),
             "--counts=" + COUNTS, self.source, MOUNT, "-f"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while not os.path.ismount(MOUNT):
            if self.process.poll() is not None or time.monotonic() > deadline:
                log("latencyfs did not mount %s" % MOUNT)
                raise SystemExit(1)
            time.sleep(0.05)
        self.seq = 0

    def take_counts(self):
        """The requests since the last call, {kind: count} with "total"."""
        self.seq += 1
        os.kill(self.process.pid, signal.SIGUSR1)
        deadline = time.monotonic() + 15
        while True:
            try:
                with open(COUNTS) as source:
                    lines = source.read().split("\n")
            except FileNotFoundError:
                lines = []
            if lines and lines[0] == "seq %d" % self.seq:
                counts = {}
                for line in lines[1:]:
                    if line.count(" ") == 1:
                        kind, value = line.split(" ")
                        counts[kind] = int(value)
                return counts
            if time.monotonic() > deadline:
                log("latencyfs does not write its counts")
                raise SystemExit(1)
            time.sleep(0.005)

    def unmount(self):
        if self.process is None:
            return
        for _ in range(20):
            if quiet(["fusermount3", "-u", MOUNT]) == 0:
                break
            time.sleep(0.5)  # a program of the last run may still close
        else:
            # Something outside the benchmark holds the mount: detach it.
            log("%s is busy; detached (fusermount3 -uz)" % MOUNT)
            quiet(["fusermount3", "-uz", MOUNT])
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.terminate()
            self.process.wait()
        self.process = None


def commands(before):
    """(name, where, args): where is "wine" or "native"."""
    base = windows_path(MOUNT)
    old_exe, old_native = before_programs(before)
    result = [
        ("dirsweep", "wine", [EXE, base]),
        ("dirsweep /S /T", "wine", [EXE, base, "/S", "/T"]),
        ("dir /s /b", "wine", [CMD, "/c", "dir", "/s", "/b", "/a-d", base]),
        ("native", "native", [NATIVE, base]),
        ("native /S /T", "native", [NATIVE, base, "/S", "/T"]),
        ("find", "native", ["find", MOUNT, "-type", "f"]),
        ("find -printf", "native", ["find", MOUNT, "-type", "f", "-printf",
                                    FIND_FIELDS]),
        ("fdfind", "native", ["fdfind", "-u", "-t", "f", ".", MOUNT]),
        ("bfs", "native", ["bfs", MOUNT, "-type", "f"]),
    ]
    if before:
        result[2:2] = [
            ("dirsweep" + BEFORE, "wine", [old_exe, base]),
            ("dirsweep /S /T" + BEFORE, "wine", [old_exe, base, "/S", "/T"])]
        result += [
            ("native" + BEFORE, "native", [old_native, base]),
            ("native /S /T" + BEFORE, "native", [old_native, base, "/S",
                                                 "/T"])]
    # The native ones started through a forking shell as well.
    return result + [(name, "native", args) for name, args in both_ways(
        [(name, args) for name, where, args in result if where == "native"]
    ) if name.endswith(THROUGH_SHELL)]


def run_case(files, delays, rounds, cpu, before):
    """Times every command on the mirror of tree-FILES at each delay (ms);
    returns the case's results for report_lines and the JSON."""
    manifest = generate_tree(files)
    source = tree_path(files)
    build_fs()
    wine = Wine(cpu)
    native = Native(None)
    runs = commands(before)
    out_dir = os.path.join(CACHE, "out")
    os.makedirs(out_dir, exist_ok=True)
    results = {}
    wine.start()
    try:
        for delay in delays:
            log("latency case: %s mirrored, %g ms a request ..." %
                (tree_name(files), delay))
            mirror = Mirror(source, delay)
            mirror.mount()
            try:
                samples = {name: [] for name, _, _ in runs}
                for round_number in range(rounds):
                    shift = round_number % len(runs)
                    outputs = {}
                    for name, where, args in runs[shift:] + runs[:shift]:
                        out = os.path.join(out_dir, "latency-%s.txt" % (
                            "".join(c if c.isalnum() else "_" for c in name)))
                        mirror.take_counts()
                        runner = wine if where == "wine" else native
                        sample = runner.run(args, out, measure=True)
                        sample.requests = mirror.take_counts()
                        if sample.code != 0:
                            log("%s exited with %d" % (name, sample.code))
                            raise SystemExit(1)
                        samples[name].append(sample)
                        outputs[name] = out
                    # Every output of every round complete and right.
                    check_outputs(MOUNT, manifest, outputs, FIND_FIELDS)
                    log("  %g ms: round %d of %d done, outputs checked" %
                        (delay, round_number + 1, rounds))
                # The peak memory from one more run each, at the first
                # delay only: at 1 ms a run of every command takes minutes.
                for name, where, args in runs:
                    runner = wine if where == "wine" else native
                    if delay == delays[0]:
                        add_peak(runner, args, os.path.join(
                            out_dir, "latency-peak.txt"), samples[name])
                results[delay] = samples
            finally:
                mirror.unmount()
    finally:
        wine.stop()
    return {"tree": tree_name(files), "manifest": manifest, "cpu": cpu,
            "rounds": rounds, "results": results}


def paired_ratio(samples, left, right):
    """(median of the per-round ratios, their spread, ratio of the
    medians, the worst (largest) per-round ratio)."""
    a, b = samples[left], samples[right]
    paired = [x.seconds / y.seconds for x, y in zip(a, b)]
    return (median(paired), spread(paired),
            median([x.seconds for x in a]) / median([y.seconds for y in b]),
            max(paired))


def report_lines(case):
    manifest = case["manifest"]
    files = len(manifest["files"])
    below_hidden = sum(1 for _, _, shown in manifest["files"].values()
                       if not shown)
    out = ["Latency case: %s mirrored by latencyfs (every request waits, "
           "nothing cached), %d files (%d of them below %d hidden "
           "directories) in %d directories; rounds at each delay: %d; Wine's "
           "commands pinned to CPU %d, the native ones not pinned. req/file: "
           "requests the file system answered during the run, per file of "
           "the tree; by kind: the largest; peak memory from one more run "
           "at the first delay." % (
               case["tree"], files, below_hidden, manifest["hidden"],
               manifest["dirs"] + manifest["hidden"], case["rounds"],
               case["cpu"])]
    for delay, samples in case["results"].items():
        out.append("  %g ms a request:" % delay)
        out.append("    %-26s %8s %6s %8s %8s  %s" % (
            "", "wall s", "+-", "req/file", "peak MB", "by kind, per file"))
        for name, runs in samples.items():
            seconds = [s.seconds for s in runs]
            requests = [s.requests for s in runs]
            totals = [r.get("total", 0) for r in requests]
            typical = requests[totals.index(sorted(totals)[len(totals) // 2])]
            kinds = sorted(((kind, count) for kind, count in typical.items()
                            if kind != "total" and count),
                           key=lambda item: -item[1])[:4]
            peaks = [s.peak_kb for s in runs if s.peak_kb]
            out.append("    %-26s %8.3f %5.1f%% %8.2f %8s  %s" % (
                name, median(seconds), spread(seconds),
                median(totals) / files,
                "%.1f" % (max(peaks) / 1024) if peaks else "-",
                ", ".join("%s %.2f" % (kind, count / files)
                          for kind, count in kinds)))
        out.append("    ratios (per-round median, +-; of the medians):")
        for left, right in [(left + start, right + start)
                            for start in ("", THROUGH_SHELL)
                            for left, right in RATIOS]:
            if left in samples and right in samples:
                paired, paired_spread, of_medians, worst = paired_ratio(
                    samples, left, right)
                out.append("      %-42s %7.3f (%4.1f%%) %7.3f  worst %7.3f"
                           % (left + " / " + right, paired, paired_spread,
                              of_medians, worst))
    verdicts = []
    goal_delay = GOAL_DELAY if GOAL_DELAY in case["results"] else None
    if goal_delay is None:
        out.append("Latency goals: not read (they are read at %g ms a "
                   "request; --delays did not include it)." % GOAL_DELAY)
    else:
        out.append("Latency goals at %g ms a request (per-round ratio, its "
                   "spread; the ratio of the medians):" % goal_delay)
        samples = case["results"][goal_delay]
        for left, right, limit in [
                (left + start, right + start, limit)
                for start in ("", THROUGH_SHELL)
                for left, right, limit in GOALS
                if left + start in samples and right + start in samples]:
            paired, paired_spread, of_medians, _ = paired_ratio(
                samples, left, right)
            met = paired <= limit
            verdicts.append({"delay_ms": goal_delay, "left": left,
                             "right": right, "limit": limit,
                             "per_round": paired,
                             "spread_percent": paired_spread,
                             "of_medians": of_medians, "met": met})
            out.append("  %-32s at most %4.2f: %6.3f (+-%4.1f%%, medians "
                       "%6.3f)  %s" % (left + " / " + right, limit, paired,
                                       paired_spread, of_medians,
                                       "met" if met else "NOT MET"))
        for left, right, limit in [
                (left + start, right + start, limit)
                for start in ("", THROUGH_SHELL)
                for left, right, limit in WORST_ROUND_GOALS
                if left + start in samples and right + start in samples]:
            _, _, _, worst = paired_ratio(samples, left, right)
            met = worst <= limit
            verdicts.append({"delay_ms": goal_delay, "left": left,
                             "right": right, "limit": limit,
                             "worst_round": worst, "met": met})
            out.append("  %-32s at most %4.2f in every round: worst %6.3f  "
                       "%s" % (left + " / " + right, limit, worst,
                               "met" if met else "NOT MET"))
    out.append("")
    return out, verdicts


def samples_json(case):
    return {"tree": case["tree"], "rounds": case["rounds"],
            "delays_ms": {str(delay): {name: [vars(s) for s in runs]
                                       for name, runs in samples.items()}
                          for delay, samples in case["results"].items()}}


def run_deep_case(files, delay, rounds):
    """The node_modules-like tree of FILES files (shapes.py) mirrored at
    DELAY ms a request: the native program plain and with /S /T against
    fdfind and find -printf, ROUNDS rounds. Returns what deep_report_lines
    takes."""
    manifest = generate_shape("deep", files)
    build_fs()
    native = Native(None)
    base = windows_path(MOUNT)
    runs = both_ways([
        ("dirsweep", [NATIVE, base]),
        ("fdfind", ["fdfind", "-u", "-t", "f", ".", MOUNT]),
        ("dirsweep /S /T", [NATIVE, base, "/S", "/T"]),
        ("find -printf", ["find", MOUNT, "-type", "f", "-printf",
                          FIND_FIELDS]),
    ])
    out = os.path.join(CACHE, "out", "latency-deep.txt")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    mirror = Mirror(shape_path("deep", files), delay)
    mirror.mount()
    samples = {name: [] for name, _ in runs}
    try:
        log("latency case: the deep tree of %d files mirrored, %g ms a "
            "request ..." % (files, delay))
        check(native, MOUNT, manifest, runs)
        for round_number in range(rounds):
            shift = round_number % len(runs)
            for name, args in runs[shift:] + runs[:shift]:
                sample = native.run(args, out, measure=True)
                if sample.code != 0:
                    log("%s exited with %d" % (name, sample.code))
                    raise SystemExit(1)
                samples[name].append(sample)
            log("  deep tree, %g ms: round %d of %d done" % (
                delay, round_number + 1, rounds))
    finally:
        mirror.unmount()
    return {"files": files, "dirs": manifest["dirs"], "delay": delay,
            "samples": samples}


def deep_report_lines(case):
    samples = case["samples"]
    rounds = len(samples["dirsweep"])
    out = ["Latency case, node_modules-like tree: %d files in %d directories "
           "mirrored by latencyfs, %g ms a request, %d rounds, not pinned "
           "(wall seconds of each round):" % (
               case["files"], case["dirs"], case["delay"], rounds)]
    for name, runs in samples.items():
        out.append("    %-24s median %7.3f  rounds %s" % (
            name, median([s.seconds for s in runs]),
            " ".join("%.2f" % s.seconds for s in runs)))
    verdicts = []
    for left, right, limit, on_worst in [
            (left + start, right + start, limit, on_worst)
            for start in ("", THROUGH_SHELL)
            for left, right, limit, on_worst in DEEP_GOALS
            if left + start in samples]:
        paired, _, _, worst = paired_ratio(samples, left, right)
        ratios = [a.seconds / b.seconds
                  for a, b in zip(samples[left], samples[right])]
        judged = worst if on_worst else paired
        met = judged <= limit
        verdicts.append({"deep_tree": case["files"], "left": left,
                         "right": right, "limit": limit,
                         "per_round": paired, "worst_round": worst,
                         "least": min(ratios), "on_worst": on_worst,
                         "met": met})
        out.append("  %-30s at most %4.2f%s: median %6.3f (%5.3f - %5.3f), "
                   "worst round %6.3f  %s" % (
                       left + " / " + right, limit,
                       " in every round" if on_worst else "", paired,
                       min(ratios), worst, worst, "met" if met else
                       "NOT MET"))
    out.append("")
    return out, verdicts


def deep_samples_json(case):
    return {"files": case["files"], "delay_ms": case["delay"],
            "samples": {name: [vars(s) for s in runs]
                        for name, runs in case["samples"].items()}}
