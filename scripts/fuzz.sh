#!/usr/bin/env bash
# Builds the libFuzzer targets (CMakePresets.json's fuzz preset: clang, ASan and UBSan) in
# build-fuzz, or FUZZ_BUILD, and runs each for FUZZ_SECONDS, starting from the committed corpus.
# New inputs go to build-fuzz/corpus/<name>; a failure leaves its input as
# build-fuzz/<name>-crash-*; the other targets still run, and the script fails at the end.
#   scripts/fuzz.sh [target...]   targets: event_queue state midi render_paths (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
build=${FUZZ_BUILD:-build-fuzz}
here=$(pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(event_queue state midi render_paths)
fi

cmake --preset fuzz -B "$build" > /dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/tests/reliability/lsan.supp:print_suppressions=0"
failed=()
for name in "${targets[@]}"; do
  mkdir -p "$build/corpus/$name"
  echo "== fuzz_$name for ${seconds}s"
  if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/$name-" "$build/corpus/$name" "fuzz/corpus/$name"; then
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/)" >&2
  exit 1
fi
echo "fuzzing found nothing in ${seconds}s per target"
