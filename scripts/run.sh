#!/usr/bin/env bash
# Builds dirsweep.exe and runs it under Wine on the current directory,
# passing on every argument. DIRSWEEP_BUILD names the build folder, as for
# scripts/build.sh (relative to the source folder, or absolute), and
# DIRSWEEP_WINEPREFIX the Wine prefix (scripts/wine-env.sh): WINEPREFIX
# itself is set from it, so that no prefix of the user's own is used
# unless named there.
set -euo pipefail
here=$(pwd)
source "$(dirname "$0")/build-folder.sh"
bash "$root/scripts/build.sh" >&2
source "$root/scripts/wine-env.sh"
cd "$here"
exec wine "$build/win32/dirsweep.exe" "$@"
