#!/usr/bin/env bash
# Builds Tavero (scripts/build.sh, into build/ or $BUILD_DIR) and makes its Debian package there,
# tavero_<version>_<architecture>.deb, with cpack. Extra arguments go to cmake. Install it with
#   sudo apt-get install ./build/tavero_*.deb
# Warnings do not stop this build: a packager's compiler may warn where ours does not. The
# developers' scripts and CI keep them errors (an extra -DTAVERO_WERROR=ON here does too).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
build="${BUILD_DIR:-$root/build}"
BUILD_DIR="$build" "$root/scripts/build.sh" -DTAVERO_WERROR=OFF "$@"
cd "$build"
rm -f tavero_*.deb
cpack -G DEB
ls "$build"/tavero_*.deb
