#!/usr/bin/env bash
# Runs the Windows test build's suite under Wine, headless under Xvfb:
#
#   bash scripts/windows/run-tests.sh BUILD_DIR [ctest arguments...]
#
# One Wine prefix is prepared for the run (scripts/windows/wine-prefix.sh) and copied for each test process
# by scripts/windows/wine-run.sh, the build's test emulator. Wine and every test run inside the same Xvfb.
set -euo pipefail
build="${1:?usage: run-tests.sh BUILD_DIR [ctest arguments...]}"
shift

if [ -z "${OSTREL_INSIDE_XVFB:-}" ]; then
    OSTREL_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$@"
fi

# shellcheck source=scripts/windows/wine-prefix.sh
. "$(dirname "$0")/wine-prefix.sh"
prepare_wine_prefix

cd "$build"
ctest --output-on-failure --timeout 600 -j "${OSTREL_JOBS:-$(nproc)}" "$@"
