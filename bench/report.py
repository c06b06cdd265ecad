"""The report: medians, spreads, ratios, per-file figures, peak memory and
the goals, each met or not."""

import os
import re
import platform as host
import statistics
import subprocess
import time

MEMORY_GROWTH_LIMIT = 5.0  # per cent, from the smallest size to the largest


def median(values):
    return statistics.median(values)


def spread(values):
    """Half the range around the median, in per cent of the median."""
    m = median(values)
    return 100.0 * (max(values) - min(values)) / 2 / m if m else 0.0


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
    # Reading a directory once: against the walk that searched each twice.
    ("goal", "dirsweep", "dirsweep (before)", 0.65),
    # Reader threads where they cannot overlap (one CPU, Wine's reads
    # taking turns) cost next to nothing...
    ("goal", "dirsweep", "dirsweep serial", 1.05),
    ("goal", "dirsweep /S /T", "dirsweep /S /T serial", 1.05),
    ("flat", "dirsweep", "dirsweep serial", 1.05),
    ("goal", "native", "native serial", 1.05),
    ("goal", "native /S /T", "native /S /T serial", 1.05),
    # ...and on several CPUs overlap the status queries of /S /T.
    ("goal", "native /S /T, 4 CPUs", "native /S /T serial, 4 CPUs", 0.5),
    ("largest", "native /S /T, 4 CPUs", "native /S /T serial, 4 CPUs", 0.5),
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
    # This build against an earlier one (--before).
    ("dirsweep", "dirsweep (before)"),
    ("dirsweep /S /T", "dirsweep /S /T (before)"),
    ("native", "native (before)"),
    ("native /S /T", "native /S /T (before)"),
    # Reader threads against the serial walk.
    ("dirsweep", "dirsweep serial"),
    ("dirsweep /S /T", "dirsweep /S /T serial"),
    ("native", "native serial"),
    ("native /S /T", "native /S /T serial"),
    ("native /S /T, 4 CPUs", "native /S /T serial, 4 CPUs"),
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
    if name.startswith("dir /"):  # not "dirsweep"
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


def report(cpu, load, startup, wine_results, native_results, manifests, goal_label,
           flat_label, calls):
    out = []
    wine_version = subprocess.run(["wine", "--version"], capture_output=True,
                                  text=True).stdout.strip()
    out.append("dirsweep benchmark: %s (64-bit prefix, dirsweep.exe 32-bit), "
               "Linux %s, %d CPUs, load average %s at the start; server and "
               "commands pinned to CPU %d; %s" % (
                   wine_version, host.release(), os.cpu_count(),
                   load, cpu, time.strftime("%Y-%m-%d %H:%M")))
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
    trees = sorted((label for label in native_results
                    if label.startswith("tree-") and "flat" not in label),
                   key=lambda label: int(re.sub(r"\D", "", label) or 0))
    largest_label = trees[-1] if trees and trees[-1] != goal_label else None
    for kind, left, right, limit in GOALS:
        label = {"goal": goal_label, "flat": flat_label,
                 "largest": largest_label}[kind]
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
