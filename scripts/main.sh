#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: install what the build needs, build, install the plug-ins.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -DOSTREL_BUILD_TESTS=OFF
bash "$root/scripts/install.sh" "$build"
