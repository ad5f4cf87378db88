#!/usr/bin/env bash
# This library beside its peers, in one run on the same generated data sets:
# negative-binomial counts of three groups (shape 4, group means 0.8, 1 and
# 1.2 times 1 ... 10^5), 12, 99 and 999 observations; 10^4 to 10^7
# observations of mean 10; six counts next to 2^31 - 1 (compare_peers.R).
#
#   bench/compare_peers.sh [BUILD_DIR]      (default build/bench)
#
# Times the R host (the Quorvane package, installed from bindings/r into a
# scratch library, when that works) by maximum likelihood and by the
# library's method, the library through .C from R, the Python host and the
# command line, against MASS::theta.ml, glmGamPoi::overdispersion_mle
# (without Cox-Reid) and statsmodels, and prints the ratios. Peers that are
# missing are named and skipped. QUORVANE_BENCH_REPS (default 7 for R, 5 for
# Python and the command line) sets the interleaved repetitions;
# QUORVANE_JOBS (default 4) the compile jobs of the R package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/bench}" 2>/dev/null && pwd) ||
  { echo "compare_peers: ${1:-$root/build/bench} is not a folder; build first (cmake --preset bench && cmake --build --preset bench)" >&2; exit 1; }
lib=$build/libQuorvane.so
cli=$build/quorvane
[ -f "$lib" ] || { echo "compare_peers: $lib not found; build first (cmake --preset bench && cmake --build --preset bench)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The R package builds the library's and the host core's sources itself;
# install it from a copy (its configure finds the sources through
# QUORVANE_SOURCE_DIR), so nothing is written into the source tree.
mkdir -p "$work/rpkg" "$work/rlib"
cp -r "$root/bindings/r" "$work/rpkg/Quorvane" 2>/dev/null || true
if [ -d "$work/rpkg/Quorvane" ] &&
   QUORVANE_SOURCE_DIR=$root MAKEFLAGS="-j${QUORVANE_JOBS:-4}" R CMD INSTALL --no-test-load --library="$work/rlib" "$work/rpkg/Quorvane" \
     > "$work/r-install.log" 2>&1; then
  export R_LIBS="$work/rlib${R_LIBS:+:$R_LIBS}"
else
  echo "compare_peers: the R package did not install (see below); R times use .C" >&2
  tail -5 "$work/r-install.log" >&2 || true
fi

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; commit $(git -C "$root" describe --always --dirty)"
Rscript "$root/bench/compare_peers.R" generate "$work"
Rscript "$root/bench/compare_peers.R" time "$work" "$lib" "${QUORVANE_BENCH_REPS:-7}"
# The Python package, built into a venv of Debian's python3 (which has numpy
# and statsmodels) the way a user installs it.
py=/usr/bin/python3
if /usr/bin/python3 -m venv --system-site-packages "$work/venv" > /dev/null 2>&1 &&
   "$work/venv/bin/python" -m pip install --no-build-isolation --no-deps --quiet "$root/bindings/python" \
     > "$work/pip.log" 2>&1; then
  py=$work/venv/bin/python
else
  echo "compare_peers: the Python package did not install; its rows are skipped" >&2
fi
(cd "$work" && "$py" "$root/bench/compare_peers.py" "$work" "$lib" "$cli" "$root")
