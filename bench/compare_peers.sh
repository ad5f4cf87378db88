#!/usr/bin/env bash
# This library beside its peers, in one run on the same generated data sets:
# negative-binomial counts of three groups (shape 2, group means 0.8, 1 and
# 1.2 times 1 ... 10000), 12, 99 and 999 observations.
#
#   bench/compare_peers.sh [BUILD_DIR]      (default build/bench)
#
# Times this library through .C from R and through its R host (the Quorvane package, installed
# from bindings/r into a scratch library, when that works),
# its Python host and its command line, against MASS::theta.ml,
# glmGamPoi::overdispersion_mle (without Cox-Reid) and statsmodels, and
# prints the ratios. Peers that are missing are named and skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
lib=$build/libQuorvane.so
cli=$build/quorvane
[ -f "$lib" ] || { echo "compare_peers: $lib not found; build first (cmake --preset bench && cmake --build --preset bench)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The R package builds the library's sources itself; install it from a copy
# of the repository's layout so nothing is written into the source tree.
mkdir -p "$work/repo/bindings" "$work/rlib"
cp -r "$root/bindings/r" "$work/repo/bindings/r" 2>/dev/null || true
ln -s "$root/src" "$work/repo/src"; ln -s "$root/include" "$work/repo/include"
if [ -d "$work/repo/bindings/r" ] &&
   R CMD INSTALL --no-test-load --library="$work/rlib" "$work/repo/bindings/r" > "$work/r-install.log" 2>&1; then
  export R_LIBS="$work/rlib${R_LIBS:+:$R_LIBS}"
else
  echo "compare_peers: the R package did not install (see below); R times use .C" >&2
  tail -5 "$work/r-install.log" >&2 || true
fi

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; commit $(git -C "$root" rev-parse --short HEAD)"
Rscript "$root/bench/compare_peers.R" generate "$work"
Rscript "$root/bench/compare_peers.R" time "$work" "$lib"
/usr/bin/python3 "$root/bench/compare_peers.py" "$work" "$lib" "$cli" "$root"
