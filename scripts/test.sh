#!/usr/bin/env bash
# Installs what the tests need, builds the plug-ins and the tests, and runs them headless under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/test"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -DOSTREL_BUILD_TESTS=ON
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "${OSTREL_JOBS:-$(nproc)}"
