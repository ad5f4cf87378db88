#!/usr/bin/env bash
# The Python package, installed as a user installs it and tested as installed:
#
#  1. a copy of the package and the C++ sources it compiles (so the build
#     leaves nothing in the source tree), a wheel built from it offline
#     (pip --no-build-isolation, Debian's setuptools and pybind11) under
#     hostile CFLAGS (-Ofast -ffp-contract=fast -march=native), installed
#     into a fresh venv of Debian's /usr/bin/python3 with the system's
#     numpy, pandas, statsmodels, matplotlib and mpmath (all of them, so no
#     test skips); the unittest suite then runs from a
#     folder outside the source tree against that installation;
#  2. the same wheel in a venv without the system's packages: the package
#     works without numpy;
#  3. an sdist made from the copy, which carries the C++ sources itself,
#     built with the default flags and installed into a third venv, and the
#     shared fixture checked there;
#  4. the package built with AddressSanitizer and UBSan, and the tests run
#     once more with the runtimes preloaded into Python.
#
# The folder is build/python (QUORVANE_PYTHON_BUILD to change it).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$root/${QUORVANE_PYTHON_BUILD:-build/python}

py=/usr/bin/python3
[ -x "$py" ] || { echo "python: skipped: no /usr/bin/python3 (Debian python3)"; exit 77; }
need=(venv:python3-venv setuptools:python3-setuptools
      pybind11:python3-pybind11 numpy:python3-numpy pandas:python3-pandas
      statsmodels:python3-statsmodels matplotlib:python3-matplotlib mpmath:python3-mpmath
      scipy:python3-scipy)
missing=()
for m in "${need[@]}"; do
  "$py" -c "import ${m%%:*}" 2> /dev/null || missing+=("${m#*:}")
done
[ -f "$("$py" -c 'import sysconfig; print(sysconfig.get_paths()["include"])')/Python.h" ] ||
  missing+=(python3-dev)
if [ ${#missing[@]} -gt 0 ]; then
  echo "python: skipped: $py lacks Debian packages: ${missing[*]}"; exit 77
fi
export PYTHONDONTWRITEBYTECODE=1 PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
export QUORVANE_BUILD_JOBS=${QUORVANE_JOBS:-2}
unset QUORVANE_LIBRARY PYTHONPATH

rm -rf "$out"
mkdir -p "$out/tree/bindings" "$out/dist" "$out/run"
cp -r src host include LICENSE MAINTAINER "$out/tree/"
cp -r bindings/python "$out/tree/bindings/python"
rm -rf "$out/tree/bindings/python/"{build,dist,csrc,*.egg-info}
pkg=$out/tree/bindings/python

# Debian's venv module brings pip only with python3-venv's wheels.
"$py" -m venv --system-site-packages "$out/venv" > /dev/null 2>&1 ||
  { echo "python: skipped: $py cannot make a venv with pip (Debian python3-venv)"; exit 77; }
echo "python: $("$py" --version 2>&1) ($py): building the wheel"
# With flags that would change the bits if they reached the library (FMA
# contraction, fast math, which also links crtfastmath.o's flush-to-zero
# into a shared object): the tests' exact bits show that they do not.
CFLAGS="-Ofast -ffp-contract=fast -march=native" CXXFLAGS="-Ofast -ffp-contract=fast" \
  "$out/venv/bin/pip" wheel -q --no-build-isolation --no-deps -w "$out/dist" "$pkg"
wheel=$(ls "$out"/dist/quorvane-*.whl)
"$out/venv/bin/pip" install -q --no-deps "$wheel"

# From outside the source tree, so `import quorvane` can only be the venv's.
cp -r bindings/python/tests "$out/run/tests"
cd "$out/run"
installed=$("$out/venv/bin/python" -c 'import quorvane; print(quorvane.__file__)')
case $installed in "$out/venv/"*) ;; *) echo "python: imported $installed, not the venv's" >&2; exit 1 ;; esac
echo "python: testing $installed"
QUORVANE_SOURCE_ROOT=$root "$out/venv/bin/python" -m unittest discover -s tests -t .

echo "python: without numpy"
"$py" -m venv "$out/venv-bare"
"$out/venv-bare/bin/pip" install -q --no-deps "$wheel"
QUORVANE_SOURCE_ROOT=$root "$out/venv-bare/bin/python" - << 'EOF'
import importlib.util, quorvane
assert importlib.util.find_spec("numpy") is None, "numpy is importable"
from tests.shared_fixtures import front_end_cases, same_bits
for case in front_end_cases():
    fit = quorvane.theta_ml(case["counts"], case["groups"])
    assert same_bits(fit.theta, case["theta"]) and same_bits(fit.se, case["se"]), case["name"]
print(f"python: {len(front_end_cases())} fixture cases give the same bits without numpy")
EOF

echo "python: from an sdist"
(cd "$pkg" && "$out/venv/bin/python" setup.py -q sdist -d "$out/dist" > /dev/null)
sdist=$(ls "$out"/dist/quorvane-*.tar.gz)
listing=$(tar -tzf "$sdist")
grep -q '/csrc/host/shape_fit.cpp$' <<< "$listing" || { echo "python: $sdist lacks csrc/" >&2; exit 1; }
mkdir -p "$out/sdist" && tar -xzf "$sdist" -C "$out/sdist"
"$py" -m venv --system-site-packages "$out/venv-sdist"
# Unpacked away from the repository, the sdist can only build from its csrc/.
"$out/venv-sdist/bin/pip" install -q --no-build-isolation --no-deps "$out"/sdist/quorvane-*/
QUORVANE_SOURCE_ROOT=$root "$out/venv-sdist/bin/python" -m unittest tests.test_front_end_cases

echo "python: under AddressSanitizer and UBSan"
asan=$(gcc -print-file-name=libasan.so) ubsan=$(gcc -print-file-name=libubsan.so)
"$py" -m venv --system-site-packages "$out/venv-asan"
CFLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -O1" LDFLAGS="-fsanitize=address,undefined" \
  "$out/venv-asan/bin/pip" install -q --no-build-isolation --no-deps "$pkg"
cd "$out/run"
LD_PRELOAD="$asan $ubsan" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  MPLBACKEND=Agg QUORVANE_SOURCE_ROOT=$root "$out/venv-asan/bin/python" -m unittest discover -s tests -t .
