#!/usr/bin/env bash
# Runs the noise sample. With a display it opens the window until it is closed; where no
# display can be opened it runs on the headless screen for two seconds and leaves a PNG
# of the screen.
#   scripts/run-noise.sh [path of the noise program]
set -euo pipefail

program=${1:-build/default/samples/noise/noise}
if [ ! -x "$program" ]; then
  echo "run-noise: $program is not built (run: make build)" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${ZELVO_DISPLAY:-sdl}" != headless ]; then
  exec "$program"
fi

# Two seconds of retraces at the screen's rate (the headless screen's default is 60 Hz).
rate=60
if [[ ",${ZELVO_SCREEN:-}," =~ ,([0-9]+)hz, ]]; then
  rate=${BASH_REMATCH[1]}
fi
snapshot=${ZELVO_SNAPSHOT:-$(cd "$(dirname "$program")" && pwd)/noise.png}
rm -f "$snapshot"

ZELVO_DISPLAY=headless ZELVO_QUIT_AFTER=$((2 * rate)) ZELVO_SNAPSHOT="$snapshot" "$program"
echo "no display: the sample ran headless for two seconds; the screen is in $snapshot"
