#!/usr/bin/env bash
# Rows per second of `quorvane batch` on a 20,000 x 12 count matrix at
# 1, 2, 4, ... threads up to the machine's cores, and the efficiency against
# linear scaling from one thread (goal: at least 80% up to the core count).
#
#   bench/batch_scaling.sh [BUILD_DIR] [ROWS] [BATCH OPTION...]
#                                      (default build/bench, 20000; e.g. --method library)
#
# The matrix: 12 samples in three groups of four, negative-binomial counts
# (shape 2 to 20) whose row means spread from 1 to 1000, generated with a
# fixed seed. Each thread count is timed three times and the best is kept;
# the output is checked to be the same bytes at every thread count.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
rows=${2:-20000}
shift $(( $# < 2 ? $# : 2 ))
options=("$@")
cli=$build/quorvane
[ -x "$cli" ] || { echo "batch_scaling: no command-line host at $cli; build it first (cmake --preset bench && cmake --build --preset bench)" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$root/bench/batch/scaling_matrix.py" "$work/matrix.tsv" "$rows"
groups=a,a,a,a,b,b,b,b,c,c,c,c
cores=$(nproc)
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $cores cores; commit $(git -C "$root" describe --always --dirty); $rows rows x 12${options[*]:+; ${options[*]}}"
printf "%8s %12s %14s %11s\n" threads seconds rows/second efficiency
base=""
t=1
while :; do
  best=""
  for rep in 1 2 3; do
    start=$(date +%s%N)
    "$cli" --library "$build/libQuorvane.so" batch "$work/matrix.tsv" --groups $groups "${options[@]}" --threads $t -o "$work/out.$t.tsv"
    ns=$(( $(date +%s%N) - start ))
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  cmp -s "$work/out.1.tsv" "$work/out.$t.tsv" || { echo "batch_scaling: output at $t threads differs from 1 thread" >&2; exit 1; }
  rate=$(( rows * 1000000000 / best ))
  [ -z "$base" ] && base=$rate
  printf "%8d %12s %14d %10d%%\n" "$t" "$((best / 1000000)) ms" "$rate" "$(( 100 * rate / (base * t) ))"
  [ "$t" -ge "$cores" ] && break
  t=$((t * 2)); [ "$t" -gt "$cores" ] && t=$cores
done
