#!/usr/bin/env bash
# The manual pages render without a warning, and `cpack -G DEB` makes a
# Debian package that lintian finds no error in: the program and
# tessel-convert-many, both manual pages compressed, the copyright file and
# the changelog, with the project's version. The package is installed into a
# scratch root (never the machine's own /usr), and the installed programs
# convert a drawing as the built one does.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

# Warnings of a manual page, as groff or mandoc gives them; "" when none.
page_warnings() {
  if command -v groff >/dev/null; then
    groff -ww -z -man "$1" 2>&1
  elif command -v mandoc >/dev/null; then
    # mandoc exits 2 for a warning and 3 or more for an error: either fails.
    mandoc -T lint -W warning "$1" 2>&1 || echo "mandoc finds faults in $1"
  else
    echo "neither groff nor mandoc is installed to check $1"
  fi
}
for page in tessel.1 tessel-convert-many.1; do
  warnings=$(page_warnings "$source_dir/man/$page")
  [ -z "$warnings" ] || fail "the manual page $page has warnings: $warnings"
done
# Every variable the program reads is in its page and the README.
page="$source_dir/man/tessel.1"
for variable in TSL_FMT_TERMINATOR VELT_FMT_RECL VELT_BUFFERED VELT_BLOCKSIZE \
    VELT_BUFFERCOUNT TSL_NOERROR_DIALOGS TSL_DISABLE_STACK_TRACE \
    TSL_DIAGNOSTIC_LOG_FILE TSL_DISABLE_DIAGNOSTIC_DISPLAY VELT0 \
    TSL__IS_DEBUGGER_PRESENT TSL_DEBUGGER_IS_PRESENT kvn_dump_flag \
    kestrel_dump_flag RIZ_ENABLE_VERBOSE_STACK_TRACE \
    TSL_ENABLE_VERBOSE_STACK_TRACE TSL_IGNORE_EXCEPTIONS TESSEL_STL \
    TESSEL_DXF_ENTITIES; do
  grep -q -- "$variable" "$page" || fail "the manual page lacks $variable"
  grep -q -- "$variable" "$source_dir/README.md" || fail "the README lacks $variable"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
package=$(ls "$scratch"/tessel_*.deb)
contents=$(dpkg-deb -c "$package")
for file in usr/bin/tessel usr/bin/tessel-convert-many \
    usr/share/man/man1/tessel.1.gz usr/share/man/man1/tessel-convert-many.1.gz \
    usr/share/doc/tessel/copyright usr/share/doc/tessel/changelog.gz; do
  grep -q " ./$file\$" <<<"$contents" || fail "no ./$file in: $contents"
done
version=$(dpkg-deb -f "$package" Version)
[ "$version" = "$(sed -n 's/^project(tessel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] ||
  fail "package version $version"
# A dynamically linked program depends on the C library's package; a static
# one needs none.
if ldd "$build_dir/tessel" >/dev/null 2>&1; then
  dpkg-deb -f "$package" Depends | grep -q libc6 || fail "no dependency on libc6"
fi

# lintian: warnings are allowed (docs/HACKING.md lists the one left and why),
# errors are not.
command -v lintian >/dev/null || fail "lintian is not installed: run install-build-deps.sh"
# Neither status stops the script here: lintian exits non-zero when it finds
# anything, and grep when nothing is left once its root notice is dropped;
# the findings themselves are judged below.
findings=$(lintian "$package" 2>&1 | grep -v '^running with root privileges' || true)
if grep -q '^E: ' <<<"$findings"; then
  fail "lintian finds errors: $findings"
fi

# Installed into a scratch root of its own, with a package database of its
# own; without root, unpacked there instead.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
# The scratch database holds no other package: the libraries a dynamically
# linked program depends on (a sanitizer's build) are the machine's own.
force=()
[ -z "$(dpkg-deb -f "$package" Depends)" ] || force=(--force-depends)
if [ "$(id -u)" = 0 ]; then
  dpkg --root="$root" --log=/dev/null --force-script-chrootless "${force[@]}" \
    -i "$package" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; fail "dpkg -i failed"; }
  dpkg --root="$root" -s tessel | grep -q '^Status: install ok' ||
    fail "the package is not installed in the scratch root"
else
  echo "not root: the package is unpacked into the scratch root, not installed"
  dpkg-deb -x "$package" "$root"
fi
# The pages are gzip files that hold the pages of the tree.
for page in tessel.1 tessel-convert-many.1; do
  cmp -s <(zcat "$root/usr/share/man/man1/$page.gz") "$source_dir/man/$page" ||
    fail "the installed $page is not the tree's"
done

# The installed programs: the version, then a drawing converted by
# tessel-convert-many as the built program converts it.
[ "$(env -i "$root/usr/bin/tessel" --version)" = "tessel $version" ] ||
  fail "the installed program's version"
mkdir "$scratch/run" "$scratch/single"
cp "$source_dir/examples/cube.dxf" "$scratch/run/part.dxf"
cp "$source_dir/examples/cube.dxf" "$scratch/single/part.dxf"
(cd "$scratch/run" && env -i PATH=/usr/bin:/bin "$root/usr/bin/tessel-convert-many" part.dxf) ||
  fail "tessel-convert-many failed with $?"
printf 'part.dxf\n' >"$scratch/single/input.txt"
(cd "$scratch/single" && env -i "$build_dir/tessel") || fail "the built program failed"
cmp "$scratch/run/part.stl" "$scratch/single/output.stl" ||
  fail "the installed programs' mesh differs from the built program's"
echo "package $package: version $version, no lintian error, installed and converting"
