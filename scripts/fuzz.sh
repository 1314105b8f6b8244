#!/usr/bin/env bash
# Fuzzes the program's untrusted inputs: builds the targets of tests/fuzz with
# clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/, then runs each target for the given number of seconds
# (default 60), two at a time, one on each of the machine's two cores.
#
#   scripts/fuzz.sh        # a minute per target, as scripts/test.sh runs it
#   scripts/fuzz.sh 600    # a longer run
#
# Each target starts from its seed corpus (tests/fuzz/corpus/<target>, never
# written to) and from what earlier runs learned (build-fuzz/corpus/<target>),
# and mutates with the words of its dictionary (tests/fuzz/<target>.dict).
# Exits non-zero when any target finds a fault; the input that shows it is
# then in build-fuzz/crashes/ and the target's output in build-fuzz/<target>.log.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

seconds="${1:-60}"
if [[ ! "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds per target]" >&2
  exit 2
fi

build=build-fuzz
targets=(fuzz_query fuzz_form fuzz_settings fuzz_lists fuzz_message fuzz_proxy fuzz_text)

cmake -S . -B "$build" -DVELLUMO_FUZZ=ON -DVELLUMO_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j2 --target fuzz_targets

# Runs one target and says how it went; its status is the fuzzer's.
run_target() {
  local target="$1"
  local log="$build/$target.log"
  mkdir -p "$build/corpus/$target" "$build/crashes"
  local status=0
  "$build/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -dict="tests/fuzz/$target.dict" -artifact_prefix="$build/crashes/$target-" \
    "$build/corpus/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  if ((status == 0)); then
    echo "$target: no fault in ${seconds}s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
  else
    echo "$target: FAULT FOUND (status $status); see $log and $build/crashes/$target-*"
    grep -E 'property failed|ERROR:|SUMMARY:' "$log" | head -n 5 | sed 's/^/  /'
  fi
  return "$status"
}

failed=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for target in "${targets[@]:i:2}"; do
    run_target "$target" &
    pids+=("$!")
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
  done
done
exit "$failed"
