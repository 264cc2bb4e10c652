#!/usr/bin/env bash
# Configures and builds Tavero into build/ (or the folder given as $BUILD_DIR) with the "default"
# preset of CMakePresets.json: Ninja, warnings as errors, RelWithDebInfo unless $BUILD_TYPE says
# otherwise. Further arguments go to cmake, e.g. -DCMAKE_CXX_COMPILER_LAUNCHER=ccache.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" --preset default -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
