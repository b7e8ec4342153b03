#!/usr/bin/env bash
# Runs the noise sample. With a display it opens the window until it is closed; where no
# display can be opened (the sample says so and ends) it runs on the headless screen for
# two seconds and leaves a PNG of the screen.
#   scripts/run-noise.sh [path of the noise program]
set -euo pipefail

program=${1:-build/run/samples/noise/noise}
if [ ! -x "$program" ]; then
  echo "run-noise: $program is not built (run: make run)" >&2
  exit 1
fi

# The display the environment names, unless headless is asked for. The sample's stderr is
# shown as it comes and kept, to tell "no display" from any other failure.
choice=${ZELVO_DISPLAY:-}
choice=${choice//[[:space:]]/}
if [ "${choice,,}" != headless ]; then
  errors=$(mktemp)
  trap 'rm -f "$errors"' EXIT
  status=0
  { "$program" 2>&1 1>&3 3>&- | tee "$errors" >&2; } 3>&1 || status=$?
  if [ "$status" -eq 0 ] || [ -n "$choice" ] || ! grep -q '^no display can be opened' "$errors"; then
    exit "$status"
  fi
fi

# Two seconds of retraces at the screen's rate (the headless screen's default is 60 Hz).
rate=60
if [[ ",${ZELVO_SCREEN:-}," =~ ,\ *([0-9]+)[hH][zZ]\ *, ]]; then
  rate=${BASH_REMATCH[1]}
fi
snapshot=${ZELVO_SNAPSHOT:-$(cd "$(dirname "$program")" && pwd)/noise.png}
rm -f "$snapshot"

ZELVO_DISPLAY=headless ZELVO_QUIT_AFTER=$((2 * rate)) ZELVO_SNAPSHOT="$snapshot" "$program"
echo "the sample ran headless for two seconds; the screen is in $snapshot"
