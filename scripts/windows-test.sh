#!/usr/bin/env bash
# Builds the Windows test programs and runs them under Wine (wine64 from Debian).
#
# The platform and serial tests get two COM ports wired to each other: socat links two
# pseudo-terminals back to back, and Wine maps their slaves as COM5 (the port under
# test) and COM6 (the device's end) through HKLM\Software\Wine\Ports. A pty has no
# modem lines, so Wine's WaitCommEvent would fail at once; tests/win32/wine/
# PtyModemLines.c, preloaded, answers the modem-line requests for ptys. The window
# tests run on Qt's offscreen platform plugin.
#
# Wine runs in a prefix of its own under the build folder, made on the first run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${WINDOWS_BUILD:-build-windows}
export WINDOWS_BUILD=$BUILD
QT=${WIRLEX_QT_CACHE:-${WIRLEX_CACHE:-$HOME/.cache/wirlex}/qt6-mingw}
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
DEVICE_PORT=5
PEER_PORT=6

bash scripts/windows-build.sh --tests

RUN=$ROOT/$BUILD/wine-run
rm -rf "$RUN" && mkdir -p "$RUN"
export WINEPREFIX=$ROOT/$BUILD/wine-prefix
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

gcc -shared -fPIC -O2 -Wall -Wextra -o "$RUN/PtyModemLines.so" tests/win32/wine/PtyModemLines.c -ldl

SOCAT_PID=
cleanup() {
  [ -n "$SOCAT_PID" ] && kill "$SOCAT_PID" 2>/dev/null || true
  "$WINESERVER" -k 2>/dev/null || true
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Wine: making the test prefix (once)"
  "$WINE" wineboot --init >/dev/null 2>&1
  "$WINESERVER" -w
fi

socat pty,raw,echo=0,link="$RUN/com-device" pty,raw,echo=0,link="$RUN/com-peer" &
SOCAT_PID=$!
for _ in $(seq 100); do [ -e "$RUN/com-device" ] && [ -e "$RUN/com-peer" ] && break; sleep 0.05; done
[ -e "$RUN/com-device" ] || { echo "socat made no pty pair" >&2; exit 1; }

# On Windows the offscreen plugin reads fonts with FreeType from one folder, Qt's lib/fonts
# (absent from the cross-built Qt) unless QT_QPA_FONTDIR names another, instead of asking
# the system. Wine does not hand QT_* variables on from Linux, so the prefix sets it: the
# tests' DejaVu fonts, otherwise drawn as boxes, come from Debian's folder.
"$WINE" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /t REG_SZ /d 'Z:\usr\share\fonts\truetype\dejavu' /f >/dev/null
# Wine reads its port map when its server starts.
"$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM$DEVICE_PORT /t REG_SZ /d "$RUN/com-device" /f >/dev/null
"$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM$PEER_PORT /t REG_SZ /d "$RUN/com-peer" /f >/dev/null
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true
# One server for all test programs, its own reports kept out of the test log.
"$WINESERVER" -p >/dev/null 2>&1

windows_path() { echo "Z:${1//\//\\}"; }
export WINEPATH="$(windows_path "$QT/bin");$(windows_path /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(windows_path /usr/x86_64-w64-mingw32/lib)"
export QT_PLUGIN_PATH=$(windows_path "$QT/plugins")
export QT_QPA_PLATFORM=offscreen
export WIRLEX_TEST_COM_DEVICE=$DEVICE_PORT WIRLEX_TEST_COM_PEER=$PEER_PORT

# Shared tests whose premise Windows or Wine does not meet; each is named with why.
NOT_ON_WINDOWS=(
  "ProfileFileTest.WriteKeepsTheFilePermissions|Windows files have no group and other permission bits to keep; the read-only case runs"
  "SendList.ChrRowShowsControlBytesLegibly|Windows has no Unifont, the font that spells control bytes out in one row (the zip does not carry it yet)"
  "CodeFields.ChrFieldShowsControlBytesLegiblyAndKeepsTheirPicture|Windows has no Unifont, the font that spells control bytes out in one row (the zip does not carry it yet)"
)
filter="-"
for entry in "${NOT_ON_WINDOWS[@]}"; do
  echo "Not run on Windows: ${entry%%|*}: ${entry#*|}"
  filter+="${entry%%|*}:"
done

# Qt's own catalogue beside the test programs, where the zip puts it beside Wirlexon.exe:
# the cross-built Qt has no translations folder of its own.
mkdir -p "$BUILD/tests/win32/translations"
cp /usr/share/qt6/translations/qtbase_ja.qm "$BUILD/tests/win32/translations/"

failed=()
for suite in platform serial transfer net ui; do
  exe=$BUILD/tests/win32/wirlex_win32_${suite}_tests.exe
  echo "== $suite tests (Windows build, Wine)"
  # A suite runs in about a minute; a hang must not hold CI until its own limit.
  if ! LD_PRELOAD=$RUN/PtyModemLines.so timeout 600 "$WINE" "$exe" --gtest_brief=1 --gtest_filter="$filter" "$@"; then
    failed+=("$suite")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Windows tests failed: ${failed[*]}" >&2
  exit 1
fi
echo "Windows tests passed."
