#!/usr/bin/env bash
# Takes a screenshot of the noise sample's window, title bar included, on a private X
# server (Xvfb with openbox) and writes it as a PNG.
#   scripts/screenshot-noise.sh [noise program] [output]
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/default/samples/noise/noise}
output=${2:-docs/noise.png}
for tool in Xvfb openbox xdotool xprop xwininfo import; do
  command -v "$tool" >/dev/null || { echo "screenshot-noise: $tool is missing (run: make deps)" >&2; exit 1; }
done
[ -x "$program" ] || { echo "screenshot-noise: $program is not built (run: make build)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the file descriptor given.
exec {displayfd}>"$work/display"
Xvfb -displayfd "$displayfd" -screen 0 640x480x24 -nolisten tcp 2>"$work/xvfb.log" &
pids+=($!)
exec {displayfd}>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshot-noise: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

openbox --config-file tests/e2e/openbox-rc.xml >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

# The sample quits by itself after a few seconds of frames.
ZELVO_DISPLAY=sdl ZELVO_QUIT_AFTER=600 "$program" &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^test \(Zelvo for BeOS v0\.1\)$' | head -n1)
sleep 1  # the window manager places the window, and noise is drawn

# The client area on the screen, and the frame around it (left, right, top, bottom).
geometry=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *//p" <<<"$geometry"; }
x=$(field "Absolute upper-left X") y=$(field "Absolute upper-left Y")
width=$(field Width) height=$(field Height)
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
crop="$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))"
mkdir -p "$(dirname "$output")"
import -window root -crop "$crop" +repage -strip "$output"
echo "wrote $output ($crop of the screen)"
