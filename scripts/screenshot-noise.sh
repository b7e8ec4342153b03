#!/usr/bin/env bash
# Takes a screenshot of the noise sample's window, title bar and frame included, on a private
# X server (Xvfb with openbox) and writes it as a PNG.
#   scripts/screenshot-noise.sh [--scale N] [noise program] [output]
# The program is by default the one make run builds (or else make build's); the output is by
# default build/noise.png (build/noise-scale<N>.png with --scale), so the pictures of docs/
# change only when named. The screen is large enough for the whole window at that scale.
set -euo pipefail
cd "$(dirname "$0")/.."

scale=1
if [ "${1:-}" = --scale ]; then
  scale=${2:?--scale needs a number}
  shift 2
fi
[[ $scale =~ ^[1-9][0-9]*$ ]] || { echo "screenshot-noise: --scale takes a whole number, not '$scale'" >&2; exit 1; }
program=${1:-}
if [ -z "$program" ]; then
  for tree in build/run build/default; do
    program=$tree/samples/noise/noise
    [ -x "$program" ] && break
  done
fi
suffix=""
[ "$scale" -eq 1 ] || suffix=-scale$scale
output=${2:-build/noise$suffix.png}
for tool in Xvfb openbox xdotool xprop xwininfo import; do
  command -v "$tool" >/dev/null || { echo "screenshot-noise: $tool is missing (run: make deps)" >&2; exit 1; }
done
[ -x "$program" ] || { echo "screenshot-noise: $program is not built (run: make run)" >&2; exit 1; }
# The window's title, from the header the sample and its tests take it from, as a pattern.
title=$(sed -n 's/^#define NOISE_TITLE "\(.*\)"$/\1/p' samples/noise/noise_title.h)
[ -n "$title" ] || { echo "screenshot-noise: no NOISE_TITLE in samples/noise/noise_title.h" >&2; exit 1; }
title_pattern="^$(sed 's/[][\\.*^$(){}?+|]/\\&/g' <<<"$title")\$"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The sample's picture is 320x200; the screen leaves room around the window and its frame.
screen_width=$((320 * scale + 160))
screen_height=$((200 * scale + 160))
[ "$screen_width" -ge 640 ] || screen_width=640
[ "$screen_height" -ge 480 ] || screen_height=480

# Xvfb picks a free display number and writes it to the file descriptor given.
exec {displayfd}>"$work/display"
Xvfb -displayfd "$displayfd" -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp 2>"$work/xvfb.log" &
pids+=($!)
exec {displayfd}>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshot-noise: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

openbox --config-file tests/e2e/openbox-rc.xml >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

# The sample quits by itself after a few seconds of frames.
scale_option=()
[ "$scale" -eq 1 ] || scale_option=(--scale "$scale")
ZELVO_DISPLAY=sdl ZELVO_QUIT_AFTER=600 "$program" "${scale_option[@]}" &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name "$title_pattern" | head -n1)
sleep 1  # the window manager places the window, and noise is drawn

# The client area on the screen, and the frame around it (left, right, top, bottom).
geometry=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *//p" <<<"$geometry"; }
x=$(field "Absolute upper-left X") y=$(field "Absolute upper-left Y")
width=$(field Width) height=$(field Height)
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
if [ $((x - left)) -lt 0 ] || [ $((y - top)) -lt 0 ] || [ $((x + width + right)) -gt "$screen_width" ] ||
   [ $((y + height + bottom)) -gt "$screen_height" ]; then
  echo "screenshot-noise: the window's frame is not whole on the ${screen_width}x${screen_height} screen" >&2
  exit 1
fi
crop="$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))"
mkdir -p "$(dirname "$output")"
import -window root -crop "$crop" +repage -strip "$output"
echo "wrote $output ($crop of the screen)"
