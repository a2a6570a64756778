#!/usr/bin/env bash
# Builds every target (VST3, CLAP, LV2, standalone, renderer, tests, benchmarks) against one JUCE and runs
# the whole test suite headless, with warnings in our own sources treated as errors.
#
# Usage: scripts/check-juce.sh [JUCE-source-tree] [build-dir]
#   With a tree (a JUCE release as exported from its repository, holding CMakeLists.txt and modules/), the
#   build uses it through OSTREL_JUCE_SOURCE_DIR; without one, Debian's JUCE package, as CI does.
#   The build goes to build/check-juce-<version> unless a folder is given.
# Ends with one line: the JUCE version, and how many tests passed of how many. Exit status 0 only when the
# build succeeded and every test passed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tree="${1:-}"
jobs="${OSTREL_JOBS:-$(nproc)}"

# JUCE's version from a modules folder, as "major.minor.build".
juce_version() {
    local header="$1/juce_core/system/juce_StandardHeader.h"
    [ -f "$header" ] || { echo "unknown"; return; }
    local parts=()
    for name in JUCE_MAJOR_VERSION JUCE_MINOR_VERSION JUCE_BUILDNUMBER; do
        parts+=("$(sed -n "s/^#define $name[[:space:]]*\([0-9]*\).*/\1/p" "$header")")
    done
    (IFS=.; echo "${parts[*]}")
}

cmake_args=(-DOSTREL_BUILD_TESTS=ON -DOSTREL_BUILD_BENCHMARKS=ON -DOSTREL_WARNINGS_AS_ERRORS=ON)
if [ -n "$tree" ]; then
    tree="$(cd "$tree" && pwd)"
    if [ ! -f "$tree/CMakeLists.txt" ] || [ ! -d "$tree/modules/juce_core" ]; then
        echo "check-juce: $tree is no JUCE source tree (CMakeLists.txt and modules/juce_core expected)" >&2
        exit 2
    fi
    case "$tree/" in
        "$root"/*) echo "check-juce: keep the JUCE tree outside the repository ($tree)" >&2; exit 2 ;;
    esac
    version="$(juce_version "$tree/modules")"
    cmake_args+=("-DOSTREL_JUCE_SOURCE_DIR=$tree")
    # A source tree compiles the framework's own sources; these are the Debian packages its Linux
    # dependency list names for the modules this project uses, with the web browser and curl off.
    bash "$root/scripts/setup.sh" libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev \
        libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
else
    version="$(juce_version /usr/share/juce/modules)"
    cmake_args+=("-DOSTREL_JUCE_SOURCE_DIR=")
    bash "$root/scripts/setup.sh"
fi

build="${2:-$root/build/check-juce-$version}"
echo "check-juce: JUCE $version${tree:+ from $tree}, building in $build"
OSTREL_JOBS="$jobs" bash "$root/scripts/build.sh" "$build" "${cmake_args[@]}"

log="$build/check-juce-ctest.log"
cd "$build"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "$jobs" 2>&1 | tee "$log" \
    || status=$?

summary="$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)"
total="$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' <<<"$summary")"
failed="$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' <<<"$summary")"
skipped="$(grep -c '(Skipped)' "$log" || true)"
if [ -n "$total" ]; then
    echo "check-juce: JUCE $version: $((total - failed - skipped)) passed, $skipped skipped, $failed failed of $total tests"
else
    echo "check-juce: JUCE $version: no test summary (see $log)"
    status=1
fi
exit "$status"
