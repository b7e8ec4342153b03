#!/usr/bin/env bash
# Builds and tests every configuration; stops at the first that fails.
#   default   every test, end-to-end ones included
#   portable  the pixel routines in plain C++, with the conversion tests
#   asan      AddressSanitizer + UndefinedBehaviorSanitizer, every test but end-to-end
#   tsan      ThreadSanitizer, every test but end-to-end
#   fuzz      the libFuzzer targets, a short bounded run each
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
configs=${ZELVO_TEST_CONFIGS:-"default portable asan tsan fuzz"}

for config in $configs; do
  echo "=== $config: configure and build"
  cmake --preset "$config" >/dev/null
  cmake --build --preset "$config" -j "$jobs"
  labels=()
  [ "$config" = portable ] && labels=(-L convert)
  [ "$config" = fuzz ] && labels=(-L fuzz)
  echo "=== $config: test"
  ctest --test-dir "build/$config" --output-on-failure -j "$jobs" "${labels[@]}"
done
