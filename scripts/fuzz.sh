#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*.cpp) with clang in a build folder of their own and
# runs each for a bounded time, starting from a scratch copy of its seed corpus in
# fuzz/corpus/<target>/ so the repository's seeds are not polluted.
#
#   FUZZ_SECONDS  seconds per target (default 30)
#   FUZZ_TARGETS  space-separated target names (default: every fuzz/*.cpp)
#   FUZZ_BUILD    build folder (default build-fuzz)
#   FUZZ_JOBS     build jobs (default: number of processors)
#
# A crash leaves its input in <build>/fuzz-crashes/<target>/ and fails the run; turn
# each one into a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-30}
JOBS=${FUZZ_JOBS:-$(nproc)}

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for src in fuzz/*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in fuzz/" >&2
  exit 1
fi

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DWIRLEX_FUZZ=ON -DWIRLEX_NO_UI=ON -DWIRLEX_SANITIZE=address >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target "${targets[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
  corpus="$scratch/$target"
  crashes="$BUILD/fuzz-crashes/$target"
  mkdir -p "$corpus" "$crashes"
  if [ -d "fuzz/corpus/$target" ]; then
    cp -R "fuzz/corpus/$target/." "$corpus/"
  fi
  echo "== $target: ${SECONDS_EACH}s"
  if ! "$BUILD/fuzz/$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$crashes/" -print_final_stats=1 "$corpus" 2>"$scratch/$target.log"; then
    tail -n 40 "$scratch/$target.log" >&2
    failed+=("$target")
  else
    grep -E '^(stat::number_of_executed_units|#[0-9]+ +DONE)' "$scratch/$target.log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failures in ${failed[*]}; inputs in $BUILD/fuzz-crashes/" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${SECONDS_EACH}s each without a failure"
