#!/usr/bin/env python3
"""Times dirsweep.exe under Wine against Wine's own `cmd /c dir`, and the
native build against its serial walk, bfs, find and fdfind, on local trees
of the shapes people list and on a mirror that waits in every request as a
file server does.

    python3 bench/bench.py                 # the whole run: hours (below)
    python3 bench/bench.py --quick         # the shapes at 30,000 files, 5
                                           # rounds, natively: minutes
    python3 bench/bench.py --shapes-only --shapes deep --shape-sizes 300000 \
        --largest-source 0 --wine-shape-sizes 0 --subdirectories 0 \
        --shape-rounds 9 --pinning unpinned   # one row, as a user runs it
    python3 bench/bench.py --sizes 30000 --flat 0 --rounds 15
    python3 bench/bench.py --analyze       # also the probe's variants
    python3 bench/bench.py --count-calls   # also system calls (strace -c)
    python3 bench/bench.py --latency-only  # only the latency case
    python3 bench/bench.py --before DIR    # an earlier build beside this one

The shapes of tree people list (shapes.py, timed by peers.py), first in
the whole run: a source tree (about 16 files a directory, up to 11
levels), photo folders (a few folders of 5,000 to 20,000 files) and a
node_modules-like tree (3.7 files a directory, up to 28 levels), each at
30,000 and 300,000 files (--shape-sizes) and the source tree also at
1,000,000 (--largest-source). On each, natively, pinned to one CPU and
unpinned on all (--pinning): dirsweep, DIRSWEEP_READERS=0, the reference
walker (bench/walker.c: each directory opened from its parent's
descriptor, getdents64 into 32 KiB, sorted as dirsweep sorts, the plain
listing's bytes in 64 KiB pieces; checked to write them), bfs -type f,
find -type f, fdfind -u -t f, and dirsweep /S /T beside its serial walk and
bfs -printf '%s %T+ %p\n'; each of them started twice a round, by the
benchmark itself and as a script starts it, through a forking
`sh -c 'PROGRAM ARGS; :'` (rows named "... (sh -c)"), the benchmark having
closed every descriptor above 2 it was started with, so that every program
starts with a descriptor table of 64 places, as a shell's child does; under Wine, on the node_modules-like tree at
30,000 files (--wine-shape-sizes), dirsweep.exe beside its serial walk and
cmd /c dir /s /b /a-d. Every ratio is the median of the per-round ratios
over --shape-rounds rounds (default 9; the goals need at least 9), with
their spread, the least and the largest; a ratio over its goal whose least
round is within it is reported as met in the noise. Then the peak memory
on a folder of 300,000 empty subdirectories (--subdirectories), with
readers and without, both builds: with readers at most the serial walk's
+ 8 MB. The whole run takes a few hours (the million-file tree is generated
once, in a few minutes, into bench/cache/); --quick or the flags above
choose a part.

The modules, one job each: trees.py makes the trees, runners.py builds and
runs the programs, checks.py checks their output, report.py writes the
report, latency.py is the latency case (with latencyfs.cc, its FUSE file
system), common.py holds the paths they share; this file is the command
line.

What it does:

1. Builds dirsweep.exe and the native dirsweep (scripts/build.sh, into
   build/bench unless DIRSWEEP_BUILD says otherwise), bench/probe.cc, a
   bare walk that makes only the search calls dirsweep's walk is built on
   (FindFirstFileExW on \\\\?\\ paths, two searches per directory) and writes
   the same bytes, and bench/walker.c, its native counterpart, the
   reference walker.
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
   memory (the maximum resident set size that wait4 reports); then the
   goals below, each met or not. Every sample goes into
   bench/cache/results-*.json, the report into results-*.txt and, the
   same text, bench/cache/results-latest.txt.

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

The latency case (latency.py): tree-5000 (--latency-files) mirrored
read-only by latencyfs, which waits --delays milliseconds (0, 0.2 and 1)
in every request and lets the kernel cache nothing; on that mount
dirsweep.exe (plain and /S /T) and cmd /c dir /s /b /a-d under Wine, the
native dirsweep (plain and /S /T), find -type f, find -printf
'%s %T+ %p\n', fdfind -u -t f and bfs -type f, --latency-rounds rounds at
each delay (1; at 1 ms a round takes about 3 minutes), each output checked
complete, each run's requests counted by kind. At 1 ms:
  dirsweep DIR            at most 0.50 x  cmd /c dir /s /b /a-d DIR
  native dirsweep DIR     at most 0.50 x  fdfind -u -t f
  native dirsweep DIR /S /T  at most 0.50 x  find -printf '%s %T+ %p\n'
                             and at most 0.30 x in every round
The latency case also mirrors the node_modules-like tree of 3,000 files
(--latency-deep-files) at 1 ms a request, --latency-deep-rounds rounds
(default 9), each round's seconds shown:
  native dirsweep DIR     at most 1.0 x   fdfind -u -t f
  native dirsweep DIR /S /T  at most 0.30 x  find -printf '%s %T+ %p\n'
                                              in every round
It needs /dev/fuse (and root); without it the case is skipped with a line
saying so.

--before DIR: the dirsweep.exe and native dirsweep that scripts/build.sh
built with DIRSWEEP_BUILD=DIR are timed beside this build's everywhere, as
"dirsweep (before)" and so on, checked to write the same bytes.

Environment: DIRSWEEP_BUILD (build folder), DIRSWEEP_WINEPREFIX (Wine
prefix; default bench/cache/wineprefix-win64; it must be a 64-bit one),
BENCH_CPU (the CPU to pin to; default the idlest of the highest-numbered
ones).
"""

import argparse
import json
import os
import sys
import time

import latency
from checks import check_outputs
from common import CACHE, CMD, EXE, PROBE, PROBE_USER32, ROOT, log
from report import report
from runners import (Native, Wine, build, check_runs,
                     close_inherited_descriptors, count_calls,
                     default_rounds, ensure_tools, measure, native_commands,
                     native_cpus_commands, pick_cpu, pick_many_cpus,
                     wine_commands)
from peers import report_lines as shape_report_lines
from peers import run_shapes
from peers import samples_json as shape_samples_json
from shapes import SHAPE_NAMES
from trees import generate_tree, nearest, tree_name, tree_path, windows_path

GOAL_FILES = 30000
# Trees larger than this are timed without cmd's dir (it takes 12 to 16 s
# a run on 300,000 files and shows nothing the goals need).
DIR_LIMIT = 100000


def parse_options():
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
    parser.add_argument("--before", metavar="DIR",
                        help="also time the dirsweep.exe and the native "
                             "dirsweep of an earlier build in DIR (its "
                             "win32/ and native/, as scripts/build.sh makes "
                             "them with DIRSWEEP_BUILD=DIR), named "
                             "\"... (before)\", beside this build's")
    parser.add_argument("--latency-files", type=int, default=5000,
                        help="listed files of the tree the latency case "
                             "mirrors (0: no latency case)")
    parser.add_argument("--delays", default="0,0.2,1",
                        help="milliseconds latencyfs waits in each request, "
                             "comma-separated; the goals are read at 1")
    parser.add_argument("--latency-rounds", type=int, default=1,
                        help="rounds at each delay (at 1 ms one round "
                             "takes about 3 minutes)")
    parser.add_argument("--latency-only", action="store_true",
                        help="only the latency case, not the local trees")
    parser.add_argument("--latency-deep-files", type=int, default=3000,
                        help="files of the node_modules-like tree the "
                             "latency case mirrors at 1 ms (0: none)")
    parser.add_argument("--latency-deep-rounds", type=int, default=9,
                        help="rounds on the mirrored deep tree")
    parser.add_argument("--shapes", default="source,photo,deep",
                        help="shapes of tree timed beside the peers, "
                             "comma-separated: source, photo, deep (none: "
                             "no shapes)")
    parser.add_argument("--shape-sizes", default="30000,300000",
                        help="files of each shape, comma-separated")
    parser.add_argument("--largest-source", type=int, default=1000000,
                        help="one more size of the source tree (0: none)")
    parser.add_argument("--shape-rounds", type=int, default=9,
                        help="rounds on each shape and size")
    parser.add_argument("--pinning", default="both",
                        choices=("both", "pinned", "unpinned"),
                        help="the shapes' rows pinned to one CPU, on all "
                             "CPUs, or both")
    parser.add_argument("--wine-shape-sizes", default="30000",
                        help="sizes of the node_modules-like tree timed "
                             "under Wine (0: none)")
    parser.add_argument("--subdirectories", type=int, default=300000,
                        help="empty subdirectories of the folder whose peak "
                             "memory is measured (0: none)")
    parser.add_argument("--shapes-only", action="store_true",
                        help="only the shapes (and the memory of the "
                             "subdirectories), not the other local trees "
                             "nor the latency case")
    parser.add_argument("--quick", action="store_true",
                        help="the shapes at 30,000 files, 5 rounds, "
                             "natively on all CPUs, nothing else")
    options = parser.parse_args()
    if options.quick:
        options.shapes_only = True
        options.shape_sizes = "30000"
        options.largest_source = 0
        options.wine_shape_sizes = "0"
        options.subdirectories = 0
        options.pinning = "unpinned"
        if options.shape_rounds == 9:
            options.shape_rounds = 5
    return options


def sizes_list(text):
    return [int(size) for size in text.split(",") if int(size)]


def shapes_case(options, cpu):
    """The shapes of tree beside the peers (peers.py); None when none are
    asked for."""
    shapes = [shape for shape in options.shapes.split(",")
              if shape and shape != "none"]
    if not shapes and not options.subdirectories:
        return None
    for shape in shapes:
        if shape not in SHAPE_NAMES:
            log("unknown shape %r (source, photo, deep)" % shape)
            raise SystemExit(2)
    sizes = sizes_list(options.shape_sizes)

    def sizes_of(shape):
        extra = [options.largest_source] if (
            shape == "source" and options.largest_source) else []
        return sorted(set(sizes + extra))

    pinnings = (["pinned", "unpinned"] if options.pinning == "both"
                else [options.pinning])
    wine_sizes = (sizes_list(options.wine_shape_sizes)
                  if "deep" in shapes else [])
    return run_shapes(shapes, sizes_of, options.shape_rounds, cpu,
                      wine_sizes, pinnings, options.subdirectories,
                      options.before)


def local_trees(options, cpu):
    """The local trees, warm in the page cache: under Wine and natively.
    Returns what report() takes."""
    sizes = sorted(int(size) for size in options.sizes.split(","))
    trees = [(tree_name(files), files, False) for files in sizes]
    if options.flat:
        trees.append((tree_name(options.flat, True), options.flat, True))
    manifests = {label: generate_tree(files, flat)
                 for label, files, flat in trees}
    goal_label = tree_name(nearest(sizes, GOAL_FILES))
    flat_label = tree_name(options.flat, True) if options.flat else None
    empty = os.path.join(CACHE, "tree-empty")
    os.makedirs(empty, exist_ok=True)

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
                options.analyze and label in (goal_label, flat_label),
                options.before)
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
            runs_list = native_commands(tree, options.before)
            check_runs(native, label, runs_list, outputs[label])
            check_outputs(tree, manifests[label], outputs[label])
            log("%s: native outputs checked" % label)
            rounds = options.rounds or default_rounds(
                files, True, label in (goal_label, flat_label))
            native_results[label] = measure(native, "native, " + label,
                                            runs_list, rounds)
            many = pick_many_cpus(cpu)
            if many and not flat:
                runs_list = native_cpus_commands(tree)
                spread = Native(many)
                check_runs(spread, label, runs_list, outputs[label])
                check_outputs(tree, manifests[label], outputs[label])
                native_results[label].update(measure(
                    spread, "native on CPUs %s, %s" % (many, label),
                    runs_list, rounds))
    return (startup, wine_results, native_results, manifests, goal_label,
            flat_label, calls)


def main():
    inherited = close_inherited_descriptors()
    if inherited > 2:
        log("closed the descriptors 3 to %d this run was started with: "
            "every program it times starts with a descriptor table of 64 "
            "places, as from a shell whose highest descriptor is 2" %
            inherited)
    options = parse_options()
    load = "%.1f" % os.getloadavg()[0]
    started = time.monotonic()

    if options.shapes_only:
        options.latency_files = 0
        options.latency_deep_files = 0
    skip_latency = None
    if options.latency_files or options.latency_deep_files:
        skip_latency = latency.missing_reason()
        if skip_latency:
            log("latency case skipped: %s" % skip_latency)
    with_latency = bool(options.latency_files or options.latency_deep_files
                        ) and not skip_latency
    ensure_tools(options.count_calls, with_latency, peers=True)
    build(options.skip_build)
    os.makedirs(CACHE, exist_ok=True)

    cpu = pick_cpu()
    log("pinning the Wine server and every timed command to CPU %d" % cpu)
    lines, verdicts = [], []
    startup, wine_results, native_results, calls = {}, {}, {}, None
    shapes = None
    if not options.latency_only:
        shapes = shapes_case(options, cpu)
        if shapes:
            more_lines, more_verdicts = shape_report_lines(
                shapes, len(os.sched_getaffinity(0)))
            lines += more_lines
            verdicts += more_verdicts
    if not options.latency_only and not options.shapes_only:
        (startup, wine_results, native_results, manifests, goal_label,
         flat_label, calls) = local_trees(options, cpu)
        more_lines, more_verdicts = report(
            cpu, load, startup, wine_results, native_results, manifests,
            goal_label, flat_label, calls)
        lines = more_lines + lines
        verdicts += more_verdicts
    case = deep = None
    if with_latency and options.latency_deep_files:
        deep = latency.run_deep_case(options.latency_deep_files,
                                     latency.GOAL_DELAY,
                                     options.latency_deep_rounds)
        more_lines, more_verdicts = latency.deep_report_lines(deep)
        lines += more_lines
        verdicts += more_verdicts
    if with_latency and options.latency_files:
        delays = [float(delay) for delay in options.delays.split(",")]
        case = latency.run_case(options.latency_files, delays,
                                options.latency_rounds, cpu, options.before)
        more_lines, more_verdicts = latency.report_lines(case)
        lines += more_lines
        verdicts += more_verdicts
    elif options.latency_files:
        lines += ["Latency case skipped: %s." % skip_latency, ""]
    if not lines or not lines[0].startswith("dirsweep benchmark"):
        lines[:0] = ["dirsweep benchmark: Linux %s, %d CPUs, load average %s "
                     "at the start; %s" % (
                         os.uname().release, os.cpu_count(), load,
                         time.strftime("%Y-%m-%d %H:%M")), ""]
    lines.append("Whole run: %.0f s." % (time.monotonic() - started))
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    stem = os.path.join(CACHE, "results-%s" % time.strftime("%Y%m%d-%H%M%S"))
    # The report as the lead pastes it: this run's, and the latest one's
    # under a name that does not change.
    for path in (stem + ".txt", os.path.join(CACHE, "results-latest.txt")):
        with open(path, "w") as out:
            out.write(text)

    def samples_of(runs):
        return {label: {name: [vars(s) for s in samples]
                        for name, samples in results.items()}
                for label, results in runs.items()}

    with open(stem + ".json", "w") as out:  # every sample, for a second look
        json.dump({"cpu": cpu, "load_at_start": load,
                   "start-up": {name: [vars(s) for s in samples]
                                for name, samples in startup.items()},
                   "runs": samples_of(wine_results),
                   "native": samples_of(native_results),
                   "latency": case and latency.samples_json(case),
                   "latency_deep": deep and latency.deep_samples_json(deep),
                   "shapes": shapes and shape_samples_json(shapes),
                   "goals": verdicts,
                   "calls": calls and {name: counts
                                       for name, counts in calls[1]}},
                  out, indent=1)
    log("written to %s.txt and .json" % os.path.relpath(stem, ROOT))


if __name__ == "__main__":
    main()
