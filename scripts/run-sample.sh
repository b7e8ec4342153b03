#!/usr/bin/env bash
# Runs a sample (make run: noise, make paint: paint, make plasma: plasma). With a display it
# opens the window until it is closed; where no display can be opened (the sample says so
# and ends) it runs on the headless screen, asked to close every two seconds until it ends
# (noise and plasma at the first request, paint, which asks first, at the second), and
# leaves a PNG of the screen.
#   scripts/run-sample.sh [path of the sample program]
set -euo pipefail

program=${1:-build/run/samples/noise/noise}
if [ ! -x "$program" ]; then
  echo "run-sample: $program is not built (run: make run)" >&2
  exit 1
fi
name=$(basename "$program")

# The display the environment names, unless headless is asked for. The sample's stderr is
# shown as it comes and kept, to tell "no display" from any other failure.
choice=${ZELVO_DISPLAY:-}
choice=${choice//[[:space:]]/}
if [ "${choice,,}" != headless ]; then
  errors=$(mktemp)
  trap 'rm -f "$errors"' EXIT
  status=0
  { "$program" 2>&1 1>&3 3>&- | tee "$errors" >&2; } 3>&1 || status=$?
  if [ "$status" -eq 0 ] || [ -n "$choice" ] || ! grep -q '^zelvo: no display can be opened' "$errors"; then
    exit "$status"
  fi
fi

# A close request every two seconds of retraces at the screen's rate (the headless
# screen's default is 60 Hz); the PNG shows the screen at the first.
rate=60
if [[ ",${ZELVO_SCREEN:-}," =~ ,\ *([0-9]+)[hH][zZ]\ *, ]]; then
  rate=${BASH_REMATCH[1]}
fi
snapshot=${ZELVO_SNAPSHOT:-$(cd "$(dirname "$program")" && pwd)/$name.png}
rm -f "$snapshot"

ZELVO_DISPLAY=headless ZELVO_QUIT_AFTER=$((2 * rate)) ZELVO_SNAPSHOT="$snapshot" "$program"
echo "the sample ran headless until it closed; the screen is in $snapshot"
