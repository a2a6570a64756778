#!/usr/bin/env bash
# Runs the Windows benchmark build under Wine, headless under Xvfb, in a Wine prefix of its own made as the
# tests' is (scripts/windows/wine-prefix.sh, scripts/windows/wine-run.sh):
#
#   bash scripts/windows/run-bench.sh BUILD_DIR [Google Benchmark flags...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: run-bench.sh BUILD_DIR [Google Benchmark flags...]}"
shift

if [ -z "${OSTREL_INSIDE_XVFB:-}" ]; then
    OSTREL_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$@"
fi

# shellcheck source=scripts/windows/wine-prefix.sh
. "$here/wine-prefix.sh"
prepare_wine_prefix

bash "$here/wine-run.sh" "$build/bench/ostrel_bench.exe" "$@"
