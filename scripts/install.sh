#!/usr/bin/env bash
# Copies the built bundles into the user's plug-in folders and prints where each one went.
# Usage: scripts/install.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
artefacts="$build/OstrelFX_artefacts/Release"

install_bundle() {
    local source="$1" folder="$2"
    [ -e "$source" ] || return 0
    mkdir -p "$folder"
    rm -rf "$folder/$(basename "$source")"
    cp -R "$source" "$folder/"
    echo "installed: $folder/$(basename "$source")"
}

install_bundle "$artefacts/VST3/Ostrel FX.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/Ostrel FX.lv2" "$HOME/.lv2"
install_bundle "$build/clap/Ostrel FX.clap" "$HOME/.clap"
install_bundle "$artefacts/Standalone/Ostrel FX" "$HOME/.local/bin"
