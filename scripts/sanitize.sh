#!/usr/bin/env bash
# The test suite under AddressSanitizer and UndefinedBehaviorSanitizer (clang), then the
# concurrency test under ThreadSanitizer. The builds are CMakePresets.json's asan, asan-ci,
# asan-engine and tsan presets; ASAN_BUILD and TSAN_BUILD put them in other folders.
#   scripts/sanitize.sh          everything but the stress run and the exhaustive vector maths
#                                tests, then TSan
#   scripts/sanitize.sh engine   the engine alone (no JUCE): its tests and the queue corpus
#   scripts/sanitize.sh ci       what CI adds after `make test`: the engine's and the processor's
#                                tests, the reliability tests, every fuzz corpus and the standalone
#                                app's JACK check, without the VST3 and LV2 bundles and the tools,
#                                so it costs one more JUCE build only
set -euo pipefail
cd "$(dirname "$0")/.."

scope=${1:-all}
jobs=${JOBS:-$(nproc)}
asan_preset=asan
[ "$scope" = all ] || asan_preset=asan-$scope
asan_build=${ASAN_BUILD:-build-$asan_preset}
tsan_build=${TSAN_BUILD:-build-tsan}
here=$(pwd)

# Every report stops the run. The presets leave the function-type check recoverable only so
# that ubsan.supp can silence it inside JUCE's bundled LV2 SDK; halt_on_error stops on any other.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/reliability/ubsan.supp"
export LSAN_OPTIONS="suppressions=$here/tests/reliability/lsan.supp:print_suppressions=0"

configure() {
  cmake --preset "$1" -B "$2" > /dev/null
}

case "$scope" in
  engine)
    configure "$asan_preset" "$asan_build"
    # The vector maths tests are exhaustive, too slow under a sanitizer: built only so that
    # ctest knows their label and leaves them out.
    cmake --build "$asan_build" -j "$jobs" --target engine_tests replay_event_queue lanemath_tests
    (cd "$asan_build" && ctest --output-on-failure -j "$jobs" -LE "stress|lanemath")
    ;;
  ci)
    configure "$asan_preset" "$asan_build"
    cmake --build "$asan_build" -j "$jobs" --target engine_tests quillomere_plugin_tests \
      reliability_processor replay_event_queue replay_state replay_midi replay_render_paths \
      Quillomere_Standalone
    "$asan_build/tests/engine_tests" --gtest_brief=1
    "$asan_build/tests/plugin/quillomere_plugin_tests" --gtest_brief=1
    (cd "$asan_build" && ctest --output-on-failure -j "$jobs" -L "reliability|fuzz-corpus")
    # The app itself under the sanitizers, from its audio device and window to a clean exit.
    (cd "$asan_build" && ctest --output-on-failure --no-tests=error -R '^standalone_plays_through_jack$')
    ;;
  all)
    # JUCE links plug-in modules with --no-undefined; the asan preset lets a sanitized module
    # leave the runtime's symbols to the program that loads it.
    configure "$asan_preset" "$asan_build"
    cmake --build "$asan_build" -j "$jobs"
    (cd "$asan_build" && ctest --output-on-failure -j "$jobs" -LE "stress|lanemath")

    configure tsan "$tsan_build"
    cmake --build "$tsan_build" -j "$jobs" --target reliability_processor
    TSAN_OPTIONS="suppressions=$here/tests/reliability/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
      "$tsan_build/tests/reliability/reliability_processor" --gtest_filter='Concurrency.*'

    ;;
  *)
    echo "usage: $0 [all|engine|ci]" >&2
    exit 2
    ;;
esac
