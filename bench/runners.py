"""Building and running the timed programs: under Wine, in a server of the
benchmark's own prefix, or natively, each pinned to one CPU; one Sample
per timed run."""

import os
import re
import shlex
import shutil
import subprocess
import time

from common import (CACHE, CMD, EXE, FIND_FIELDS, HERE, NATIVE, PREFIX,
                    PROBE, PROBE_USER32, ROOT, BUILD, WALKER, log)
from trees import windows_path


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

# A timed command may begin with NAME=value words: the environment it runs
# in beyond the runner's own.
SERIAL = "DIRSWEEP_READERS=0"  # the walk that reads every directory itself


def environment_of(args):
    """ARGS split into the `env NAME=value ...` that runs them and the
    command itself."""
    args = list(args)
    assignments = []
    while args and re.match(r"[A-Z_]+=", args[0]):
        assignments.append(args.pop(0))
    return (["env", *assignments] if assignments else []), args


# Every native program is timed started two ways: by the benchmark itself,
# and as a script starts it, through a shell that forks it (dash: the
# `; :` after it keeps the shell from exec'ing its last command). The
# second's rows are named with this after the first's.
THROUGH_SHELL = " (sh -c)"


def through_shell(args):
    """ARGS (NAME=value words first, as a timed command may begin) as the
    command `sh -c 'NAME=value prog args; :'`."""
    assignments, args = environment_of(args)
    script = " ".join(assignments[1:] + [shlex.quote(arg) for arg in args])
    return ["sh", "-c", script + "; :"]


def both_ways(commands):
    """COMMANDS ([(name, args)]), then each of them started through a
    forking shell, named with THROUGH_SHELL."""
    return list(commands) + [(name + THROUGH_SHELL, through_shell(args))
                             for name, args in commands]


def without_start(name):
    """NAME without THROUGH_SHELL."""
    return name[:-len(THROUGH_SHELL)] if name.endswith(THROUGH_SHELL) \
        else name


def close_inherited_descriptors():
    """Closes every descriptor above 2 that the benchmark was started with;
    returns the highest there was. A child's descriptor table starts as
    large as its parent's highest open descriptor needs (64 places at the
    least): with an inherited high one, every program timed would start
    with a table that a program started by a script (a shell whose highest
    descriptor is 2) does not have. Closed, each starts with 64 places,
    whichever way it is started."""
    highest = max(int(fd) for fd in os.listdir("/proc/self/fd"))
    if highest > 2:
        os.closerange(3, highest + 1)
    return highest


def timed_run(command, env, out_path, measure, server_cpu=None):
    """Runs COMMAND, output into OUT_PATH; returns a Sample, with the CPU
    time that wait4 gives for it when MEASURE. It is started and waited
    for by this process itself: under a process in between (/usr/bin/time,
    a shell) dirsweep with 32 readers took 25 ms longer on the latency
    mirror, though not when started from a shell. The peak memory comes
    from a run of its own (peak_kb)."""
    with open(out_path, "wb") as out:
        server_before = server_cpu() if server_cpu else 0
        started = time.perf_counter()
        process = subprocess.Popen(command, env=env,
                                   stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - started
        process.returncode = os.waitstatus_to_exitcode(status)
        server = server_cpu() - server_before if server_cpu else None
    sample = Sample(seconds, None, None, server, process.returncode)
    if measure:
        sample.client_cpu = usage.ru_utime + usage.ru_stime
    return sample


def peak_kb(command, env, out_path):
    """The peak memory (maximum resident set size, KiB) of one run of
    COMMAND, from /usr/bin/time -v. wait4 here would count this process's
    own: a program started from Python inherits its peak at exec."""
    stats = os.path.join(CACHE, "time-v.txt")
    with open(out_path, "wb") as out:
        subprocess.run(["/usr/bin/time", "-v", "-o", stats] + command,
                       env=env, stdin=subprocess.DEVNULL, stdout=out,
                       stderr=subprocess.DEVNULL)
    with open(stats) as source:
        for line in source:
            key, _, value = line.strip().rpartition(": ")
            if key == "Maximum resident set size (kbytes)":
                return int(value)
    return None


def add_peak(runner, args, out_path, samples):
    """Gives SAMPLES, the timed runs of ARGS, the peak memory of one more
    run."""
    peak = runner.peak(args, out_path)
    for sample in samples:
        sample.peak_kb = peak


def clean_environment():
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("LC_") or name == "LANG":
            del env[name]
    env.update(LC_ALL="C", TZ="UTC")
    return env


class Wine:
    """A Wine server of the benchmark's own 64-bit prefix, pinned to one
    CPU (CPU None: not pinned, nor the commands)."""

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
        pin = [] if self.cpu is None else ["taskset", "-c", str(self.cpu)]
        self.server = subprocess.Popen(
            [*pin, "wineserver", "-f", "-p"],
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
        assignments, args = environment_of(args)
        if self.cpu is None:  # not pinned: any CPU, as people run it
            return assignments + ["wine", *args]
        return assignments + ["taskset", "-c", str(self.cpu), "wine", *args]

    def server_cpu(self):
        """CPU seconds the Wine server has used so far."""
        with open("/proc/%d/stat" % self.server.pid) as source:
            fields = source.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS

    def run(self, args, out_path, measure=False):
        """Runs wine ARGS pinned, output into OUT_PATH; returns a Sample."""
        return timed_run(self.command(args), self.env, out_path, measure,
                         self.server_cpu)

    def peak(self, args, out_path):
        return peak_kb(self.command(args), self.env, out_path)


class Native:
    """Linux programs, pinned to the same CPU (CPU None: not pinned)."""

    def __init__(self, cpu):
        self.cpu = cpu
        self.env = clean_environment()

    def command(self, args):
        assignments, args = environment_of(args)
        if self.cpu is None:
            return assignments + list(args)
        return assignments + ["taskset", "-c", str(self.cpu), *args]

    def run(self, args, out_path, measure=False):
        return timed_run(self.command(args), self.env, out_path, measure)

    def peak(self, args, out_path):
        return peak_kb(self.command(args), self.env, out_path)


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


def ensure_tools(count_calls, latency=False, peers=False):
    """Installs what the benchmark needs beyond the build's own tools; with
    LATENCY, also what the latency case needs (libfuse3 to build its file
    system, fusermount3, and the listers it times); with PEERS, the listers
    the shapes of tree are timed beside."""
    # What is needed: a command on the PATH or an absolute path, and the
    # package that brings it.
    needed = [("/usr/bin/time", "time"), ("taskset", "util-linux"),
              ("find", "findutils"), ("/usr/lib/wine/wine64", "wine64")]
    if count_calls:
        needed.append(("strace", "strace"))
    if peers:
        needed += [("fdfind", "fd-find"), ("bfs", "bfs")]
    if latency:
        needed += [("fusermount3", "fuse3"), ("g++", "g++"),
                   ("fdfind", "fd-find"), ("bfs", "bfs")]
    missing = [package for tool, package in needed
               if not (os.path.exists(tool) if os.path.isabs(tool)
                       else shutil.which(tool))]
    if latency:
        fuse_headers = shutil.which("pkg-config") and subprocess.run(
            ["pkg-config", "--exists", "fuse3"]).returncode == 0
        if not fuse_headers:
            missing += ["libfuse3-dev", "pkg-config"]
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
    walker = os.path.join(HERE, "walker.c")
    if (not os.path.exists(WALKER)
            or os.path.getmtime(WALKER) < os.path.getmtime(walker)):
        log("building %s ..." % os.path.basename(WALKER))
        os.makedirs(os.path.dirname(WALKER), exist_ok=True)
        subprocess.run(["cc", "-O2", "-Wall", "-o", WALKER, walker],
                       check=True)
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


BEFORE = " (before)"


def before_programs(folder):
    """The dirsweep.exe and the native dirsweep of an earlier build in
    FOLDER (laid out as scripts/build.sh lays out its build folder), or
    (None, None) without FOLDER."""
    if not folder:
        return None, None
    folder = os.path.abspath(folder)
    exe = os.path.join(folder, "win32", "dirsweep.exe")
    native = os.path.join(folder, "native", "dirsweep")
    for path in (exe, native):
        if not os.path.exists(path):
            log("--before: %s is missing" % path)
            raise SystemExit(1)
    return exe, native


def wine_commands(tree, with_dir, analyze, before=None):
    """The commands timed under Wine; with BEFORE (a build folder), also
    the dirsweep.exe built there, named "... (before)"."""
    base = windows_path(tree)
    old, _ = before_programs(before)
    result = [("dirsweep", [EXE, base]),
              ("dirsweep serial", [SERIAL, EXE, base])]
    if with_dir:
        result.append(("dir /s /b", [CMD, "/c", "dir", "/s", "/b", "/a-d",
                                     base]))
    result.append(("dirsweep /S /T", [EXE, base, "/S", "/T"]))
    result.append(("dirsweep /S /T serial", [SERIAL, EXE, base, "/S", "/T"]))
    if old:
        result += [("dirsweep" + BEFORE, [old, base]),
                   ("dirsweep /S /T" + BEFORE, [old, base, "/S", "/T"])]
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


def native_commands(tree, before=None):
    base = windows_path(tree)
    _, old = before_programs(before)
    result = [
        ("native", [NATIVE, base]),
        ("find", ["find", tree, "-type", "f"]),
        ("native /S /T", [NATIVE, base, "/S", "/T"]),
        ("find -printf", ["find", tree, "-type", "f", "-printf",
                          FIND_FIELDS]),
        ("native serial", [SERIAL, NATIVE, base]),
        ("native /S /T serial", [SERIAL, NATIVE, base, "/S", "/T"]),
        ("reference", [WALKER, tree, base]),
    ]
    if old:
        result += [("native" + BEFORE, [old, base]),
                   ("native /S /T" + BEFORE, [old, base, "/S", "/T"])]
    return both_ways(result)


def native_cpus_commands(tree):
    """The native commands timed on several CPUs, where reader threads can
    overlap the status queries of /S /T."""
    base = windows_path(tree)
    return [
        ("native /S /T, %d CPUs" % MANY_CPUS, [NATIVE, base, "/S", "/T"]),
        ("native /S /T serial, %d CPUs" % MANY_CPUS,
         [SERIAL, NATIVE, base, "/S", "/T"]),
    ]


# How many CPUs the native threaded walk is timed on besides one.
MANY_CPUS = 4


def pick_many_cpus(cpu):
    """MANY_CPUS allowed CPUs, CPU among them, as taskset takes them; None
    when the machine has fewer."""
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < MANY_CPUS:
        return None
    others = [other for other in allowed if other != cpu][:MANY_CPUS - 1]
    return ",".join(str(c) for c in sorted([cpu] + others))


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
    for name, args in runs_list:
        add_peak(runner, args, os.path.join(out_dir, "timed.txt"),
                 results[name])
    return results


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


def default_rounds(files, native, goal):
    """Rounds for a tree: more on the trees the goals are read on (GOAL),
    fewer on the large ones."""
    if native:
        return 41 if goal else 15 if files <= 100000 else 7
    return 15 if goal else 9 if files <= 100000 else 3
