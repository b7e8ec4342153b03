#!/usr/bin/env bash
# Runs the conversion benchmark: 15 interleaved repetitions of every case, medians reported,
# then the table of ratios. Usage: scripts/run-bench.sh <build dir> [extra benchmark flags]
set -euo pipefail
build=${1:?usage: run-bench.sh <build dir>}
shift
grep -m1 'model name' /proc/cpuinfo || true
exec "$build/bench/convert_bench" \
  --benchmark_repetitions=15 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.05 \
  --benchmark_report_aggregates_only=true \
  "$@"
