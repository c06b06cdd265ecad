#!/usr/bin/env bash
# Builds dirsweep.exe (MinGW-w64, 32-bit, static) into "$build"/win32 and the
# native Linux program into "$build"/native. With --with-tests it also builds
# the unit tests (into "$build"/native), the native program once more with
# AddressSanitizer and UndefinedBehaviorSanitizer (into "$build"/asan), the
# native program and the unit tests with ThreadSanitizer (into
# "$build"/tsan) and the fuzz target (into "$build"/fuzz). The sanitizer
# builds and the unit tests have the code's own checks (DIRSWEEP_CHECKS);
# the release programs never.
set -euo pipefail
source "$(dirname "$0")/build-folder.sh"
cd "$root"
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --no-warn-unused-cli -S . -B "$build"/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DDIRSWEEP_PLATFORM=win32 >/dev/null
cmake --build "$build"/win32 -j "$jobs" >/dev/null
if [ "${1:-}" = "--with-tests" ]; then
  # The fuzz target needs clang's libFuzzer; the tests run it for a bounded
  # number of inputs.
  CXX=clang++ cmake -S . -B "$build"/fuzz -DDIRSWEEP_BUILD_FUZZER=ON \
    -DDIRSWEEP_BUILD_PROGRAM=OFF >/dev/null
  cmake --build "$build"/fuzz -j "$jobs" >/dev/null
  cmake -S . -B "$build"/asan -DDIRSWEEP_PLATFORM=posix \
    -DDIRSWEEP_SANITIZE=ON -DDIRSWEEP_CHECKS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build"/asan -j "$jobs" --target dirsweep >/dev/null
  # ThreadSanitizer's run-time cannot place its shadow memory where the
  # kernel spreads mappings over more than 28 bits of randomness.
  rnd_bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)
  if [ "$rnd_bits" -gt 28 ]; then
    echo "build: ThreadSanitizer build and its tests skipped:" \
         "vm.mmap_rnd_bits is $rnd_bits, above 28" >&2
    tsan_dir=""
  else
    cmake -S . -B "$build"/tsan -DDIRSWEEP_PLATFORM=posix \
      -DDIRSWEEP_THREAD_SANITIZE=ON -DDIRSWEEP_CHECKS=ON \
      -DDIRSWEEP_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build"/tsan -j "$jobs" --target dirsweep \
      dirsweep_unit_tests >/dev/null
    tsan_dir="$build/tsan"
  fi
fi
# The native program, and the unit tests beside it; the end-to-end tests
# run every executable built above.
cmake -S . -B "$build"/native -DDIRSWEEP_PLATFORM=posix -DDIRSWEEP_BUILD_PROGRAM=ON \
  -DDIRSWEEP_BUILD_TESTS=ON \
  -DDIRSWEEP_FUZZ_EXE="$build/fuzz/dirsweep_fuzz" \
  -DDIRSWEEP_SANITIZED_EXE="$build/asan/dirsweep" \
  -DDIRSWEEP_TSAN_DIR="${tsan_dir:-}" \
  -DDIRSWEEP_WINDOWS_EXE="$build/win32/dirsweep.exe" >/dev/null
if [ "${1:-}" = "--with-tests" ]; then
  cmake --build "$build"/native -j "$jobs" >/dev/null
else
  cmake --build "$build"/native -j "$jobs" --target dirsweep >/dev/null
fi
