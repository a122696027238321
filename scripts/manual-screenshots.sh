#!/usr/bin/env bash
# Makes the user manual's screenshots (manual/images/*.png) again, from the program
# itself: builds what it needs, starts the virtual device as COM99 and runs
# wirlex_manual_shots on a virtual X display (Xvfb). A temporary configuration folder
# keeps your own settings and ports out of the pictures.
#
#   scripts/manual-screenshots.sh [BUILD_FOLDER]
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$repo/build}")
images="$repo/manual/images"
port=99

if [ "${WIRLEX_INSIDE_XVFB:-}" != 1 ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "manual-screenshots.sh needs xvfb-run (package xvfb); 'make deps' installs it." >&2
    exit 1
  fi
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  # JOBS=1 keeps a busy machine responsive; the default uses every core.
  cmake --build "$build" -j"${JOBS:-$(nproc)}" --target wirlexon wirlex_vdevice wirlex_manual_shots
  WIRLEX_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build"
fi

work=$(mktemp -d)
device_pid=""
cleanup() {
  if [ -n "$device_pid" ]; then
    kill "$device_pid" 2>/dev/null || true
    wait "$device_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME"
# The window as the pictures show it: the virtual device at 9600 bit/s without parity,
# codes in hexadecimal, one code a line; a few remote ports in a lab rack (one of them
# mistyped, as the editor shows it).
printf '%s\r\n' '[Serial]' "Port=$port" 'Baudrate=9600' 'Parity=1' 'TransMethod=0' \
  'ShowASCII=1' 'ShowCode=2' 'InsertEnterToCodes=1' '[Form]' 'Height=660' 'Width=660' \
  'FontName=Noto Sans Mono CJK JP' 'FontSize=10' '[RemotePorts]' 'COM12=rfc2217://rack-01.lab:3001' \
  'COM13=tcp://192.168.10.20:4001' 'COM14=rfc2217://[fd00::2]:3002' 'COM15=rfc2217://rack-01.lab' \
  >"$XDG_CONFIG_HOME/Wirlex.ini"

"$build/tools/wirlex_vdevice" --port "$port" --quiet &
device_pid=$!
for _ in $(seq 1 100); do
  [ -e "$XDG_CONFIG_HOME/Wirlex/ports/COM$port" ] && break
  sleep 0.05
done

# Started where the program's help page is found, as `make run` starts it.
cd "$build/src"
"$build/tools/wirlex_manual_shots" "$images"
