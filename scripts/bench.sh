#!/usr/bin/env bash
# Builds and runs the benchmarks and prints one table (progress on standard error while it runs).
# Not part of the tests. Google Benchmark's flags pass through, e.g. --benchmark_filter=Reverb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
bash "$root/scripts/setup.sh" bench >&2
bash "$root/scripts/build.sh" "$build" -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCHMARKS=ON >&2
"$build/bench/ostrel_bench" "$@"
