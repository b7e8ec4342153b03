#!/usr/bin/env bash
# Builds and tests every configuration, one line each as it finishes (tests passed, failed
# and skipped for lack of what the configuration has), then the sums:
#   default           every test, end-to-end ones included
#   portable          the pixel routines in plain C++, with the conversion tests
#   asan              AddressSanitizer + UndefinedBehaviorSanitizer, every test but end-to-end
#   tsan              ThreadSanitizer, every test but end-to-end
#   fuzz              the libFuzzer targets, a short bounded run each
#   i386              32-bit x86 (MMX and the wider levels): conversion and window tests
#   i386-portable     32-bit x86, plain C++ routines: conversion and window tests
#   aarch64-portable  64-bit Arm under qemu-user: conversion and window tests
#   clang             x86-64 built with clang, every test but end-to-end
#   s390x-portable    big-endian IBM Z under qemu-user: the conversion tests
# Every configuration runs even when one fails; the exit status is 1 if any test or build
# failed. Each configuration's build and test output is in build/logs/<name>.log; on a
# failure its failing part is printed.
#   ZELVO_TEST_CONFIGS  the configurations to run (default: all of the above)
#   ZELVO_TEST_JOBS     parallel build and test jobs (default: the processors available)
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=${ZELVO_TEST_JOBS:-$(nproc)}
configs=${ZELVO_TEST_CONFIGS:-"default portable asan tsan fuzz i386 i386-portable aarch64-portable clang s390x-portable"}
mkdir -p build/logs

# What a configuration builds (nothing listed: everything) and which test labels it runs
# (nothing listed: every test).
targets_of() {
  case $1 in
    portable) echo "zelvo zelvo_static convert_test platform_layout_tests" ;;
    fuzz) echo "convert_fuzz connection_fuzz" ;;
    i386) echo "zelvo zelvo_static convert_test platform_layout_tests window_tests window_alloc_tests" ;;
    i386-portable | aarch64-portable) echo "zelvo zelvo_static convert_test platform_layout_tests window_tests window_alloc_tests" ;;
    s390x-portable) echo "zelvo zelvo_static convert_test platform_layout_tests" ;;
  esac
}
labels_of() {
  case $1 in
    portable | s390x-portable) echo "convert" ;;
    fuzz) echo "fuzz" ;;
    i386 | i386-portable | aarch64-portable) echo "convert|window" ;;
  esac
}

# The build's errors, or the tests that did not pass with their output (the first lines of
# it; the whole is in the log).
show_failure() {
  local log=$1 part
  if grep -q "tests failed out of" "$log"; then
    part=$(sed -n '/^Test project /,$p' "$log" |
           grep -Ev '^ *Start +[0-9]+:|Test +#[0-9]+: .* Passed +[0-9.]+ sec$')
    if [ "$(wc -l <<<"$part")" -gt 120 ]; then
      head -n 80 <<<"$part"
      echo "... (the rest is in $log)"
      sed -n '/^The following tests FAILED:/,$p' <<<"$part"
    else
      echo "$part"
    fi
  elif grep -q "^FAILED: " "$log"; then
    sed -n '/^FAILED: /,$p' "$log" | head -n 60
  else
    tail -n 40 "$log"
  fi | sed 's/^/    /'
}

total_passed=0
total_failed=0
total_skipped=0
for config in $configs; do
  log=build/logs/$config.log
  started=$SECONDS
  passed=0
  failed=0
  skipped=0
  note=""
  targets=$(targets_of "$config")
  labels=$(labels_of "$config")
  if ! { cmake --preset "$config" &&
         cmake --build --preset "$config" -j "$jobs" ${targets:+--target $targets}; } >"$log" 2>&1; then
    failed=1
    note=" (build failed)"
  else
    ctest --test-dir "build/$config" --output-on-failure -j "$jobs" ${labels:+-L "$labels"} >>"$log" 2>&1
    summary=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -n 1)
    if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
      failed=${BASH_REMATCH[1]}
      # CTest counts a skipped test as passed; it names each under "did not run".
      skipped=$(sed -n '/^The following tests did not run:/,/^[^[:space:]]/p' "$log" | grep -c '(Skipped)$')
      passed=$((BASH_REMATCH[2] - failed - skipped))
    else
      failed=1
      note=" (no test results)"
    fi
    if [ "$passed" -eq 0 ] && [ "$failed" -eq 0 ]; then
      failed=1
      note=" (no tests found)"
    fi
  fi
  printf '%-17s %5d passed %4d failed %4d skipped %5d s%s\n' "$config" "$passed" "$failed" "$skipped" \
    $((SECONDS - started)) "$note"
  [ "$failed" -eq 0 ] || show_failure "$log"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
done

echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
[ "$total_failed" -eq 0 ]
