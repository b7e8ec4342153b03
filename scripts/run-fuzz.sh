#!/usr/bin/env bash
# Runs every fuzz target of a build for ZELVO_FUZZ_SECONDS (default 300) each, keeping a
# corpus per target under <build dir>/fuzz-corpus. Usage: scripts/run-fuzz.sh <build dir>
set -euo pipefail
build=${1:?usage: run-fuzz.sh <build dir>}
seconds=${ZELVO_FUZZ_SECONDS:-300}
found=0
for target in "$build"/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  echo "=== $name: $seconds s"
  "$target" -max_total_time="$seconds" -max_len=4100 "$corpus"
done
[ "$found" = 1 ] || { echo "no fuzz targets under $build/tests/fuzz" >&2; exit 1; }
