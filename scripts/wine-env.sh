# Sourced by the project's scripts: a 64-bit Wine prefix of the project's
# own, created on first use, and Wine's own chatter off.
#
# The prefix is 64-bit because current Windows is: the 32-bit program then
# runs under WoW64, with System32 and SysWOW64 as two folders. It lives
# apart from the 32-bit prefix that older checkouts made (build/wineprefix),
# so a leftover one is never taken for it.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${DIRSWEEP_WINEPREFIX:-$root/build/wineprefix64}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Whether the prefix is whole: a 64-bit registry and the system DLLs of
# both halves in place. A boot cut short leaves a registry without them,
# and every program then fails with "could not load kernel32.dll".
prefix_whole() {
  grep -qx '#arch=win64' "$WINEPREFIX/system.reg" 2>/dev/null &&
    [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] &&
    [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]
}
# Whether the prefix lies in the build folder, where it may be removed; one
# named by DIRSWEEP_WINEPREFIX elsewhere may be the user's own.
prefix_ours() {
  case "$(cd "$WINEPREFIX" && pwd)/" in
    "$root"/build/*) return 0 ;;
  esac
  return 1
}
# A prefix that is not whole (one made before WINEARCH was set, or booted
# half way) is made again, up to three times: Wine would run it as it is,
# and the WoW64 tests would find no SysWOW64.
for attempt in 1 2 3; do
  if [ -f "$WINEPREFIX/system.reg" ] && ! prefix_whole && prefix_ours; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  [ -f "$WINEPREFIX/system.reg" ] && break
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  prefix_whole && break
done
if ! prefix_whole; then
  echo "wine-env: $WINEPREFIX is not a whole 64-bit Wine prefix: is wine64" \
       "installed? (A prefix outside build/ is never removed: remove it," \
       "or name another with DIRSWEEP_WINEPREFIX.)" >&2
  return 1 2>/dev/null || exit 1
fi
