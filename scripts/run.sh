#!/usr/bin/env bash
# Builds dirsweep.exe and runs it under Wine on the current directory,
# passing on every argument.
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" >&2
source "$root/scripts/wine-env.sh"
cd "$here"
exec wine "$root/build/win32/dirsweep.exe" "$@"
