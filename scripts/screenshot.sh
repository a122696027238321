#!/usr/bin/env bash
# `make screenshot`: shows the program on a virtual X display (Xvfb) beside the virtual
# serial device, saves a PNG of the screen and prints its path. For machines without a
# display, and to check the window's look without touching your own settings: the run
# uses a temporary configuration folder whose settings file preselects the virtual
# device's port.
set -euo pipefail

# --windows: the Windows build under Wine instead (scripts/windows-screenshot.sh).
if [ "${1:-}" = "--windows" ]; then
  shift
  exec bash "$(dirname "$0")/windows-screenshot.sh" "$@"
fi

build=$(cd "${1:-build}" && pwd)
out=$(realpath -m "${2:-$build/screenshot.png}")
port=99

if [ "${WIRLEX_INSIDE_XVFB:-}" != 1 ]; then
  if ! command -v xvfb-run >/dev/null || ! command -v import >/dev/null; then
    echo "make screenshot needs xvfb-run (package xvfb) and import (package imagemagick); 'make deps' installs them." >&2
    exit 1
  fi
  # -a picks a free display number; the screen is larger than the window so nothing is cut.
  WIRLEX_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi

work=$(mktemp -d)
device_pid=""
program_pid=""
cleanup() {
  for pid in $program_pid $device_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
printf '[Serial]\r\nPort=%d\r\nBaudrate=9600\r\nParity=1\r\n' "$port" >"$XDG_CONFIG_HOME/Wirlex.ini"

"$build/tools/wirlex_vdevice" --port "$port" --quiet &
device_pid=$!

cd "$build/src"
./wirlexon >"$work/program.log" 2>&1 &
program_pid=$!

# The window is ready once the screen is no longer one flat colour and two captures in
# a row are the same (fonts loaded, layout settled). Give up after 30 s.
shot="$work/shot.png"
previous="$work/previous.png"
ready=0
for _ in $(seq 1 100); do
  sleep 0.3
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "The program ended before its window could be captured:" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
  import -window root "$shot" 2>/dev/null || continue
  colours=$(identify -format '%k' "$shot" 2>/dev/null || echo 0)
  if [ "$colours" -gt 1 ] && [ -f "$previous" ] &&
     [ "$(compare -metric AE "$shot" "$previous" null: 2>&1 || true)" = 0 ]; then
    ready=1
    break
  fi
  cp "$shot" "$previous"
done
if [ "$ready" != 1 ]; then
  echo "The window did not settle on the virtual display within 30 s; saving the last capture." >&2
fi

mkdir -p "$(dirname "$out")"
cp "$shot" "$out"
echo "$out"
