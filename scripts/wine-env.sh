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
# A prefix that is not 64-bit (one made before WINEARCH was set, or booted
# half way) is made again: Wine would run it as it is, and the WoW64 tests
# would find no SysWOW64. Only a prefix in the build folder is removed; one
# named by DIRSWEEP_WINEPREFIX elsewhere may be the user's own.
if [ -f "$WINEPREFIX/system.reg" ] &&
   ! grep -qx '#arch=win64' "$WINEPREFIX/system.reg"; then
  case "$(cd "$WINEPREFIX" && pwd)/" in
    "$root"/build/*)
      wineserver -k </dev/null >/dev/null 2>&1 || true
      rm -rf "$WINEPREFIX" ;;
  esac
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
fi
if ! grep -qx '#arch=win64' "$WINEPREFIX/system.reg" 2>/dev/null; then
  echo "wine-env: $WINEPREFIX is not a 64-bit Wine prefix: is wine64" \
       "installed? (A prefix outside build/ is never removed: remove it," \
       "or name another with DIRSWEEP_WINEPREFIX.)" >&2
  return 1 2>/dev/null || exit 1
fi
