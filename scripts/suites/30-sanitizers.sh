#!/usr/bin/env bash
# The whole CTest suite twice more: under AddressSanitizer with
# UndefinedBehaviorSanitizer (preset asan: out-of-bounds reads, use after
# free, leaks, signed overflow, bad shifts and conversions), and under
# ThreadSanitizer (preset tsan: data races between concurrent calls). Any
# report fails the test that triggered it, and so this suite.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${QUORVANE_JOBS:-2}

# A report ends the process with an error; leaks count; stack use after
# return and initialisation order are checked too.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

failed=0
for preset in asan tsan; do
  echo "---- $preset"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" || failed=1
done
exit $failed
