#!/usr/bin/env bash
# Each libFuzzer target for a bounded time (QUORVANE_FUZZ_SECONDS each, 20 by
# default: about 100 s for the five), starting from a scratch copy of its
# seed corpus under fuzz/corpus/, so the repository's seeds stay as they are.
# Every seed runs first; then the fuzzer mutates. A crash, a sanitizer
# report, a disagreement with the reference or a hang (an input running past
# 10 seconds) fails the suite; the input that did it is kept under
# build/fuzz/artifacts/ with the command that replays it.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${QUORVANE_JOBS:-2}
seconds=${QUORVANE_FUZZ_SECONDS:-20}

if ! command -v clang++ > /dev/null; then
  echo "fuzz: clang++ is not installed (scripts/install-deps installs clang and libclang-rt-14-dev)"
  exit 77
fi
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
failed=0
for target in library long_table count_matrix gzip score; do
  exe=build/fuzz/fuzz/${target}_fuzzer
  if [ ! -x "$exe" ]; then
    echo "fuzz: $exe was not built (is the command-line host in this build?)"
    failed=1
    continue
  fi
  rm -f "$artifacts/$target"-*
  mkdir "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target"/
  log=$work/$target.log
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$target-" "$work/$target" > "$log" 2>&1; then
    echo "fuzz: $target: $(grep -a '^stat::number_of_executed_units' "$log" | awk '{print $2}') inputs in ${seconds}s, nothing found"
  else
    failed=1
    echo "fuzz: $target FAILED:"
    # What went wrong, from the first report line on (the harness's own
    # message, a sanitizer's, or libFuzzer's timeout), without the stack.
    grep -a -v '^#[0-9]' "$log" | grep -a -m 1 -B 4 -A 12 -E 'ERROR|runtime error|timeout|deadly signal' || tail -n 30 "$log"
    for input in "$artifacts/$target"-*; do
      [ -e "$input" ] && echo "fuzz: replay with: $exe $input"
    done
  fi
done
exit $failed
