#!/usr/bin/env bash
# Builds and tests every configuration, one line each as it finishes, then the sum:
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
#   haiku-x86_64      the platform itself, 64-bit x86: every object of the system, the
#                     samples and the conversion tests compiled against its SDK (nothing
#                     can be linked here), and the checks of that build
#   haiku-x86         the same for its 32-bit x86 system
# Every configuration runs even when one fails; the exit status is 1 if any test or build
# failed. Each line counts the tests passed, failed and skipped; in the platform's
# configurations each compiled unit of src/ and samples/ counts as one passed check, and
# each unit that did not compile (errors, or warnings in the project's own files) as one
# failed. Each configuration's build and test output is in build/logs/<name>.log; on a
# failure its failing part is printed.
#   ZELVO_TEST_CONFIGS  the configurations to run (default: all of the above)
#   ZELVO_TEST_JOBS     parallel build and test jobs (default: the processors available)
#   ZELVO_PLATFORM_SDK  the platform's SDK (default: ../shared/platform-sdk from the
#                       project); without it the platform's configurations are skipped,
#                       and fail where CI=true
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=${ZELVO_TEST_JOBS:-$(nproc)}
configs=${ZELVO_TEST_CONFIGS:-"default portable asan tsan fuzz i386 i386-portable aarch64-portable clang s390x-portable haiku-x86_64 haiku-x86"}
export ZELVO_PLATFORM_SDK=${ZELVO_PLATFORM_SDK:-$PWD/../shared/platform-sdk}
mkdir -p build/logs

# What a configuration builds (nothing listed: everything) and which test labels it runs
# (nothing listed: every test).
targets_of() {
  case $1 in
    portable) echo "zelvo zelvo_static convert_test" ;;
    fuzz) echo "convert_fuzz connection_fuzz" ;;
    i386) echo "zelvo zelvo_static convert_test window_tests window_alloc_tests" ;;
    i386-portable | aarch64-portable) echo "zelvo zelvo_static convert_test window_tests window_alloc_tests" ;;
    s390x-portable) echo "zelvo zelvo_static convert_test" ;;
  esac
}
labels_of() {
  case $1 in
    portable | s390x-portable) echo "convert" ;;
    fuzz) echo "fuzz" ;;
    i386 | i386-portable | aarch64-portable) echo "convert|window" ;;
    haiku-*) echo "platform" ;;
  esac
}

# The compiled units of a platform configuration: "<object> <source>" for each compile of
# src/ and samples/, from the compile commands of its tree.
units_of() {
  sed -n 's/^ *"command": ".* -o \([^ ]*\) -c \([^ "]*\)",$/\1 \2/p' "build/$1/compile_commands.json" |
    grep -E " $PWD/(src|samples)/"
}
# The objects the build of a configuration still lacks (those that failed to compile).
missing_objects_of() {
  cmake --build --preset "$1" -- -n 2>/dev/null | sed -n 's/^\[[0-9]*\/[0-9]*\] Building [A-Z]* object //p'
}

# The build's errors, or the tests that did not pass with their output (the first lines of
# it; the whole is in the log).
show_failure() {
  local log=$1 part
  {
    if grep -q "^FAILED: " "$log"; then
      sed -n '/^FAILED: /,/^ninja: build stopped/p' "$log" | head -n 60
    fi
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
    elif ! grep -q "^FAILED: " "$log"; then
      tail -n 40 "$log"
    fi
  } | sed 's/^/    /'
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
  platform=0
  [[ $config == haiku-* ]] && platform=1
  if [ "$platform" -eq 1 ] && [ ! -f "$ZELVO_PLATFORM_SDK/headers/os/game/DirectWindow.h" ]; then
    if [ "${CI:-}" = true ]; then
      failed=1
      note=" (no platform SDK at ZELVO_PLATFORM_SDK=$ZELVO_PLATFORM_SDK)"
    else
      skipped=1
      note=" (skipped: no platform SDK at ZELVO_PLATFORM_SDK=$ZELVO_PLATFORM_SDK)"
    fi
    echo "no platform SDK at $ZELVO_PLATFORM_SDK" >"$log"
  elif ! cmake --preset "$config" >"$log" 2>&1; then
    failed=1
    note=" (configure failed)"
  else
    built=1
    cmake --build --preset "$config" -j "$jobs" ${targets:+--target $targets} >>"$log" 2>&1 || built=0
    if [ "$platform" -eq 1 ]; then
      # Each unit of the system and the samples is a check; every unit that did not compile
      # (the tests' included) fails one.
      units=$(units_of "$config" | wc -l)
      missing=$(missing_objects_of "$config")
      missing_units=$(units_of "$config" | awk 'NR == FNR { lacking[$1] = 1; next } ($1 in lacking)' \
                      <(printf '%s\n' "$missing") - | wc -l)
      passed=$((units - missing_units))
      failed=$(grep -c . <<<"$missing")
      echo "compiled units of src/ and samples/: $passed of $units" >>"$log"
    elif [ "$built" -eq 0 ]; then
      failed=1
      note=" (build failed)"
    fi
    if [ "$built" -eq 0 ] && [ "$failed" -eq 0 ]; then
      failed=1
      note=" (build failed)"
    fi
    if [ "$built" -eq 1 ] || [ "$platform" -eq 1 ]; then
      ctest --test-dir "build/$config" --output-on-failure -j "$jobs" ${labels:+-L "$labels"} >>"$log" 2>&1
      summary=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -n 1)
      if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
        # ctest counts a skipped test as passed: the list of those that did not run says which.
        did_not_run=$(sed -n '/^The following tests did not run:/,/^[^[:space:]]/p' "$log" |
                      grep -cE '\((Skipped|Disabled)\)$')
        failed=$((failed + BASH_REMATCH[1]))
        skipped=$((skipped + did_not_run))
        passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1] - did_not_run))
        names=$(sed -n '/^The following tests FAILED:/,$p' "$log" |
                sed -n 's/^[[:space:]]*[0-9]* - \(.*\) ([A-Za-z ]*)$/\1/p')
        if [ -n "$names" ] && [ "$(wc -l <<<"$names")" -le 3 ]; then
          note+=" (failed: $(paste -sd' ' <<<"$names"))"
        fi
      elif [ -z "$note" ]; then
        failed=$((failed + 1))
        note=" (no test results)"
      fi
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
