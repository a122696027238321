#!/usr/bin/env bash
# `make run`: starts the virtual serial device in the background, then the program from
# its build folder (the help page is looked up relative to the current directory, and
# the build puts manual/ beside the program). Whatever way the program ends, the device
# is stopped and its COM link removed.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
port=99
device_exe="$build/tools/wirlex_vdevice"
program_dir="$build/src"
ports_folder="${XDG_CONFIG_HOME:-$HOME/.config}/Wirlex/ports"
link="$ports_folder/COM$port"

# Qt ends with a platform-plugin error when there is no display to open; say what is
# missing in one line instead. A QT_QPA_PLATFORM chosen by the user is left to Qt.
display_problem() {
  [ -n "${QT_QPA_PLATFORM:-}" ] && return 1
  if [ -z "${DISPLAY:-}" ]; then
    echo "no display (DISPLAY is not set)"
    return 0
  fi
  if command -v import >/dev/null 2>&1; then
    # Grabbing one pixel of the root window is the cheapest proof that X answers.
    timeout 10 import -window root -crop 1x1+0+0 png:- >/dev/null 2>&1 && return 1
    echo "the display $DISPLAY cannot be opened"
    return 0
  fi
  return 1
}

if problem=$(display_problem); then
  echo "Cannot show the Wirlex window: $problem. Run 'make screenshot' to see it on a virtual display, or run 'make run' in a desktop session."
  exit 1
fi

device_pid=""
program_pid=""
stop_all() {
  for pid in $program_pid $device_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  program_pid=""
  device_pid=""
  # A device that could not clean up leaves a link to a vanished pty: drop only that.
  if [ -L "$link" ] && [ ! -e "$link" ]; then
    rm -f "$link"
  fi
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$device_exe" --port "$port" &
device_pid=$!

# Wait for the link (or for the device to give up, e.g. COM99 is taken already).
for _ in $(seq 1 100); do
  [ -L "$link" ] && [ -e "$link" ] && break
  if ! kill -0 "$device_pid" 2>/dev/null; then
    wait "$device_pid" 2>/dev/null || true
    device_pid=""
    echo "The virtual device did not start (see above); Wirlex starts without it."
    break
  fi
  sleep 0.05
done
if [ -n "$device_pid" ]; then
  echo "In Wirlex, pick COM$port in the port box and press 接続 (connect). The device echoes what you send."
fi

# In the background so that a signal to this script (Ctrl+C, a TERM to make) runs the
# traps at once; they stop the program too.
cd "$program_dir"
./wirlexon &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=""
exit "$status"
