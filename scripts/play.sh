#!/bin/sh
# Installs what is missing, builds the game (Release) and starts it in a window.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DRPG_TESTS=OFF
exec ./build/bin/game "$@"
