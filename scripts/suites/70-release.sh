#!/usr/bin/env bash
# The release: scripts/release run twice on HEAD, at the same time and in
# folders of their own, and every artifact checked the way its channel
# checks it:
#
#  - the two runs made the same bytes (SHA256SUMS equal), and SHA256SUMS
#    verifies; every stated version is the header's;
#  - R: R CMD check --as-cran (the incoming checks that need the network
#    off, at most two cores as CRAN allows) ends with Status: OK; a copy of
#    bindings/r away from the repository does not build;
#  - Python: twine check --strict; the wheel installed into a fresh venv
#    with no source tree around, where the sdist's own tests run (with the
#    fixtures it carries); py.typed installed; the extension's glibc
#    symbol versions no newer than GLIBC_2.32;
#  - Debian: the three packages extracted with dpkg-deb -x; the command line
#    run from there with nothing on the library path, with the runtime
#    package alone beside it, printing the committed output; a C consumer
#    built against the -dev package by pkg-config and by find_package; the
#    ELF version node; lintian with no error;
#  - Windows: the zip's files, CRLF text, a stripped DLL with exactly two
#    exports and a version resource, whose code is the release build's
#    (whose tables tests/windows/check_dll_tables.cmake reads, as the
#    Windows suite does); under Wine the LoadLibrary checker
#    reproducing the conformance corpus with the zip's DLL, the zip's
#    quorvane.exe printing the committed output, and a consumer built
#    MSVC-style (clang --target=i686-pc-windows-msvc, lld-link against
#    Quorvane.lib) printing the bits the Linux packages' library gives.
#
# Exit 0 passed, 77 could not run here (it says what is missing), else failed.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$root/build/release-suite
jobs=${QUORVANE_JOBS:-2}
py=/usr/bin/python3

missing=()
for tool in git cmake cpack dpkg-deb lintian R zip unzip pandoc gzip llvm-dlltool lld-link clang \
            i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump i686-w64-mingw32-windres \
            i686-w64-mingw32-objcopy wine wineboot twine pkg-config; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
"$py" -c 'import build, venv' 2> /dev/null || missing+=("python3-build")
if [ ${#missing[@]} -gt 0 ]; then
  echo "release: SKIPPED: missing ${missing[*]} (scripts/install-deps installs them as root)"
  exit 77
fi

say() { echo "release: $*"; }
failures=()
fail() { failures+=("$1"); echo "release: FAIL $1" >&2; [ $# -lt 2 ] || printf '%s\n' "$2" >&2; }

export QUORVANE_ALLOW_PLACEHOLDER_MAINTAINER=1
half=$(( (jobs + 1) / 2 ))
start=$SECONDS
if [ "${QUORVANE_RELEASE_CHECK_ONLY:-0}" = 1 ] && [ -f "$out/dist-a/SHA256SUMS" ] && [ -f "$out/dist-b/SHA256SUMS" ]; then
  # While working on the checks: the two runs' artifacts as they are.
  say "QUORVANE_RELEASE_CHECK_ONLY=1: checking the artifacts already in $out"
  find "$out" -mindepth 1 -maxdepth 1 ! -name 'dist-[ab]' ! -name 'work-[ab]' ! -name 'release-[ab].log' \
    -exec rm -rf {} +
else
  rm -rf "$out" && mkdir -p "$out"
  say "scripts/release twice, at the same time (--jobs $half each)"
  bash scripts/release --jobs "$half" --out "$out/dist-a" --work "$out/work-a" > "$out/release-a.log" 2>&1 &
  first=$!
  bash scripts/release --jobs "$half" --out "$out/dist-b" --work "$out/work-b" > "$out/release-b.log" 2>&1 ||
    { cat "$out/release-b.log"; wait "$first" || true; exit 1; }
  wait "$first" || { cat "$out/release-a.log"; exit 1; }
  say "both runs done in $((SECONDS - start))s"
fi
dist=$out/dist-a
version=$(sed -n 's/^#define QUORVANE_VERSION_STRING "\(.*\)"$/\1/p' include/quorvane.h)
src=$out/work-a/quorvane-$version

# ---------------------------------------------------------------- the same bytes
if ! diff "$out/dist-a/SHA256SUMS" "$out/dist-b/SHA256SUMS" > "$out/reproducible.diff"; then
  fail "two runs on one commit made different artifacts" "$(cat "$out/reproducible.diff")"
fi
(cd "$dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not verify"
expected_files="Quorvane_$version.tar.gz libquorvane-dev_${version}_amd64.deb libquorvane1_${version}_amd64.deb
python/quorvane-$version-cp3*-linux_x86_64.whl python/quorvane-$version.tar.gz
quorvane-$version-windows-x86.zip quorvane-$version.tar.gz quorvane_${version}_amd64.deb"
for pattern in $expected_files; do
  compgen -G "$dist/$pattern" > /dev/null || fail "dist/ lacks $pattern"
done

# ---------------------------------------------------------------- R
say "R: R CMD check --as-cran Quorvane_$version.tar.gz"
mkdir -p "$out/r-check"
(cd "$out/r-check" &&
 _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=FALSE _R_CHECK_LIMIT_CORES_=true \
 OMP_THREAD_LIMIT=2 MAKEFLAGS=-j$jobs R CMD check --as-cran --no-manual "$dist/Quorvane_$version.tar.gz" \
   > check.log 2>&1) || true
log=$out/r-check/Quorvane.Rcheck/00check.log
if [ -f "$log" ] && grep -q '^Status: OK' "$log"; then
  say "R: $(grep '^Status:' "$log")"
else
  fail "R CMD check --as-cran did not end with Status: OK" "$(tail -n 40 "$out/r-check/check.log")"
fi
# Away from the repository the links to the sources dangle: no tarball.
cp -R bindings/r "$out/r-copy"
if (cd "$out" && R CMD build --no-manual r-copy > r-copy.log 2>&1); then
  fail "R CMD build of bindings/r away from the repository made a tarball without the sources"
fi

# ---------------------------------------------------------------- Python
say "Python: twine check --strict, the wheel in a fresh venv running the sdist's tests"
twine check --strict "$dist"/python/* > "$out/twine.log" 2>&1 || fail "twine check --strict" "$(cat "$out/twine.log")"
wheel=$(ls "$dist"/python/quorvane-*.whl)
"$py" -m venv --system-site-packages "$out/venv"
PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 "$out/venv/bin/pip" install -q --no-deps "$wheel"
mkdir -p "$out/sdist" && tar -xzf "$dist/python/quorvane-$version.tar.gz" -C "$out/sdist"
sdist_dir=$out/sdist/quorvane-$version
# Only the tests and their fixtures: `import quorvane` can only be the venv's.
rm -rf "$sdist_dir/quorvane"
installed=$(cd "$sdist_dir" && "$out/venv/bin/python" -c 'import os, quorvane; print(os.path.dirname(quorvane.__file__))')
case $installed in "$out/venv/"*) ;; *) fail "the sdist's tests import $installed, not the venv's" ;; esac
[ -f "$installed/py.typed" ] || fail "the installed package has no py.typed"
(cd "$sdist_dir" && env -u QUORVANE_SOURCE_ROOT -u PYTHONPATH MPLBACKEND=Agg PYTHONDONTWRITEBYTECODE=1 \
   "$out/venv/bin/python" -m unittest discover -s tests -t . > "$out/sdist-tests.log" 2>&1) ||
  fail "the sdist's tests against the installed wheel" "$(tail -n 30 "$out/sdist-tests.log")"
tail -n 3 "$out/sdist-tests.log" | sed 's/^/release: python: /'
glibc=$(objdump -T "$installed"/_core*.so | grep -o 'GLIBC_[0-9.]*' | sort -uV)
# The symbols that set the requirement (today log and log2 at GLIBC_2.29,
# and __libc_single_threaded, which libstdc++ 12's headers read, at 2.32).
recent=$(objdump -T "$installed"/_core*.so | awk '$0 ~ /GLIBC_2\.(29|[3-9][0-9])/ {print $NF "@" $(NF-1)}' |
         tr -d '()' | sort -u | tr '\n' ' ')
say "python: the extension needs $(echo $glibc | tr '\n' ' '); the newest by $recent"
newest=$(echo "$glibc" | tail -n 1)
[ "$(printf '%s\n' "$newest" GLIBC_2.32 | sort -V | tail -n 1)" = GLIBC_2.32 ] ||
  fail "the wheel's extension needs $newest, newer than GLIBC_2.32"

# ---------------------------------------------------------------- Debian
say "Debian: dpkg-deb -x, the command line from there, consumers of -dev, lintian"
debs=("$dist/libquorvane1_${version}_amd64.deb" "$dist/libquorvane-dev_${version}_amd64.deb"
      "$dist/quorvane_${version}_amd64.deb")
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$out/deb-all"; done
# The runtime and the command line alone, as a user without -dev has them.
for deb in "${debs[0]}" "${debs[2]}"; do dpkg-deb -x "$deb" "$out/deb-runtime"; done
libdir=$(dirname "$(find "$out/deb-all" -name 'libQuorvane.so.1' | head -n 1)")
for f in usr/bin/quorvane usr/share/man/man1/quorvane.1.gz usr/share/bash-completion/completions/quorvane \
         usr/include/quorvane.h usr/share/doc/libquorvane1/copyright usr/share/doc/quorvane/copyright; do
  [ -e "$out/deb-all/$f" ] || fail "the packages lack /$f"
done
[ ! -e "$out/deb-runtime/${libdir#$out/deb-all/}/libQuorvane.so" ] || fail "libquorvane1 holds the -dev link libQuorvane.so"
dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -xO ./shlibs 2> /dev/null | grep -q "^libQuorvane 1 libquorvane1 " ||
  fail "libquorvane1 has no shlibs file"
dpkg-deb -f "${debs[2]}" Depends | grep -q 'libquorvane1 (>= ' || fail "quorvane does not depend on libquorvane1"
nodes=$(objdump -T "$libdir/libQuorvane.so.1" | awk '$NF ~ /^(erste_Abl_func|newton_Shape)$/ {print $(NF-1), $NF}')
[ "$(echo "$nodes" | sort)" = "$(printf 'QUORVANE_1.0 erste_Abl_func\nQUORVANE_1.0 newton_Shape')" ] ||
  fail "the two functions are not exported under the version node QUORVANE_1.0" "$nodes"
for tree in deb-all deb-runtime; do
  cli=$out/$tree/usr/bin/quorvane
  loaded=$(env -u LD_LIBRARY_PATH -u QUORVANE_LIBRARY "$cli" --version | sed -n 's/^library //p')
  case $loaded in "$out/$tree/"*) ;; *) fail "$tree: quorvane loaded '$loaded', not the extracted library" ;; esac
  env -u LD_LIBRARY_PATH -u QUORVANE_LIBRARY "$cli" estimate examples/warpbreaks.csv > "$out/$tree-estimate.txt" &&
    cmp -s "$out/$tree-estimate.txt" tests/windows/warpbreaks_estimate.txt ||
    fail "$tree: quorvane estimate examples/warpbreaks.csv differs from the committed output"
done
# The bash completion, as bash-completion loads it: commands, options, values.
completions=$(bash -c 'source /usr/share/bash-completion/bash_completion && source "$1" &&
  for line in "quorvane es" "quorvane --library x sc" "quorvane batch m.tsv --th" \
              "quorvane estimate --delimiter se" "quorvane help pro"; do
    read -ra COMP_WORDS <<< "$line"; COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    COMP_LINE=$line; COMP_POINT=${#line}
    _quorvane quorvane "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"; echo "${COMPREPLY[*]}"
  done' _ "$out/deb-all/usr/share/bash-completion/completions/quorvane" 2>&1 | tr '\n' ' ')
[ "$completions" = "estimate score --threads semicolon profile " ] ||
  fail "the bash completion completes: $completions"
# The -dev package as its users consume it.
dev=$out/deb-all/usr
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc tests/release/bits_consumer.c $(pkg-config --cflags --libs quorvane) -o "$out/bits-linux" &&
  LD_LIBRARY_PATH=$libdir "$out/bits-linux" > "$out/bits-linux.txt" || fail "the pkg-config consumer of libquorvane-dev"
unset PKG_CONFIG_PATH
if cmake -S tests/consumer -B "$out/cmake-consumer" -DCMAKE_PREFIX_PATH="$dev" > "$out/cmake-consumer.log" 2>&1 &&
   cmake --build "$out/cmake-consumer" >> "$out/cmake-consumer.log" 2>&1 &&
   LD_LIBRARY_PATH=$libdir "$out/cmake-consumer/consumer" >> "$out/cmake-consumer.log" 2>&1; then :; else
  fail "the find_package consumer of libquorvane-dev" "$(tail -n 20 "$out/cmake-consumer.log")"
fi
python3 tests/release/check_versions.py "$src" --wheel "$wheel" --sdist "$dist/python/quorvane-$version.tar.gz" \
  --r-tarball "$dist/Quorvane_$version.tar.gz" --python "$out/venv/bin/python" \
  --cmake-version "$(find "$dev" -name QuorvaneConfigVersion.cmake)" \
  --deb "${debs[0]}" --deb "${debs[1]}" --deb "${debs[2]}" || fail "the artifacts state different versions"
lintian --tag-display-limit 0 "${debs[@]}" > "$out/lintian.log" 2>&1 || true
if grep -q '^E: ' "$out/lintian.log"; then fail "lintian reports errors" "$(grep '^E: ' "$out/lintian.log")"; fi
say "lintian: $(grep -c '^E: ' "$out/lintian.log" || true) errors, $(grep -c '^W: ' "$out/lintian.log" || true) warnings"

# ---------------------------------------------------------------- Windows
say "Windows: the zip, and under Wine the LoadLibrary checker, quorvane.exe and an MSVC-style consumer"
zipdir=$out/zip/quorvane-$version-windows-x86
mkdir -p "$out/zip" && unzip -q "$dist/quorvane-$version-windows-x86.zip" -d "$out/zip"
listing=$(cd "$zipdir" && ls | LC_ALL=C sort | tr '\n' ' ')
[ "$listing" = "LICENSE.txt NEWS.md Quorvane.dll Quorvane.dll.a Quorvane.lib README.md quorvane.def quorvane.exe quorvane.h " ] ||
  fail "the zip holds: $listing"
for text in LICENSE.txt NEWS.md README.md; do
  [ "$(grep -c $'\r$' "$zipdir/$text")" = "$(wc -l < "$zipdir/$text")" ] || fail "$text in the zip has lines without CRLF"
done
dll=$zipdir/Quorvane.dll
exports=$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | LC_ALL=C sort | tr '\n' ' ')
[ "$exports" = "erste_Abl_func newton_Shape " ] || fail "Quorvane.dll exports '$exports'"
if i686-w64-mingw32-objdump -h "$dll" | grep -q '\.debug'; then fail "Quorvane.dll carries debug sections"; fi
# The tables as the Windows suite reads them (cdecl returns, imports; the
# zip's quorvane.exe needs no MinGW runtime DLL), on the release build's DLL
# before stripping, whose code the zip's is.
cmake -DOBJDUMP="$(command -v i686-w64-mingw32-objdump)" \
      -DDLL="$src/build/release-windows-i686/Quorvane.dll" -DBUILD_DIR="$zipdir" \
      -P tests/windows/check_dll_tables.cmake > "$out/dll-tables.log" 2>&1 ||
  fail "the release build's DLL tables" "$(cat "$out/dll-tables.log")"
for file in "$src/build/release-windows-i686/Quorvane.dll" "$dll"; do
  i686-w64-mingw32-objcopy -O binary --only-section=.text "$file" "$out/$(basename "$(dirname "$file")").text"
done
cmp -s "$out/release-windows-i686.text" "$out/quorvane-$version-windows-x86.text" ||
  fail "stripping changed the code of Quorvane.dll"
i686-w64-mingw32-windres -i "$dll" -O rc 2> /dev/null | grep -q "VALUE \"FileVersion\", \"$version\"" ||
  fail "Quorvane.dll has no VERSIONINFO with FileVersion $version"
lib_symbols=$(llvm-nm "$zipdir/Quorvane.lib" 2> /dev/null | grep -o '__imp__[A-Za-z_]*' | sort -u | tr '\n' ' ')
[ "$lib_symbols" = "__imp__erste_Abl_func __imp__newton_Shape " ] || fail "Quorvane.lib imports '$lib_symbols'"

export WINEDEBUG=-all WINEPREFIX=$root/build/windows-i686/wineprefix
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  WINEPREFIX=$out/wineprefix
  say "preparing the Wine prefix $WINEPREFIX"
  wineboot --init > /dev/null 2>&1; wineserver --wait
fi
run_dir=$out/wine-run
mkdir -p "$run_dir"
cp "$zipdir"/Quorvane.dll "$zipdir"/quorvane.exe "$out/work-a/quorvane-$version/build/release-windows-i686/tests/windows/check_conformance_corpus.exe" "$run_dir/"
cp tests/windows/conformance_corpus.txt examples/warpbreaks.csv "$run_dir/"
(cd "$run_dir" && wine check_conformance_corpus.exe conformance_corpus.txt Quorvane.dll > corpus.log 2>&1) ||
  fail "the LoadLibrary checker with the zip's DLL" "$(tail -n 20 "$run_dir/corpus.log")"
tail -n 1 "$run_dir/corpus.log" | tr -d '\r' | sed 's/^/release: wine: /'
(cd "$run_dir" && wine quorvane.exe estimate warpbreaks.csv | tr -d '\r' > estimate.txt) &&
  cmp -s "$run_dir/estimate.txt" tests/windows/warpbreaks_estimate.txt ||
  fail "the zip's quorvane.exe estimate differs from the committed output"
# MSVC-style: clang for the MSVC target, lld-link against the zip's
# Quorvane.lib; no C runtime (Debian has none for MSVC), KERNEL32 through an
# import library made from a .def, as bits_consumer.c explains.
llvm-dlltool -m i386 -k -d tests/release/kernel32.def -l "$out/kernel32.lib" &&
clang --target=i686-pc-windows-msvc -ffreestanding -fno-stack-protector -mno-stack-arg-probe \
      -msse2 -mfpmath=sse -O1 -I "$zipdir" -c tests/release/bits_consumer.c -o "$out/bits_consumer.obj" &&
lld-link /nologo /subsystem:console /entry:consumer_entry /nodefaultlib /out:"$run_dir/bits_consumer.exe" \
         "$out/bits_consumer.obj" "$zipdir/Quorvane.lib" "$out/kernel32.lib" ||
  fail "building the MSVC-style consumer"
(cd "$run_dir" && wine bits_consumer.exe | tr -d '\r' > bits-windows.txt) &&
  cmp -s "$run_dir/bits-windows.txt" "$out/bits-linux.txt" ||
  fail "the MSVC-style consumer's bits differ from the Linux packages'" \
       "$(diff "$run_dir/bits-windows.txt" "$out/bits-linux.txt" || true)"
say "wine: the MSVC-style consumer printed $(wc -l < "$run_dir/bits-windows.txt") results, the Linux bits"

took=$((SECONDS - start))
if [ ${#failures[@]} -gt 0 ]; then
  say "${#failures[@]} checks failed (${took}s): ${failures[*]}"
  exit 1
fi
say "every artifact checked, and the two runs identical (${took}s)"
