#!/usr/bin/env python3
"""Times dirsweep.exe under Wine against Wine's own `cmd /c dir`, and the
native build against `find`, on local trees and on a mirror that waits in
every request as a file server does.

    python3 bench/bench.py                 # the whole run, about 17 minutes
    python3 bench/bench.py --sizes 30000 --flat 0 --rounds 15
    python3 bench/bench.py --analyze       # also the probe's variants
    python3 bench/bench.py --count-calls   # also system calls (strace -c)
    python3 bench/bench.py --latency-only  # only the latency case
    python3 bench/bench.py --before DIR    # an earlier build beside this one

The modules, one job each: trees.py makes the trees, runners.py builds and
runs the programs, checks.py checks their output, report.py writes the
report, latency.py is the latency case (with latencyfs.cc, its FUSE file
system), common.py holds the paths they share; this file is the command
line.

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
   memory (the maximum resident set size that wait4 reports); then the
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
from runners import (Native, Wine, build, check_runs, count_calls,
                     default_rounds, ensure_tools, measure, native_commands,
                     native_cpus_commands, pick_cpu, pick_many_cpus,
                     wine_commands)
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
    return parser.parse_args()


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
    options = parse_options()
    load = "%.1f" % os.getloadavg()[0]
    started = time.monotonic()

    skip_latency = None
    if options.latency_files:
        skip_latency = latency.missing_reason()
        if skip_latency:
            log("latency case skipped: %s" % skip_latency)
    with_latency = bool(options.latency_files) and not skip_latency
    ensure_tools(options.count_calls, with_latency)
    build(options.skip_build)
    os.makedirs(CACHE, exist_ok=True)

    cpu = pick_cpu()
    log("pinning the Wine server and every timed command to CPU %d" % cpu)
    lines, verdicts = [], []
    startup, wine_results, native_results, calls = {}, {}, {}, None
    if not options.latency_only:
        (startup, wine_results, native_results, manifests, goal_label,
         flat_label, calls) = local_trees(options, cpu)
        lines, verdicts = report(cpu, load, startup, wine_results,
                                 native_results, manifests, goal_label,
                                 flat_label, calls)
    case = None
    if with_latency:
        delays = [float(delay) for delay in options.delays.split(",")]
        case = latency.run_case(options.latency_files, delays,
                                options.latency_rounds, cpu, options.before)
        more_lines, more_verdicts = latency.report_lines(case)
        lines += more_lines
        verdicts += more_verdicts
    elif options.latency_files:
        lines += ["Latency case skipped: %s." % skip_latency, ""]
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
        json.dump({"cpu": cpu, "load_at_start": load,
                   "start-up": {name: [vars(s) for s in samples]
                                for name, samples in startup.items()},
                   "runs": samples_of(wine_results),
                   "native": samples_of(native_results),
                   "latency": case and latency.samples_json(case),
                   "goals": verdicts,
                   "calls": calls and {name: counts
                                       for name, counts in calls[1]}},
                  out, indent=1)
    log("written to %s.txt and .json" % os.path.relpath(stem, ROOT))


if __name__ == "__main__":
    main()
