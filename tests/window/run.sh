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
exec xvfb-run -a -s "-screen 0 720x1100x24" "$@"
