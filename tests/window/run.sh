#!/bin/sh
# Runs the window tests on a virtual X server. Skips (exit 77) only where none can be started.
set -u
for tool in xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
if ! xvfb-run -a -s "-screen 0 720x1100x24" true >/dev/null 2>&1; then
  echo "SKIPPED: no X server could be started here (xvfb-run failed)"
  exit 77
fi
# At exit LeakSanitizer stops every thread to scan it, and the video driver's own threads can crash
# its tracer (seen on a 2-core machine); the game's code is leak-checked by the headless tests.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
export ASAN_OPTIONS
exec xvfb-run -a -s "-screen 0 720x1100x24" "$@"
