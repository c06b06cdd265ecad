#!/usr/bin/env bash
# Builds the release programs and writes what a release hands out into
# "$build"/dist: dirsweep-<version>-win32.zip,
# dirsweep-<version>-linux-<machine>.tar.gz and SHA256SUMS (see
# scripts/make_archives.py). The same commit gives the same bytes.
set -euo pipefail
source "$(dirname "$0")/build-folder.sh"
cd "$root"
bash scripts/build.sh
# The version as CMakeLists.txt has it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build"/win32/CMakeCache.txt)
# Every entry is dated by the last commit, or by SOURCE_DATE_EPOCH, the usual
# way to ask a build for a fixed time.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || {
    echo "package: no commit to date the archives by; set SOURCE_DATE_EPOCH" >&2
    exit 1
  }
fi
python3 scripts/make_archives.py --version "$version" \
  --epoch "$SOURCE_DATE_EPOCH" --out "$build"/dist \
  --windows "$build"/win32/dirsweep.exe --native "$build"/native/dirsweep \
  --guide docs/guide/dirsweep.txt --license LICENSE
cd "$build"/dist
sha256sum -c SHA256SUMS
