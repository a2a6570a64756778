#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, and any packages named as arguments
# (what scripts/check-juce.sh adds for a JUCE source tree).
# Idempotent: only missing packages are installed, with a single apt-get update.
# "setup.sh bench" also installs the LV2 plug-ins the benchmarks time beside ours (scripts/bench.sh asks
# for it; the tests never do).
set -euo pipefail

bench=false
if [ "${1:-}" = "bench" ]; then
    bench=true
    shift
fi

packages=(
    build-essential cmake pkg-config git
    juce-modules-source juce-tools
    dpf-source
    libgtest-dev libgmock-dev libbenchmark-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libfftw3-dev
    xvfb xauth sox lilv-utils lv2-dev liblilv-dev
    x11-apps x11-utils xdotool netpbm
    clang-14 libclang-rt-14-dev libfuzzer-14-dev clang-format
    "$@"
)

if $bench; then
    packages+=(lsp-plugins-lv2 x42-plugins invada-studio-plugins-lv2 zam-plugins calf-plugins swh-lv2)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
