#!/usr/bin/env bash
# The library's own suites, natively: unit tests, export check, installed
# package consumer, bit-for-bit reference agreement (and any suite that adds
# itself under tests/).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default
cmake --build --preset default -j "${QUORVANE_JOBS:-2}"
ctest --preset default -j "${QUORVANE_JOBS:-2}"
