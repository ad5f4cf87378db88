#!/usr/bin/env bash
# Times `quorvane batch` on a 100,000 x 12 matrix of negative-binomial counts
# (group means 0.5 to 1,000, theta 0.1 to 100, log-uniform) against a plain
# single-threaded loop of the library's estimator over the same rows, and
# measures the batch's own reading, parsing and writing by running it over a
# stand-in library that does no arithmetic.
#
#   bench/batch/run.sh [ROWS] [RUNS]        (defaults 100000 and 5)
#
# Builds a Release tree in build/batch-bench (QUORVANE_JOBS: parallel jobs). Needs numpy for the generator
# (Debian's python3-numpy, /usr/bin/python3). Prints each figure as the
# median of RUNS runs (the plain loop: 3 runs), then the two ratios. The CPU
# time of the all-cores run shows how many cores it actually had: on a
# machine that other work shares, the wall time says as much about the load
# as about the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
rows=${1:-100000}
runs=${2:-5}
out=build/batch-bench
jobs=${QUORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The plain loop and the stand-in library are targets of bench/ (which needs
# Google Benchmark, Debian's libbenchmark-dev, for its other targets).
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_BENCH=ON > /dev/null
cmake --build "$out" -j "$jobs" --target quorvane Quorvane quorvane_batch_plain_loop quorvane_stub_library > /dev/null
plain_loop="$out/bench/quorvane_batch_plain_loop"
stub="$out/bench/stub/libQuorvane.so"

data="$out/data/nb_${rows}x12.tsv"
if [ ! -s "$data" ]; then
  mkdir -p "$out/data"
  /usr/bin/python3 bench/batch/generate_matrix.py --rows "$rows" --samples 12 -o "$data"
fi
groups=$(/usr/bin/python3 bench/batch/generate_matrix.py --samples 12 --print-groups)
quorvane="$out/quorvane"
library="$out/libQuorvane.so"
cores=$(nproc 2>/dev/null || echo 1)
# The batch by the library's estimator, the one the plain loop runs (where
# the command line offers a choice of methods).
method=()
"$quorvane" batch --help 2>/dev/null | grep -q -- '--method' && method=(--method library)

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# One run of the command: "wall_seconds cpu_seconds" (user + system, all threads).
timed() {
  python3 -c '
import resource, subprocess, sys, time
t0 = time.perf_counter()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
wall = time.perf_counter() - t0
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{wall:.4f} {r.ru_utime + r.ru_stime:.4f}")' "$@"
}
wall() { timed "$@" | cut -d' ' -f1; }

plain=$(for _ in 1 2 3; do "$plain_loop" "$data" "$groups" "$library" "$out/plain_thetas.txt"; done | median)
batch_runs=$(for _ in $(seq "$runs"); do timed "$quorvane" batch "$data" --groups "$groups" "${method[@]}" -o "$out/batch.tsv"; done)
batch_all=$(cut -d' ' -f1 <<< "$batch_runs" | median)
batch_cpu=$(cut -d' ' -f2 <<< "$batch_runs" | median)
batch_one=$(wall "$quorvane" batch "$data" --groups "$groups" "${method[@]}" --threads 1 -o "$out/batch1.tsv")
io_all=$(for _ in $(seq "$runs"); do wall "$quorvane" batch "$data" --groups "$groups" "${method[@]}" --library "$stub" -o "$out/stub.tsv"; done | median)

# Both computed the same thetas, and the thread count changed nothing.
cut -f2 "$out/batch.tsv" | tail -n +2 | cmp -s - "$out/plain_thetas.txt" \
  || { echo "run.sh: batch and the plain loop disagree" >&2; exit 1; }
cmp -s "$out/batch.tsv" "$out/batch1.tsv" || { echo "run.sh: output depends on the thread count" >&2; exit 1; }

echo "rows                                   $rows x 12 ($(wc -c < "$data") bytes)"
echo "outcomes                               $(cut -f5 "$out/batch.tsv" | tail -n +2 | sort | uniq -c | awk '{printf "%s %s  ", $2, $1}')"
echo "cores                                  $cores (load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
echo "plain loop of newton_Shape, 1 thread   $plain s"
echo "quorvane batch, 1 thread               $batch_one s"
echo "quorvane batch, all cores              $batch_all s   (CPU $batch_cpu s: $(awk -v c="$batch_cpu" -v w="$batch_all" 'BEGIN {printf "%.1f", c / w}') cores busy on average)"
echo "quorvane batch, stand-in library       $io_all s   (reading, parsing, threads, formatting, writing)"
awk -v p="$plain" -v b="$batch_all" -v i="$io_all" 'BEGIN {
  printf "speed-up over the plain loop          %.1fx (goal: at least 10)\n", p / b
  printf "share of reading and writing          %.3f (goal: under 0.1)\n", i / b }'
