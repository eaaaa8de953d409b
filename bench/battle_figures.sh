#!/bin/sh
# Battle figures with the machine they were taken on: one turn, a kill, a whole automatic run of
# level 1, the heap of a long secret-realm run, and a turn with a full skill bar (time and heap
# allocations; bench/alloc_sources.py says where they come from).
# Usage: bench/battle_figures.sh [BUILD_DIR] [extra benchmark flags]   (default build dir: build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
echo "cores: $(nproc)  load: $(cut -d' ' -f1-3 /proc/loadavg)  cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet 2>/dev/null || echo ' (with local changes)')"
"$build/bin/BattleBench" --benchmark_counters_tabular=true "$@"
"$build/bin/SkillTurnBench" --benchmark_counters_tabular=true "$@"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
