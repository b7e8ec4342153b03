#!/usr/bin/env bash
# Tests how scripts/test-matrix.sh treats the platform's configurations by their SDK, on a
# copy of the script and the presets (so no configuration is built): without
# ZELVO_PLATFORM_SDK, with CI=true or not, both are skipped with the reason and the way to get
# an SDK, and the run ends with status 0; set to a folder without the SDK's headers, both fail.
#   matrix_sdk_test.sh <source dir>
set -euo pipefail

source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts"
cp "$source_dir/scripts/test-matrix.sh" "$work/tree/scripts/"
cp "$source_dir/CMakePresets.json" "$work/tree/"

fail() {
  echo "matrix: $*" >&2
  exit 1
}

# Runs the platform's configurations; prints the output, then the exit status.
matrix() {
  local status=0 output
  output=$(env -u ZELVO_PLATFORM_SDK "$@" ZELVO_TEST_CONFIGS="haiku-x86_64 haiku-x86" \
           "$work/tree/scripts/test-matrix.sh" 2>&1) || status=$?
  printf '%s\n%s\n' "$output" "$status"
}

# Each case: the environment, the status, the word and the reason on both configurations'
# lines, and the sum.
while IFS='|' read -r environment status word reason sum; do
  # shellcheck disable=SC2086
  result=$(matrix $environment)
  [ "$(tail -n 1 <<<"$result")" = "$status" ] ||
    fail "with '$environment' the run ends with status $(tail -n 1 <<<"$result"), not $status:"$'\n'"$result"
  for config in haiku-x86_64 haiku-x86; do
    line=$(grep "^$config " <<<"$result") || fail "with '$environment' no line for $config:"$'\n'"$result"
    [[ $line == *"$word"*"$reason"* ]] ||
      fail "with '$environment' the line of $config is '$line', not $word with '$reason'"
  done
  grep -qx "$sum" <<<"$result" || fail "with '$environment' the sum is not '$sum':"$'\n'"$result"
done <<EOF2
CI=true|0|1 skipped|skipped: ZELVO_PLATFORM_SDK is not set; to run it, set it to a checkout of the platform's repository or any folder holding its headers/|0 passed, 0 failed, 2 skipped
CI=|0|1 skipped|skipped: ZELVO_PLATFORM_SDK is not set|0 passed, 0 failed, 2 skipped
ZELVO_PLATFORM_SDK=$work/none|1|1 failed|no platform SDK at ZELVO_PLATFORM_SDK=$work/none|0 passed, 2 failed, 0 skipped
EOF2
echo "matrix: without an SDK both platform configurations are skipped and say why, with CI=true too; with a wrong one they fail"
