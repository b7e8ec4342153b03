#!/usr/bin/env bash
# Builds and tests every configuration of the matrix, one line each as it finishes, then the
# sum. The matrix is the test presets of CMakePresets.json (`cmake --list-presets=test`
# lists them with what each runs): for each, its configure preset, the build preset of the
# same name (the whole tree) or, where one is declared, "<name>-matrix" (the targets its
# tests need), and the test preset with its label filter.
# Every configuration runs even when one fails; the exit status is 1 if any test or build
# failed. Each line counts the tests passed, failed and skipped (for lack of what the
# configuration has); in the platform's configurations (haiku-*) each compiled unit of src/
# and samples/ counts as one passed check, and each unit that did not compile (errors, or
# warnings in the project's own files) as one failed. Each configuration's build and test
# output is in build/logs/<name>.log; on a failure its failing part is printed.
#   ZELVO_TEST_CONFIGS  the configurations to run (default: every test preset)
#   ZELVO_TEST_JOBS     parallel build and test jobs (default: the processors available)
#   ZELVO_PLATFORM_SDK  the platform's SDK for the platform's configurations: a checkout of
#                       the platform's repository, or any folder holding its headers/
#                       (relative to the project's folder, or in full). Unset, those
#                       configurations are skipped; set to a folder without the headers,
#                       they fail.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=${ZELVO_TEST_JOBS:-$(nproc)}
configs=${ZELVO_TEST_CONFIGS:-$(cmake --list-presets=test | sed -n 's/^  "\([^"]*\)".*/\1/p')}
# Why the platform's configurations cannot run, and whether that fails them; nothing when
# they can.
sdk_problem=""
sdk_fails=0
if [ -z "${ZELVO_PLATFORM_SDK:-}" ]; then
  sdk_problem="ZELVO_PLATFORM_SDK is not set; to run it, set it to a checkout of the platform's"
  sdk_problem+=" repository or any folder holding its headers/"
elif [ ! -f "$ZELVO_PLATFORM_SDK/headers/os/game/DirectWindow.h" ]; then
  sdk_problem="no platform SDK at ZELVO_PLATFORM_SDK=$ZELVO_PLATFORM_SDK (a checkout of the"
  sdk_problem+=" platform's repository, or any folder holding its headers/)"
  sdk_fails=1
else
  ZELVO_PLATFORM_SDK=$(cd "$ZELVO_PLATFORM_SDK" && pwd)
  export ZELVO_PLATFORM_SDK
fi
build_presets=$(cmake --list-presets=build | sed -n 's/^  "\([^"]*\)".*/\1/p')
mkdir -p build/logs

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
  platform=0
  [[ $config == haiku-* ]] && platform=1
  if [ "$platform" -eq 1 ] && [ -n "$sdk_problem" ]; then
    if [ "$sdk_fails" -eq 1 ]; then
      failed=1
      note=" ($sdk_problem)"
    else
      skipped=1
      note=" (skipped: $sdk_problem)"
    fi
    echo "$sdk_problem" >"$log"
  elif ! cmake --preset "$config" >"$log" 2>&1; then
    failed=1
    note=" (configure failed)"
  else
    built=1
    build_preset=$config
    grep -qx "$config-matrix" <<<"$build_presets" && build_preset=$config-matrix
    cmake --build --preset "$build_preset" -j "$jobs" >>"$log" 2>&1 || built=0
    if [ "$platform" -eq 1 ]; then
      # Each unit of the library and the samples is a check; every unit that did not compile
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
      ctest --preset "$config" -j "$jobs" >>"$log" 2>&1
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
