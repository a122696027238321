#!/usr/bin/env bash
# `scripts/screenshot.sh --windows [linux-build] [out.png]`: the Windows build (from
# `make windows`) under Wine on a virtual X display, beside the virtual serial device,
# whose pty Wine maps as COM99; saves a PNG of the screen and prints its path.
#
# Wine runs in a prefix of its own (build-windows/wine-prefix-screenshot) with a Wine
# desktop, so the window gets the title bar and frame Wine draws for Windows programs.
# The settings file there preselects COM99, 9600 bit/s, no parity.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
build=$(cd "${1:-build}" && pwd)
BUILD_WIN=$ROOT/${WINDOWS_BUILD:-build-windows}
out=$(realpath -m "${2:-$BUILD_WIN/screenshot-windows.png}")
port=99
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

program_dir=$(ls -d "$BUILD_WIN"/wirlex-*-windows-x86_64 2>/dev/null | head -1 || true)
if [ -z "$program_dir" ] || [ ! -x "$build/tools/wirlex_vdevice" ]; then
  echo "needs the Windows build (make windows) and the virtual device ($build/tools/wirlex_vdevice)" >&2
  exit 1
fi

if [ "${WIRLEX_INSIDE_XVFB:-}" != 1 ]; then
  WIRLEX_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi

work=$(mktemp -d)
device_pid=""
program_pid=""
export WINEPREFIX=$BUILD_WIN/wine-prefix-screenshot
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
cleanup() {
  for pid in $program_pid $device_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$WINE" wineboot --init >/dev/null 2>&1
  "$WINESERVER" -w
fi

export XDG_CONFIG_HOME="$work/config"
"$build/tools/wirlex_vdevice" --port "$port" --quiet &
device_pid=$!
link="$XDG_CONFIG_HOME/Wirlex/ports/COM$port"
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done

# Wine reads its port map when its server starts.
"$WINE" reg add 'HKLM\Software\Wine\Ports' /v "COM$port" /t REG_SZ /d "$link" /f >/dev/null
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true

appdata=$("$WINE" cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
appdata_unix=$("$WINE" winepath -u "$appdata" 2>/dev/null | tr -d "\r" || true)
[ -n "$appdata_unix" ] || appdata_unix="$WINEPREFIX/drive_c/users/$USER/AppData/Local"
mkdir -p "$appdata_unix"
printf '[Serial]\r\nPort=%d\r\nBaudrate=9600\r\nParity=1\r\n' "$port" >"$appdata_unix/Wirlex.ini"

gcc -shared -fPIC -O2 -o "$work/PtyModemLines.so" tests/win32/wine/PtyModemLines.c -ldl
cd "$program_dir"
LD_PRELOAD="$work/PtyModemLines.so" "$WINE" explorer /desktop=Wirlex,1024x768 Wirlexon.exe >"$work/program.log" 2>&1 &
program_pid=$!

# Ready once the screen is no longer one flat colour and two captures in a row are the
# same. Wine and Qt start slower than the Linux build; give up after 60 s.
shot="$work/shot.png"
previous="$work/previous.png"
ready=0
for _ in $(seq 1 200); do
  sleep 0.3
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "The program ended before its window could be captured:" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
  import -window root "$shot" 2>/dev/null || continue
  colours=$(identify -format '%k' "$shot" 2>/dev/null || echo 0)
  if [ "$colours" -gt 16 ] && [ -f "$previous" ] &&
     [ "$(compare -metric AE "$shot" "$previous" null: 2>&1 || true)" = 0 ]; then
    ready=1
    break
  fi
  cp "$shot" "$previous"
done
[ "$ready" = 1 ] || echo "The window did not settle within 60 s; saving the last capture." >&2
mkdir -p "$(dirname "$out")"
# The Wine desktop around the window is one flat colour: cut it away.
convert "$shot" -trim +repage "$out"
echo "$out"
