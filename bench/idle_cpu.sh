#!/bin/sh
# CPU used by the window sitting idle on the home screen (under Xvfb), in % of one core.
# Usage: bench/idle_cpu.sh [SECONDS]   (needs build/bin/game; default 30 s)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-30}
store=$(mktemp -d)/save.db
# The first seconds load the scenes; the idle measurement starts after them.
xvfb-run -a -s "-screen 0 720x1280x24" sh -c "
  SDL_AUDIODRIVER=dummy ./build/bin/game --store $store --quit-after $((seconds + 3)) &
  pid=\$!
  sleep 3
  t0=\$(awk '{print \$14 + \$15}' /proc/\$pid/stat)
  sleep $seconds
  t1=\$(awk '{print \$14 + \$15}' /proc/\$pid/stat)
  wait \$pid
  hz=\$(getconf CLK_TCK)
  awk -v a=\$t0 -v b=\$t1 -v hz=\$hz -v s=$seconds 'BEGIN { printf \"idle CPU over %d s: %.2f %% of one core\\n\", s, (b - a) * 100 / hz / s }'
"
