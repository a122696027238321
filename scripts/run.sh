#!/usr/bin/env bash
# `make run`: starts the virtual serial device in the background, then the program from
# its build folder (the help page is looked up relative to the current directory, and
# the build puts manual/ beside the program). Whatever way the program ends, the device
# is stopped and its COM link removed.
#
# When ser2net is installed (make test installs it; make run does not need it), the same
# device is also served over RFC 2217 on a free loopback port and offered as the remote
# port COM98: the script adds COM98=rfc2217://127.0.0.1:PORT to [RemotePorts] of
# Wirlex.ini for the session and takes that line out again at the end. A file that
# already names COM98 is left alone and nothing is offered.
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

remote_no=98
ini="${XDG_CONFIG_HOME:-$HOME/.config}/Wirlex.ini"
remote_line=""
remote_work=""

device_pid=""
ser2net_pid=""
program_pid=""
stop_all() {
  for pid in $program_pid $ser2net_pid $device_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  program_pid=""
  ser2net_pid=""
  device_pid=""
  # Only the exact line this session added; the rest of the file stays as the program left it.
  if [ -n "$remote_line" ] && [ -f "$ini" ]; then
    sed -i "/^${remote_line//\//\\/}\r\?\$/d" "$ini" || true
  fi
  remote_line=""
  [ -n "$remote_work" ] && rm -rf "$remote_work"
  remote_work=""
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

# True while something listens on 127.0.0.1:$1 (the kernel's table; no probing connection).
listening() {
  local hex
  hex=$(printf '%04X' "$1")
  grep -qE "^ *[0-9]+: 0100007F:$hex [0-9A-F]+:[0-9A-F]+ 0A " /proc/net/tcp
}

# Adds the session's line to [RemotePorts]: right after the section's heading, or in a new
# section at the end (lines end with CR LF, as the program writes them).
add_remote_line() {
  mkdir -p "$(dirname "$ini")"
  if [ -f "$ini" ] && grep -qiE '^[[:space:]]*\[[[:space:]]*RemotePorts[[:space:]]*\]' "$ini"; then
    awk -v entry="$remote_line" '{ print }
      !done && tolower($0) ~ /^[ \t]*\[[ \t]*remoteports[ \t]*\]/ { printf "%s\r\n", entry; done = 1 }' \
      "$ini" >"$ini.run-tmp" && mv "$ini.run-tmp" "$ini"
  else
    if [ -s "$ini" ] && [ -n "$(tail -c1 "$ini")" ]; then
      printf '\r\n' >>"$ini"
    fi
    printf '[RemotePorts]\r\n%s\r\n' "$remote_line" >>"$ini"
  fi
}

offer_remote_port() {
  [ -n "$device_pid" ] && command -v ser2net >/dev/null 2>&1 || return 0
  if [ -f "$ini" ] && grep -qiE "^[[:space:]]*COM$remote_no[[:space:]]*=" "$ini"; then
    echo "Wirlex.ini already names COM$remote_no; no remote port is offered this time."
    return 0
  fi
  local tcp_port="" candidate
  for _ in $(seq 1 20); do
    candidate=$((20000 + RANDOM % 40000))
    if ! listening "$candidate"; then
      tcp_port=$candidate
      break
    fi
  done
  [ -n "$tcp_port" ] || return 0
  remote_work=$(mktemp -d)
  printf 'connection: &wirlexrun\n  accepter: telnet(rfc2217),tcp,127.0.0.1,%s\n  connector: serialdev,%s,9600n81,local\n' \
    "$tcp_port" "$(readlink -f "$link")" >"$remote_work/ser2net.yaml"
  ser2net -n -d -u -c "$remote_work/ser2net.yaml" >"$remote_work/ser2net.log" 2>&1 &
  ser2net_pid=$!
  for _ in $(seq 1 100); do
    listening "$tcp_port" && break
    sleep 0.05
  done
  if ! listening "$tcp_port"; then
    echo "ser2net did not start (see $remote_work/ser2net.log); no remote port is offered."
    return 0
  fi
  remote_line="COM$remote_no=rfc2217://127.0.0.1:$tcp_port"
  add_remote_line
  echo "COM$remote_no is the same device as a remote port, through ser2net at rfc2217://127.0.0.1:$tcp_port. Use COM$port or COM$remote_no, one at a time."
}
offer_remote_port

# In the background so that a signal to this script (Ctrl+C, a TERM to make) runs the
# traps at once; they stop the program too.
cd "$program_dir"
./wirlexon &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=""
exit "$status"
