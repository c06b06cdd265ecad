"""The program as people run it, beside its peers: on each shape of tree
(shapes.py), warm in the page cache, natively pinned to one CPU and
unpinned on all of them, beside the serial walk (DIRSWEEP_READERS=0),
the reference walker (walker.c, the least the plain listing does), bfs,
find and fdfind, each native program started directly and through a
forking `sh -c` (runners.THROUGH_SHELL); the Windows build on the node_modules-like tree
beside the serial walk and cmd's dir under Wine; and the peak memory of a
folder of nothing but empty subdirectories, with readers and without.

Every ratio is the median of the per-round ratios (rounds interleave the
commands, each round in another order), with their spread: the least and
the largest per-round ratio."""

import os

from common import CMD, EXE, NATIVE, WALKER, log
from report import median
from runners import (BEFORE, SERIAL, THROUGH_SHELL, Native, Wine, both_ways,
                     before_programs, measure, without_start)
from shapes import (SHAPE_TITLES, generate_shape, generate_subdirectories,
                    shape_label, shape_path)
from trees import windows_path

FIELDS = "%s %T+ %p\\n"

# (left, right, at most, pinning, least files): the goals read natively
# on every shape and size from LEAST FILES on, each for the programs
# started either way (runners.THROUGH_SHELL); where PINNING is "unpinned"
# only on the rows on all CPUs.
NATIVE_GOALS = (
    ("dirsweep", "dirsweep serial", 1.0, None, 0),
    ("dirsweep /S /T", "dirsweep /S /T serial", 1.05, None, 0),
    ("dirsweep serial", "reference", 1.15, None, 0),
    ("dirsweep serial", "bfs", 1.0, None, 0),
    ("dirsweep", "bfs", 0.8, "unpinned", 30000),
    ("dirsweep", "fdfind", 1.0, "unpinned", 30000),
    ("dirsweep /S /T", "bfs -printf", 1.0, "unpinned", 0),
)
NATIVE_RATIOS = (
    ("dirsweep", "dirsweep serial"), ("dirsweep", "bfs"),
    ("dirsweep", "find"), ("dirsweep", "fdfind"),
    ("dirsweep serial", "bfs"),
    ("dirsweep serial", "reference"), ("dirsweep", "reference"),
    ("dirsweep /S /T", "dirsweep /S /T serial"),
    ("dirsweep /S /T", "bfs -printf"),
    ("dirsweep", "dirsweep" + BEFORE),
    ("dirsweep serial", "dirsweep serial" + BEFORE),
    ("dirsweep" + BEFORE, "dirsweep serial" + BEFORE),
)
# The ratios of each program started through a shell to itself started
# directly.
START_RATIOS = ("dirsweep", "dirsweep serial", "dirsweep" + BEFORE,
                "dirsweep serial" + BEFORE, "reference", "bfs")
WINE_GOALS = (("dirsweep.exe", "dirsweep.exe serial", 1.05),)
WINE_RATIOS = (("dirsweep.exe", "dirsweep.exe serial"),
               ("dirsweep.exe", "dir /s /b"),
               ("dirsweep.exe serial", "dir /s /b"))
# Peak memory with readers at most the serial walk's and this much more.
SUBDIRECTORY_MEMORY_MB = 8


def native_commands(tree, before=None):
    """The native commands, each started directly and through a shell;
    with BEFORE (a build folder), also the native dirsweep built there,
    plain and serial, named "... (before)"."""
    base = windows_path(tree)
    _, old = before_programs(before)
    earlier = [] if not old else [
        ("dirsweep" + BEFORE, [old, base]),
        ("dirsweep serial" + BEFORE, [SERIAL, old, base])]
    return both_ways(earlier + [
        ("dirsweep", [NATIVE, base]),
        ("dirsweep serial", [SERIAL, NATIVE, base]),
        ("reference", [WALKER, tree, base]),
        ("bfs", ["bfs", tree, "-type", "f"]),
        ("find", ["find", tree, "-type", "f"]),
        ("fdfind", ["fdfind", "-u", "-t", "f", ".", tree]),
        ("dirsweep /S /T", [NATIVE, base, "/S", "/T"]),
        ("dirsweep /S /T serial", [SERIAL, NATIVE, base, "/S", "/T"]),
        ("bfs -printf", ["bfs", tree, "-type", "f", "-printf", FIELDS]),
    ])


def wine_commands(tree):
    base = windows_path(tree)
    return [("dirsweep.exe", [EXE, base]),
            ("dirsweep.exe serial", [SERIAL, EXE, base]),
            ("dir /s /b", [CMD, "/c", "dir", "/s", "/b", "/a-d", base])]


def check(runner, tree, manifest, commands):
    """Runs each command once (and so warms the cache); raises SystemExit
    where one does not list every file, or where the program's runs differ
    from one another."""
    out_dir = os.path.join(os.path.dirname(tree), "out")
    os.makedirs(out_dir, exist_ok=True)
    unix = {os.path.join(tree, path) for path in manifest["files"]}
    shown = {windows_path(tree) + "\\" + path.replace("/", "\\")
             for path in manifest["files"]}
    outputs = {}
    problems = []
    for name, args in commands:
        out = os.path.join(out_dir, "peers-check.txt")
        sample = runner.run(args, out)
        data = open(out, "rb").read()
        if sample.code != 0 and not name.startswith("dir"):
            problems.append("%s exited with %d" % (name, sample.code))
        kind = without_start(name)
        if name.startswith("dirsweep") or kind == "reference":
            outputs[name] = data
            lines = data.decode("latin-1").split("\r\n")[:-1]
            if "/S /T" not in name and set(lines) != shown:
                problems.append("%s: %d lines, %d files" % (
                    name, len(lines), len(shown)))
            elif len(lines) != len(shown):
                problems.append("%s: %d lines, %d files" % (
                    name, len(lines), len(shown)))
        elif name == "dir /s /b":
            if set(data.decode("latin-1").split("\r\n")[:-1]) != shown:
                problems.append("dir /s /b does not list every file")
        else:
            lines = data.decode("latin-1").split("\n")[:-1]
            if kind.endswith("-printf"):
                lines = [line.split(" ", 2)[-1] for line in lines]
            if len(lines) != len(unix) or set(lines) != unix:
                problems.append("%s: %d lines, %d files" % (
                    name, len(lines), len(unix)))
    for name, data in outputs.items():
        # The reference walker writes the plain listing's bytes.
        twin = ("dirsweep.exe" if name.startswith("dirsweep.exe")
                else "dirsweep") + (" /S /T" if "/S /T" in name else "")
        if twin in outputs and data != outputs[twin]:
            problems.append("%s writes other bytes than %s" % (name, twin))
    if problems:
        for problem in problems:
            log("CHECK FAILED:", problem)
        raise SystemExit(1)


def run_shapes(shapes, sizes_of, rounds, cpu, wine_sizes, pinnings,
               subdirectories, before=None):
    """Times every shape at its sizes (SIZES_OF(shape)), natively with each
    of PINNINGS ("pinned", "unpinned"), with BEFORE's build beside this
    one's, and the deep tree under Wine at WINE_SIZES; measures the folder
    of SUBDIRECTORIES (0: none). Returns what report_lines takes."""
    results = {"native": {}, "wine": {}, "memory": None, "rounds": rounds,
               "cpu": cpu}
    for shape in shapes:
        for files in sizes_of(shape):
            manifest = generate_shape(shape, files)
            tree = shape_path(shape, files)
            label = shape_label(shape, files)
            for pinning in pinnings:
                runner = Native(cpu if pinning == "pinned" else None)
                commands = native_commands(tree, before)
                check(runner, tree, manifest, commands)
                log("%s, %s: outputs checked" % (label, pinning))
                results["native"][(label, pinning)] = (manifest, measure(
                    runner, "native %s, %s" % (pinning, label), commands,
                    rounds))
    for files in wine_sizes:
        manifest = generate_shape("deep", files)
        tree = shape_path("deep", files)
        label = shape_label("deep", files)
        for pinning in pinnings:
            wine = Wine(cpu if pinning == "pinned" else None)
            wine.start()
            try:
                commands = wine_commands(tree)
                check(wine, tree, manifest, commands)
                results["wine"][(label, pinning)] = (manifest, measure(
                    wine, "Wine %s, %s" % (pinning, label), commands, rounds))
            finally:
                wine.stop()
    if subdirectories:
        results["memory"] = subdirectory_memory(subdirectories, cpu)
    return results


def subdirectory_memory(count, cpu):
    """Peak memory (KiB) of the program on a folder of COUNT empty
    subdirectories, with readers and serially, both builds."""
    folder = generate_subdirectories(count)
    base = windows_path(folder)
    out = os.path.join(os.path.dirname(folder), "out", "memory.txt")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    peaks = {}
    native = Native(None)
    for name, args in (("native", [NATIVE, base]),
                       ("native serial", [SERIAL, NATIVE, base])):
        peaks[name] = [native.peak(args, out) for _ in range(3)]
    # Under Wine a run on 300,000 subdirectories takes minutes: one each.
    wine = Wine(None)
    wine.start()
    try:
        for name, args in (("Wine", [EXE, base]),
                           ("Wine serial", [SERIAL, EXE, base])):
            peaks[name] = [wine.peak(args, out)]
    finally:
        wine.stop()
    log("peak memory on %d subdirectories measured" % count)
    return count, peaks


def per_round(samples, left, right):
    """(median, least, largest) of the per-round ratios left / right."""
    ratios = [a.seconds / b.seconds for a, b in zip(samples[left],
                                                    samples[right])]
    return median(ratios), min(ratios), max(ratios)


def _table(out, samples):
    out.append("    %-32s %8s %8s %8s %8s" % ("", "wall s", "min s",
                                             "CPU s", "peak MB"))
    for name, runs in samples.items():
        out.append("    %-32s %8.3f %8.3f %8.3f %8.1f" % (
            name, median([s.seconds for s in runs]),
            min(s.seconds for s in runs), median([s.cpu for s in runs]),
            max(s.peak_kb or 0 for s in runs) / 1024))


def _ratio_lines(out, samples, ratios):
    out.append("    ratios, per-round median (least - largest):")
    for start in ("", THROUGH_SHELL):
        for left, right in ratios:
            left, right = left + start, right + start
            if left in samples and right in samples:
                mid, low, high = per_round(samples, left, right)
                out.append("      %-48s %6.3f (%5.3f - %5.3f)" % (
                    left + " / " + right, mid, low, high))
    for name in START_RATIOS:
        if name in samples and name + THROUGH_SHELL in samples:
            mid, low, high = per_round(samples, name + THROUGH_SHELL, name)
            out.append("      %-48s %6.3f (%5.3f - %5.3f)" % (
                name + THROUGH_SHELL + " / direct", mid, low, high))


def _verdict(out, verdicts, where, left, right, limit, ratio):
    mid, low, high = ratio
    if mid <= limit:
        state = "met"
    elif low <= limit:
        state = "met in the noise (inside the spread)"
    else:
        state = "NOT MET"
    verdicts.append({"where": where, "left": left, "right": right,
                     "limit": limit, "per_round": mid, "least": low,
                     "largest": high, "state": state})
    out.append("  %-34s %-56s at most %4.2f: %6.3f (%5.3f - %5.3f)  %s" % (
        where, left + " / " + right, limit, mid, low, high, state))


def report_lines(results, cpus):
    out = ["Shapes of tree as people list them (warm cache, output into a "
           "file; %d rounds, each command once a round in rotating order; "
           "pinned: to CPU %d, unpinned: any of %d CPUs; dirsweep is the "
           "native build unless named .exe):" % (
               results["rounds"], results["cpu"], cpus)]
    verdicts = []
    goal_lines = []
    for key, (manifest, samples) in results["native"].items():
        label, pinning = key
        shape = label.split("-")[0]
        out.append("  %s, %d files in %d directories, native, %s:" % (
            SHAPE_TITLES[shape], len(manifest["files"]), manifest["dirs"],
            pinning))
        _table(out, samples)
        _ratio_lines(out, samples, NATIVE_RATIOS)
        for left, right, limit, only, least in NATIVE_GOALS:
            if (only and only != pinning) or len(manifest["files"]) < least:
                continue
            for start in ("", THROUGH_SHELL):
                if left + start not in samples:
                    continue
                _verdict(goal_lines, verdicts, "native %s %s" % (
                    label, pinning), left + start, right + start, limit,
                    per_round(samples, left + start, right + start))
    for key, (manifest, samples) in results["wine"].items():
        label, pinning = key
        out.append("  %s, %d files in %d directories, Wine, %s:" % (
            SHAPE_TITLES["deep"], len(manifest["files"]), manifest["dirs"],
            pinning))
        _table(out, samples)
        _ratio_lines(out, samples, WINE_RATIOS)
        for left, right, limit in WINE_GOALS:
            _verdict(goal_lines, verdicts, "Wine %s %s" % (label, pinning),
                     left, right, limit, per_round(samples, left, right))
    if results["memory"]:
        count, peaks = results["memory"]
        out.append("  Peak memory on a folder of %d empty subdirectories "
                   "(MB; natively the largest of 3 runs, under Wine of 1):"
                   % count)
        for name, values in peaks.items():
            out.append("    %-16s %8.1f" % (name, max(values) / 1024))
        for build in ("native", "Wine"):
            extra = (max(peaks[build]) - max(peaks[build + " serial"])) / 1024
            met = extra <= SUBDIRECTORY_MEMORY_MB
            verdicts.append({"where": "%s, %d subdirectories" % (build, count),
                             "extra_mb": extra, "limit_mb":
                             SUBDIRECTORY_MEMORY_MB,
                             "state": "met" if met else "NOT MET"})
            goal_lines.append("  %-34s with readers at most serial + %d MB: "
                              "%+.1f MB  %s" % (
                                  "%s, %d subdirectories" % (build, count),
                                  SUBDIRECTORY_MEMORY_MB, extra,
                                  "met" if met else "NOT MET"))
    out.append("")
    out.append("Goals on the shapes (per-round ratio, median (least - "
               "largest); inside the spread counts as met in the noise):")
    out += goal_lines
    out.append("")
    return out, verdicts


def samples_json(results):
    def block(runs):
        return {"%s %s" % key: {name: [vars(s) for s in samples]
                                for name, samples in value[1].items()}
                for key, value in runs.items()}
    return {"native": block(results["native"]),
            "wine": block(results["wine"]),
            "subdirectory_peaks_kb": results["memory"]}
