#!/usr/bin/env bash
# The manual page renders without a warning, and `cpack -G DEB` makes a
# Debian package that holds the program and the page, with the project's
# version. Usage: package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
page="$source_dir/man/tessel.1"

fail() { echo "FAIL: $*" >&2; exit 1; }

if command -v groff >/dev/null; then
  warnings=$(groff -ww -z -man "$page" 2>&1)
elif command -v mandoc >/dev/null; then
  # mandoc exits 2 for a warning and 3 or more for an error: either fails.
  if ! warnings=$(mandoc -T lint -W warning "$page" 2>&1); then
    fail "mandoc finds faults in the manual page: $warnings"
  fi
else
  fail "neither groff nor mandoc is installed to check the manual page"
fi
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
# Every variable the program reads is in the page.
for variable in TSL_FMT_TERMINATOR VELT_FMT_RECL VELT_BUFFERED VELT_BLOCKSIZE \
    VELT_BUFFERCOUNT TSL_NOERROR_DIALOGS TSL_DISABLE_STACK_TRACE \
    TSL_DIAGNOSTIC_LOG_FILE TSL_DISABLE_DIAGNOSTIC_DISPLAY VELT0 \
    TSL__IS_DEBUGGER_PRESENT TSL_DEBUGGER_IS_PRESENT kvn_dump_flag \
    kestrel_dump_flag RIZ_ENABLE_VERBOSE_STACK_TRACE \
    TSL_ENABLE_VERBOSE_STACK_TRACE TSL_IGNORE_EXCEPTIONS TESSEL_DXF_ENTITIES; do
  grep -q -- "$variable" "$page" || fail "the manual page lacks $variable"
  grep -q -- "$variable" "$source_dir/README.md" || fail "the README lacks $variable"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
package=$(ls "$scratch"/tessel_*.deb)
contents=$(dpkg-deb -c "$package")
grep -q ' ./usr/bin/tessel$' <<<"$contents" || fail "no ./usr/bin/tessel in: $contents"
grep -q ' ./usr/share/man/man1/tessel.1$' <<<"$contents" ||
  fail "no manual page in: $contents"
version=$(dpkg-deb -f "$package" Version)
[ "$version" = "$(sed -n 's/^project(tessel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] ||
  fail "package version $version"
# A dynamically linked program depends on the C library's package; a static
# one needs none.
if ldd "$build_dir/tessel" >/dev/null 2>&1; then
  dpkg-deb -f "$package" Depends | grep -q libc6 || fail "no dependency on libc6"
fi

# The packaged program is the one built: it converts an empty drawing.
dpkg-deb -x "$package" "$scratch/root"
mkdir "$scratch/run"
cd "$scratch/run"
printf 'none.dxf\n' >input.txt
env -i "$scratch/root/usr/bin/tessel" || fail "the packaged program failed with $?"
[ "$(cat output.stl)" = $'solid sample\r\nendsolid sample\r' ] || fail "output: $(od -c output.stl)"
echo "package $package: program and manual page, version $version"
