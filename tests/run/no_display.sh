#!/usr/bin/env bash
# The script of make run, make paint and make plasma where no display can be opened: the
# sample says why, runs on the headless screen until it closes (paint asks first, and is
# ended by the second close request), and the script ends with status 0 and the path of the
# PNG it left. A display asked for explicitly gets no such fallback.
#   no_display.sh <run-sample.sh> <sample program>
set -euo pipefail

script=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(cd "$(dirname "$0")" && pwd)/../support/rules.sh"

fail() {
  echo "no_display: $*" >&2
  exit 1
}

# No X server named and SDL held to X11, so no display of this machine can be opened;
# leading NAME=value arguments add settings.
without_display() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u ZELVO_DISPLAY -u ZELVO_QUIT_AFTER SDL_VIDEODRIVER=x11 \
    ZELVO_SCREEN=" 320x200 , RGB16 , 120hz" ZELVO_SNAPSHOT="$work/sample.png" "$@"
}

status=0
out=$(without_display "$script" "$program" 2>"$work/errors") || status=$?
[ "$status" -eq 0 ] || fail "ended with status $status: $(cat "$work/errors")"
no_rule_broken "the sample" "$work/errors"
grep -q '^zelvo: no display can be opened (.*ZELVO_DISPLAY=headless' "$work/errors" || fail "no reason given: $(cat "$work/errors")"
[[ $out == *"$work/sample.png" ]] || fail "the PNG's path is not printed: $out"
[ "$(head -c 8 "$work/sample.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG at $work/sample.png"

status=0
without_display ZELVO_DISPLAY=sdl "$script" "$program" >/dev/null 2>"$work/errors" || status=$?
[ "$status" -eq 1 ] || fail "ZELVO_DISPLAY=sdl without a display ended with status $status"
no_rule_broken "the sample on ZELVO_DISPLAY=sdl" "$work/errors"
echo "no_display: $(basename "$program") ran headless and left a PNG; an explicit sdl display failed"
