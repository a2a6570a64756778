#!/usr/bin/env bash
# Captures the editor at its default size (1100 x 780) as docs/editor.png: the built standalone app runs under
# Xvfb, its window is captured with xwd and the editor cut out of it with netpbm (the standalone's window
# puts its "input is muted" banner above the editor). The tools come with scripts/setup.sh.
# Usage: scripts/screenshot.sh [build-dir] [output.png]; builds the standalone into the build folder first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
output="${2:-$root/docs/editor.png}"
width=1100
height=780

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target OstrelFX_Standalone --parallel "${OSTREL_JOBS:-$(nproc)}"
app="$build/OstrelFX_artefacts/Release/Standalone/Ostrel FX"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs inside xvfb-run: the app with a home of its own (its settings, the link file and Documents stay in
# the temporary folder), the window found by its name once it is drawn, then captured and cut.
cat >"$work/capture.sh" <<'EOF'
set -euo pipefail
app="$1"; work="$2"; width="$3"; height="$4"
HOME="$work/home" "$app" >"$work/app.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT

window=""
for _ in $(seq 1 100); do
    window="$(xwininfo -root -tree 2>/dev/null | awk '/"Ostrel FX"/ { print $1; exit }')"
    if [ -n "$window" ]; then break; fi
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "screenshot: the standalone app showed no window" >&2
    cat "$work/app.log" >&2
    exit 1
fi
# The pointer starts at the screen's centre, over the centred window: moved off it, no tooltip shows.
xdotool mousemove 0 0
sleep 2 # the first paint and the link line's first refresh

xwd -silent -id "$window" >"$work/window.xwd"
size="$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')"
read -r windowWidth windowHeight <<<"$size"
if [ "$windowWidth" -lt "$width" ] || [ "$windowHeight" -lt "$height" ]; then
    echo "screenshot: the window is ${windowWidth} x ${windowHeight}, smaller than the editor" >&2
    exit 1
fi
# The editor fills the window's width and sits at its bottom, below the banner.
xwdtopnm "$work/window.xwd" 2>/dev/null \
    | pnmcut -left 0 -top $((windowHeight - height)) -width "$width" -height "$height" \
    | pnmtopng -compression 9 >"$work/editor.png"
EOF

mkdir -p "$work/home/Documents"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/capture.sh" "$app" "$work" "$width" "$height"
mkdir -p "$(dirname "$output")"
mv "$work/editor.png" "$output"
echo "screenshot: wrote $output (${width} x ${height})"
