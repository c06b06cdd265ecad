#!/usr/bin/env bash
# Builds the native Linux dirsweep and runs it on the current directory,
# passing on every argument. Paths are shown as Wine shows them: the Unix
# root is drive Z:.
set -euo pipefail
here=$(pwd)
source "$(dirname "$0")/build-folder.sh"
bash "$root/scripts/build.sh" >&2
cd "$here"
exec "$build/native/dirsweep" "$@"
