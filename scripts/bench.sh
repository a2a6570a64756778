#!/usr/bin/env bash
# Builds and runs the benchmarks; prints a table (not part of the tests).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
bash "$root/scripts/build.sh" "$build" -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCHMARKS=ON
"$build/bench/ostrel_bench" "$@"
