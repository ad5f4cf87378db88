#!/usr/bin/env bash
# The R package: R CMD build makes a source tarball of bindings/r under
# build/r (in a copy of its own, so nothing is compiled or copied into the
# working tree; the package's cleanup brings in the library's and the host
# core's sources and the shared fixtures), and everything else uses that tarball
# alone: installing it (also with a user's FMA-contracting flags), checking
# the bits of both builds against the independent reference, and R CMD check
# --no-manual (the examples and the testthat tests, which read the fixtures
# and cross-check MASS::glm.nb). Fails unless the check's status is OK.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

for tool in R Rscript; do
  command -v "$tool" > /dev/null || { echo "r: skipped: $tool is not installed (Debian r-base-core)"; exit 77; }
done
for pkg in MASS testthat Matrix; do
  Rscript -e "quit(status = !requireNamespace('$pkg', quietly = TRUE))" > /dev/null 2>&1 ||
    { echo "r: skipped: R package $pkg is not installed (Debian r-cran-$(echo $pkg | tr A-Z a-z))"; exit 77; }
done

out=$root/build/r
rm -rf "$out" && mkdir -p "$out/lib" "$out/user-flags-lib" "$out/check"
export R_LIBS="$out/lib" MAKEFLAGS="-j${QUORVANE_JOBS:-2}"
# No network here: the check's look at a time server would only add a NOTE.
export _R_CHECK_SYSTEM_CLOCK_=FALSE

echo "r: R CMD build bindings/r (its cleanup brings in the sources it compiles)"
(cd "$out" && R CMD build --no-manual "$root/bindings/r" > build.log 2>&1) || { cat "$out/build.log"; exit 1; }
tarball=$(ls "$out"/Quorvane_*.tar.gz)

echo "r: R CMD INSTALL $(basename "$tarball")"
R CMD INSTALL -l "$out/lib" "$tarball" > "$out/install.log" 2>&1 || { cat "$out/install.log"; exit 1; }

# The package's compiled library gives the same bits as the independent
# reference, also when the user's own flags ask for FMA contraction: every
# object gets the floating-point flags last.
printf '%s\n' "CXX17FLAGS = -O3 -march=native -ffp-contract=fast" > "$out/user-flags.mk"
R_MAKEVARS_USER=$out/user-flags.mk R CMD INSTALL --no-test-load -l "$out/user-flags-lib" "$tarball" \
  > "$out/install-user-flags.log" 2>&1 || { cat "$out/install-user-flags.log"; exit 1; }
grep -q -- '-ffp-contract=fast.*-ffp-contract=off' "$out/install-user-flags.log" ||
  { echo "r: the user's flags did not come before the library's"; exit 1; }
for so in "$out/lib/Quorvane/libs/Quorvane.so" "$out/user-flags-lib/Quorvane/libs/Quorvane.so"; do
  echo "r: bits of ${so#$root/} against the reference"
  "$(command -v /usr/bin/python3 || command -v python3)" tests/reference/check_reference.py "$so" \
    --cases 300 --seed 5 | tail -n 1
done

echo "r: R CMD check --no-manual $(basename "$tarball")"
cp "$tarball" "$out/check/"
(cd "$out/check" && R CMD check --no-manual "$(basename "$tarball")" > check.log 2>&1) || true
log=$out/check/Quorvane.Rcheck/00check.log
if [ ! -f "$log" ] || ! grep -q '^Status: OK' "$log"; then
  cat "$out/check/check.log"
  for f in "$out"/check/Quorvane.Rcheck/tests/*.Rout.fail; do [ -f "$f" ] && cat "$f"; done
  echo "r: R CMD check did not end with status OK"; exit 1
fi
grep -E '^Status:' "$log"
# The tests once more, from the working tree against the installed package,
# with testthat's summary in the log.
(cd bindings/r/tests && Rscript -e 'library(testthat); library(Quorvane);
  r <- as.data.frame(test_dir("testthat", reporter = "summary", stop_on_failure = TRUE))
  cat(sprintf("r: testthat: %d expectations, %d failed\n", sum(r$nb), sum(r$failed)))')
