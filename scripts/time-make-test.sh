#!/usr/bin/env bash
# Times `make test` as CI meets it: a fresh clone of this repository's HEAD in a new
# folder, every build folder new. Each step is timed on its own (wall clock, and the
# CPU time of the step and everything it ran), so that a busy machine can still be
# compared: CPU time hardly changes with load, wall time does.
#
#   scripts/time-make-test.sh [folder]       # default: a new folder under /tmp
#
# ccache is off unless WIRLEX_TIME_CCACHE=warm (then a cache of its own in the folder is
# used, and the whole run is repeated in a second clone to show a warm cache).
set -uo pipefail

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
top=${1:-$(mktemp -d /tmp/wirlex-timing.XXXXXX)}
mkdir -p "$top"

run_clone() {
  local clone=$1
  rm -rf "$clone"
  git clone -q "$repo" "$clone" || exit 1
  echo "$(git -C "$clone" log --oneline -1) in $clone"
  printf '%-12s %6s %9s %8s %8s  %s\n' step status wall_s user_s sys_s log
  local failed=0
  for step in build test-normal test-asan test-tsan; do
    local log=$clone/$step.log
    /usr/bin/time -f '%e %U %S' -o "$clone/$step.time" make -C "$clone" --no-print-directory "$step" >"$log" 2>&1
    local rc=$?
    read -r wall user sys < <(tail -n1 "$clone/$step.time")
    printf '%-12s %6s %9s %8s %8s  %s\n' "$step" "$rc" "$wall" "$user" "$sys" "$log"
    grep -h 'Total Test time\|tests passed\|tests failed' "$log" | sed 's/^/             /'
    [ $rc -eq 0 ] || failed=1
  done
  return $failed
}

if [ "${WIRLEX_TIME_CCACHE:-off}" = warm ]; then
  export CCACHE_DIR=$top/ccache
  run_clone "$top/cold"
  ccache -z >/dev/null
  run_clone "$top/warm"
  ccache -s
else
  export CCACHE_DISABLE=1
  run_clone "$top/clone"
fi
