#!/bin/sh
# Installs what is missing, builds, and runs every test twice: a Release build, then a build
# with AddressSanitizer and UndefinedBehaviorSanitizer. Fails when any test fails.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DRPG_TESTS=ON
ctest --test-dir build --output-on-failure -j "$jobs"

./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRPG_TESTS=ON -DRPG_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "all tests passed"
