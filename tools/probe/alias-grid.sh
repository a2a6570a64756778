#!/usr/bin/env bash
# The distortion's folded tones over the measuring grid, through the renderer: a 0.5 sine at 997 and
# 4987 Hz, tone 1, mix 1, drive 0.3 and 1, each shape, both qualities, at 44.1, 48 and 96 kHz.
# Usage: tools/probe/alias-grid.sh BUILD_DIR [RATES] [SHAPES] [OUTPUT_DB]   (one line per render)
# OUTPUT_DB (default 0) sets the output gain before the final clip: a band-limited shape overshoots its
# peak a little (Gibbs), and where that passes full scale the clip folds tones of its own.
set -euo pipefail
tools="$1/tools"
rates="${2:-44100 48000 96000}"
shapes="${3:-Tube Overdrive Wavefold Rectify}"
outputDb="${4:-0}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '%-8s %-10s %-5s %-6s %-9s %s\n' rate shape drive freq quality "probe (dB)"
for rate in $rates; do
    for freq in 997 4987; do
        "$tools/ostrel-fx-probe" --sine "$freq" "$rate" 2.5 0.5 "$work/in.wav"
        for shape in $shapes; do
            for drive in 0.3 1; do
                for quality in standard high; do
                    "$tools/ostrel-fx-render" --quiet --bits 32 --tail 0 --quality "$quality" \
                        --set "output=$outputDb" --set fxM_dly_on=off --set fxM_rev_on=off --set fxM_dist_on=on \
                        --set "fxM_dist_mode=$shape" --set "fxM_dist_drive=$drive" --set fxM_dist_tone=1 \
                        --set fxM_dist_mix=1 "$work/in.wav" "$work/out.wav"
                    printf '%-8s %-10s %-5s %-6s %-9s %s\n' "$rate" "$shape" "$drive" "$freq" "$quality" \
                        "$("$tools/ostrel-fx-probe" "$work/out.wav" "$freq" 1)"
                done
            done
        done
    done
done
