#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: install what the build needs, build, install the plug-ins and
# the renderer, then render the built-in demo through the plug-in and print where it went.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -DOSTREL_BUILD_TESTS=OFF
bash "$root/scripts/install.sh" "$build"

mkdir -p "$HOME/.local/bin"
cp "$build/tools/ostrel-fx-render" "$HOME/.local/bin/ostrel-fx-render"
echo "installed: $HOME/.local/bin/ostrel-fx-render"

demo="$build/Ostrel FX demo.wav"
"$build/tools/ostrel-fx-render" --demo "$demo"
echo "demo: $demo"
