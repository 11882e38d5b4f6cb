#!/usr/bin/env bash
# Builds everything and runs every test. Tests that need a window run on an Xvfb of their own.
#   scripts/test.sh             the normal build in build/
#   scripts/test.sh --sanitize  an AddressSanitizer and UBSan build in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

export BUILD_DIR=build CMAKE_ARGS="-DCARVOK_WERROR=ON"
if [ "${1:-}" = "--sanitize" ]; then
  export BUILD_DIR=build-sanitize CMAKE_ARGS="-DCARVOK_WERROR=ON -DCARVOK_SANITIZE=ON -DCARVOK_BENCH=OFF"
  export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
scripts/build.sh

# Each window test starts its own Xvfb (tests/support/ownDisplay.sh), so no display is shared.
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)"
