#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# With --fuzz, also clang 14 and its runtime for the libFuzzer targets; with
# --lint, the formatter and the linter that scripts/lint runs.
set -euo pipefail
# admesh and assimp (assimp-utils) read the program's output as real STL
# readers in the end-to-end tests; dpkg-dev, lintian and groff-base check the
# Debian package and the manual pages; strace counts the write calls of a run
# and the processes convert-many starts; python3-ezdxf reads DXF drawings as
# the independent judge of the reading by entities.
packages=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev admesh
          assimp-utils dpkg-dev lintian groff-base strace python3-ezdxf)
case "${1:-}" in
  --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
  --lint) packages+=(clang-format-14 clang-tidy-14) ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
