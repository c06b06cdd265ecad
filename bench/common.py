"""What the benchmark's modules share: where things are, which programs
are timed, and the log on standard error."""

import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CACHE = os.path.join(HERE, "cache")
BUILD = os.path.join(ROOT, os.environ.get("DIRSWEEP_BUILD", "build/bench"))
EXE = os.path.join(BUILD, "win32", "dirsweep.exe")
NATIVE = os.path.join(BUILD, "native", "dirsweep")
PROBE = os.path.join(BUILD, "probe", "probe.exe")
PROBE_USER32 = os.path.join(BUILD, "probe", "probe-user32.exe")
# The reference walker (walker.c): the least the native plain listing does.
WALKER = os.path.join(BUILD, "walker", "walker")
# Wine's cmd.exe by its full path: Wine then runs it in the process it
# starts, as it runs dirsweep.exe, so its CPU time and memory are measured
# and it pays no extra start.exe process. In the 64-bit prefix it is the
# 64-bit cmd.exe, the one a user of 64-bit Windows types `cmd` for.
CMD = r"C:\windows\system32\cmd.exe"
PREFIX = os.environ.get("DIRSWEEP_WINEPREFIX") or os.path.join(
    CACHE, "wineprefix-win64")
FIND_FIELDS = "%s %TY/%Tm/%Td %TH:%TM:%TS %p\\n"


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)



def made_before(root, version):
    """Whether the generated tree ROOT in the cache was made, whole, by
    VERSION of its generator (its stamp ROOT.done says so). Where not, it
    is logged as being made now and left an empty folder to make it in."""
    stamp = root + ".done"
    if os.path.exists(stamp) and open(stamp).read() == version:
        return True
    log("generating %s ..." % os.path.relpath(root, ROOT))
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    return False


def mark_made(root, version):
    """Stamps ROOT as made, whole, by VERSION (see made_before)."""
    with open(root + ".done", "w") as out:
        out.write(version)
