#!/usr/bin/env bash
# Writes dist/windows/ from a Windows build: the VST3 bundle, the CLAP, the standalone app and the renderer
# (stripped of symbols), the setup program and a zip of the same four for copying by hand.
# Usage: scripts/windows/package.sh BUILD-DIR DIST-DIR VERSION
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1" dist="$2" version="$3"
triple=x86_64-w64-mingw32
artefacts="$build/OstrelFX_artefacts/Release"
vst3_dll="Ostrel FX.vst3/Contents/x86_64-win/Ostrel FX.vst3"

rm -rf "$dist"
mkdir -p "$dist/$(dirname "$vst3_dll")"

# The bundle is the one file inside the layout Windows hosts scan; nothing else of the build goes along.
put() { $triple-strip --strip-unneeded -o "$dist/$2" "$1"; }
put "$artefacts/VST3/$vst3_dll" "$vst3_dll"
put "$build/clap/Ostrel FX.clap" "Ostrel FX.clap"
put "$artefacts/Standalone/Ostrel FX.exe" "Ostrel FX.exe"
put "$build/tools/ostrel-fx-render.exe" "ostrel-fx-render.exe"

makensis -V2 -NOCD -DVERSION="$version" -DSOURCE="$dist" -DOUTFILE="$dist/Ostrel-FX-$version-setup.exe" \
    "$here/installer.nsi"

(cd "$dist" && zip -q -X -r "Ostrel-FX-$version-windows-x64.zip" \
    "Ostrel FX.vst3" "Ostrel FX.clap" "Ostrel FX.exe" "ostrel-fx-render.exe")

echo "windows: packaged $dist"
(cd "$dist" && find . -type f | sort | while read -r f; do printf '  %10d  %s\n' "$(stat -c %s "$f")" "${f#./}"; done)
