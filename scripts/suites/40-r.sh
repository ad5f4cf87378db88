#!/usr/bin/env bash
# The R package: installed from the repository into a private library under
# build/, built into a source tarball, and checked from that tarball alone
# (R CMD check --no-manual runs the examples and the testthat tests, which
# cross-check theta against MASS::glm.nb). Fails on any check ERROR or WARNING.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

for tool in R Rscript; do
  command -v "$tool" > /dev/null || { echo "r: skipped: $tool is not installed (Debian r-base-core)"; exit 77; }
done
for pkg in MASS testthat; do
  Rscript -e "quit(status = !requireNamespace('$pkg', quietly = TRUE))" > /dev/null 2>&1 ||
    { echo "r: skipped: R package $pkg is not installed (Debian r-cran-$(echo $pkg | tr A-Z a-z))"; exit 77; }
done

out=$root/build/r
rm -rf "$out" && mkdir -p "$out/lib"
export R_LIBS="$out/lib" MAKEFLAGS="-j${QUORVANE_JOBS:-2}"

echo "r: R CMD INSTALL bindings/r"
R CMD INSTALL --preclean --clean -l "$out/lib" bindings/r > "$out/install.log" 2>&1 ||
  { cat "$out/install.log"; exit 1; }

# The package's compiled library gives the same bits as the independent
# reference, also when the user's own flags ask for FMA contraction: the
# library's objects get the floating-point flags last.
printf '%s\n' "CXX17FLAGS = -O3 -march=native -ffp-contract=fast" \
       "CFLAGS = -O3 -march=native -ffp-contract=fast" > "$out/user-flags.mk"
mkdir -p "$out/user-flags-lib"
R_MAKEVARS_USER=$out/user-flags.mk R CMD INSTALL --preclean --clean --no-test-load \
  -l "$out/user-flags-lib" bindings/r > "$out/install-user-flags.log" 2>&1 ||
  { cat "$out/install-user-flags.log"; exit 1; }
for so in "$out/lib/Quorvane/libs/Quorvane.so" "$out/user-flags-lib/Quorvane/libs/Quorvane.so"; do
  echo "r: bits of ${so#$root/} against the reference"
  "$(command -v python3 || echo /usr/bin/python3)" tests/reference/check_reference.py "$so" --cases 300 --seed 5 | tail -n 1
done
# configure copies the library sources into bindings/r/src (ignored by git);
# the tarball carries them, so the check below needs no repository.
(cd bindings/r && ./configure > /dev/null)
(cd "$out" && R CMD build --no-manual "$root/bindings/r" > build.log 2>&1) ||
  { cat "$out/build.log"; exit 1; }
tarball=$(ls "$out"/Quorvane_*.tar.gz)
mkdir -p "$out/check" && cp "$tarball" "$out/check/"
echo "r: R CMD check --no-manual $(basename "$tarball")"
(cd "$out/check" && R CMD check --no-manual "$(basename "$tarball")" > check.log 2>&1) || true
log=$out/check/Quorvane.Rcheck/00check.log
if [ ! -f "$log" ] || grep -q -E '^\* .*\.\.\. (ERROR|WARNING)|^Status: .*(ERROR|WARNING)' "$log" ||
   ! grep -q '^\* DONE' "$log"; then
  cat "$out/check/check.log"
  for f in "$out"/check/Quorvane.Rcheck/tests/*.Rout.fail; do [ -f "$f" ] && cat "$f"; done
  echo "r: R CMD check failed"; exit 1
fi
grep -E '^Status:' "$log" || true
# The tests once more, against the package installed from the repository,
# with testthat's summary in the log.
(cd bindings/r/tests && Rscript -e 'library(testthat); library(Quorvane);
  r <- as.data.frame(test_dir("testthat", reporter = "summary", stop_on_failure = TRUE))
  cat(sprintf("r: testthat: %d expectations, %d failed\n", sum(r$nb), sum(r$failed)))')
