#!/usr/bin/env bash
# The Python package: the library built with CMake in build/python, then the
# unittest suite with Debian's /usr/bin/python3 (numpy and statsmodels, so the
# cross-checks against statsmodels run), and once more with the python3 on
# PATH when that is another interpreter (the package needs no numpy; only the
# numpy and statsmodels tests skip there).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

py=/usr/bin/python3
[ -x "$py" ] || py=$(command -v python3 || true)
[ -n "$py" ] || { echo "python: skipped: no python3 (Debian python3)"; exit 77; }
"$py" -c 'import numpy, statsmodels' 2> /dev/null ||
  { echo "python: skipped: $py lacks numpy or statsmodels (Debian python3-numpy python3-statsmodels)"; exit 77; }

cmake -S . -B build/python -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF \
      -DQUORVANE_BUILD_CLI=OFF > /dev/null
cmake --build build/python --target Quorvane -j "${QUORVANE_JOBS:-2}" > /dev/null
lib=$root/build/python/libQuorvane.so
export QUORVANE_LIBRARY=$lib PYTHONDONTWRITEBYTECODE=1

cd bindings/python
echo "python: $("$py" --version 2>&1) ($py), library $lib"
"$py" -m unittest discover -s tests -t .
other=$(command -v python3 || true)
if [ -n "$other" ] && [ "$(readlink -f "$other")" != "$(readlink -f "$py")" ] &&
   "$other" -c pass 2> /dev/null; then
  echo "python: $("$other" --version 2>&1) ($other)"
  "$other" -m unittest discover -s tests -t .
fi
