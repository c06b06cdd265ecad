#!/usr/bin/env bash
# Installs what building, testing and packaging dirsweep needs on a Debian
# machine: the MinGW-w64 cross compiler and windres, Wine with its 32-bit
# and 64-bit parts, the ja_JP.UTF-8 locale, CMake, GoogleTest, git, strace,
# libfuse3 and man-db. Each piece is installed only when missing, so running this
# again costs a few checks and nothing more.
set -euo pipefail

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo "$@"; else
      echo "setup: '$*' needs root" >&2; exit 1; fi
  else
    "$@"
  fi
}

missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-i686-posix)
# windres compiles the exe's version resource.
command -v i686-w64-mingw32-windres >/dev/null 2>&1 || missing+=(binutils-mingw-w64-i686)
# The package command dates the archives by the last commit; the test of
# reproducible builds lists the source with it.
command -v git >/dev/null 2>&1 || missing+=(git)
[ -d /usr/src/googletest ] || missing+=(googletest)
dpkg -s libgtest-dev >/dev/null 2>&1 || missing+=(libgtest-dev)
command -v localedef >/dev/null 2>&1 || missing+=(locales)
command -v python3 >/dev/null 2>&1 || missing+=(python3)
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
dpkg -s libclang-rt-dev >/dev/null 2>&1 || missing+=(libclang-rt-dev)
command -v attr >/dev/null 2>&1 || missing+=(attr)
command -v setfattr >/dev/null 2>&1 || missing+=(attr)
# The test of the native program's output pieces counts its writes.
command -v strace >/dev/null 2>&1 || missing+=(strace)
# The FUSE mirror that the tests of failing and hanging mounts run
# (bench/latencyfs.cc): libfuse3 to build it, fusermount3 to unmount it.
command -v fusermount3 >/dev/null 2>&1 || missing+=(fuse3)
command -v pkg-config >/dev/null 2>&1 || missing+=(pkg-config)
dpkg -s libfuse3-dev >/dev/null 2>&1 || missing+=(libfuse3-dev)
# The package test shows the manual page with man, warnings on.
command -v man >/dev/null 2>&1 || missing+=(man-db)
command -v groff >/dev/null 2>&1 || missing+=(groff-base)
# Unicode's data, from which the display-width table is made and checked.
[ -f /usr/share/unicode/EastAsianWidth.txt ] || missing+=(unicode-data)

wine_missing=0
if ! command -v wine >/dev/null 2>&1 || ! dpkg -s wine32:i386 >/dev/null 2>&1; then
  wine_missing=1
fi
# The tests run the 32-bit program in a 64-bit prefix, as on any current
# Windows, so that System32 and SysWOW64 are two folders: that needs wine64.
dpkg -s wine64 >/dev/null 2>&1 || missing+=(wine64)

if [ ${#missing[@]} -gt 0 ] || [ $wine_missing -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if [ $wine_missing -eq 1 ]; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      need_root dpkg --add-architecture i386
    fi
    missing+=(wine wine32:i386)
  fi
  need_root apt-get update -qq
  need_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  need_root localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
