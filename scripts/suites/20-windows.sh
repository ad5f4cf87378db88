#!/usr/bin/env bash
# The 32-bit Windows DLL: cross-built with MinGW-w64 (windows-i686 preset), its
# export and import tables read back, and the unit tests, the conformance
# corpus and the command-line host run under Wine.
# Exit 0 passed, 77 skipped (the cross compiler or Wine is missing), else failed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/windows-i686

missing=()
for tool in i686-w64-mingw32-gcc-posix i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump wine wineboot; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
# wine runs 32-bit programs only with the i386 loader (Debian: wine32:i386).
if [ ${#missing[@]} -eq 0 ] && ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed' \
   && [ ! -x /usr/lib/wine/wine ]; then
  missing+=("wine32:i386")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows: SKIPPED: missing ${missing[*]} (Debian: g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix wine wine32:i386;" \
       "scripts/install-deps installs them as root)"
  exit 77
fi

cmake --preset windows-i686
cmake --build --preset windows-i686 -j "${QUORVANE_JOBS:-2}"

# Wine's first start in a new prefix takes several seconds: prepare the
# prefix once, so each test pays only an ordinary start.
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "windows: preparing the Wine prefix $WINEPREFIX"
  wineboot --init
  wineserver --wait
fi
ctest --preset windows-i686 -j "${QUORVANE_JOBS:-2}"
