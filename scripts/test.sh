#!/bin/sh
# Installs what is missing, builds, and runs every test twice: a Release build, then a build
# with AddressSanitizer and UndefinedBehaviorSanitizer. Fails when any test fails.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The scene and template files are the generator's output, never edited by hand.
python3 tools/make_scenes.py --check
pyflakes3 tools/*.py tools/scenes/*.py
jobs=$(nproc)

# Formatting is checked, not reviewed: every C++ file must be as clang-format writes it.
find src tests gameserver bench \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 clang-format --dry-run --Werror

./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DRPG_TESTS=ON
ctest --test-dir build --output-on-failure -j "$jobs"

# A sanitizer report needs lines, not full debug information, and -O1 keeps every check: the two
# roughly halve the compile of this build.
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DRPG_TESTS=ON -DRPG_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# A short fuzz run of every reply-handler family (clang's libFuzzer), from the seed replies. Only
# the fuzzers are built: the game and the server are tested above.
families="account balance cloud video"
CXX=clang++ TARGETS=$(printf 'fuzz_%s ' $families) ./scripts/build.sh build-fuzz \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  -DRPG_TESTS=OFF -DRPG_FUZZ=ON
for family in $families; do
  mkdir -p "build-fuzz/corpus/$family"
  ASAN_OPTIONS=detect_leaks=0 ./build-fuzz/bin/fuzz_$family -max_total_time=15 -max_len=4096 \
    "build-fuzz/corpus/$family" "tests/fuzz/corpus/$family"
done
echo "all tests passed"
