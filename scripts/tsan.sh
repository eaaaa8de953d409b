#!/bin/sh
# The unit tests under ThreadSanitizer, built by clang++ (so the tests build with both compilers):
# run it for every change that touches threads and put its last line in the note. Not in test.sh,
# which it would make slower than its budget.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The unit tests and the two programs they start; the game server's own tests and the window
# test (a separate program, no threads of its own) are not built.
CXX=clang++ TARGETS=unit_tests ./scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DRPG_TESTS=ON -DRPG_TSAN=ON
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" -E '^(server_|window$)'
echo "all unit tests passed under ThreadSanitizer"
