#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests of the core, the
# end-to-end tests against dirsweep.exe under Wine, the native program and
# the native program built with the sanitizers, the comparison of the
# native and the Windows builds, and the fuzz targets for a bounded time.
set -euo pipefail
source "$(dirname "$0")/build-folder.sh"
cd "$root"
bash scripts/build.sh --with-tests
source scripts/wine-env.sh
# Wine's server outlives the programs it serves and would keep the pipes of
# the first test open: start it here, detached from every pipe.
wineserver -p </dev/null >/dev/null 2>&1 || true  # it may be running already
# The first program started also starts Wine's own services, which then
# hold that program's pipes: let a program of no interest start them.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
cd "$build"/native
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "$@"
