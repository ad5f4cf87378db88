#!/usr/bin/env bash
# The library's own suites, natively: unit tests, export check, installed
# package consumer, bit-for-bit reference agreement (and any suite that adds
# itself under tests/).
set -euo pipefail
cd "$(dirname "$0")/../.."
# Warnings are errors here (CI), so what they find is mended, not ignored.
# The benchmarks are built too (not run), so that they keep building.
cmake --preset default -DQUORVANE_BUILD_BENCH=ON -DQUORVANE_WARNINGS_AS_ERRORS=${QUORVANE_WARNINGS_AS_ERRORS:-$([ "${CI:-}" = true ] && echo ON || echo OFF)}
cmake --build --preset default -j "${QUORVANE_JOBS:-2}"
ctest --preset default -j "${QUORVANE_JOBS:-2}"

# A user's aggressive flags (FMA contraction, -march=native) must not move a
# single bit: the library target's own flags override them. Checked against
# the independent reference.
cmake -S . -B build/user-flags -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF \
      -DQUORVANE_BUILD_CLI=OFF "-DCMAKE_CXX_FLAGS=-O3 -march=native -ffp-contract=fast" > /dev/null
cmake --build build/user-flags --target Quorvane -j "${QUORVANE_JOBS:-2}"
python3 tests/reference/check_reference.py build/user-flags/libQuorvane.so --cases 400 --seed 3
