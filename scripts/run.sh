#!/usr/bin/env bash
# Starts the program from its build folder (the help page is looked up there).
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY/WAYLAND_DISPLAY unset): run 'make screenshot' to see the window on a virtual display."
  exit 1
fi
cd "$build/src"
exec ./wirlexon
