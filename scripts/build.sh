#!/bin/sh
# Configures and builds one build folder: build.sh DIR [cmake options...]
# TARGETS="a b" builds only those targets (and what they need).
set -eu
dir=$1
shift
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
# shellcheck disable=SC2086 # the targets are words
cmake --build "$dir" -j "$(nproc)" ${TARGETS:+--target $TARGETS}
