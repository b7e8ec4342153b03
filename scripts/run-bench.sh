#!/usr/bin/env bash
# Runs the conversion benchmark on one core: 15 interleaved repetitions of every case, medians
# reported, then the table of ratios. Usage: scripts/run-bench.sh <build dir> [extra benchmark flags]
#   ZELVO_BENCH_CPU  the core to run on (default: the last one)
set -euo pipefail
build=${1:?usage: run-bench.sh <build dir>}
shift
grep -m1 'model name' /proc/cpuinfo || true
pin=()
if command -v taskset >/dev/null; then
  cpu=${ZELVO_BENCH_CPU:-$(($(nproc) - 1))}
  echo "pinned to core $cpu"
  pin=(taskset -c "$cpu")
fi
exec "${pin[@]}" "$build/bench/convert_bench" \
  --benchmark_repetitions=15 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.05 \
  --benchmark_report_aggregates_only=true \
  "$@"
