#!/usr/bin/env bash
# The Windows build, cross-compiled on Debian with MinGW-w64 against Debian's JUCE 7.0.5, and its packages.
#
#   bash scripts/windows.sh [command]
#
#   (none)    setup, deps, build, package and check: writes dist/windows/ and fails when a check does not hold
#   setup     installs the Debian packages the Windows build needs (with the Linux build's, scripts/setup.sh)
#   deps      cross-builds FFTW, libpng, libjpeg-turbo and FLAC once per version (scripts/windows/deps.sh)
#   build     configures and builds the plug-ins, the standalone and the renderer into build/windows
#   package   writes dist/windows/: the VST3 bundle, the CLAP, both programs, the setup program and a zip
#   check     checks dist/windows/: its files, imports, exports and version information and, under Wine,
#             the renderer's demo against the Linux renderer's and the setup program's silent install and
#             uninstall (scripts/windows/check.sh)
#   test      builds the test suite for Windows and runs it under Wine (ctest arguments may follow)
#   bench     builds the benchmarks for Windows and runs them under Wine (Google Benchmark flags may follow,
#             e.g. --benchmark_filter=Distortion); needs no step before it
#   help      prints this
#
# OSTREL_JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
here="$root/scripts/windows"
build="$root/build/windows"
dist="$root/dist/windows"
jobs="${OSTREL_JOBS:-$(nproc)}"
version="$(sed -n 's/^project (OstrelFX VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

say() { echo "windows: $*"; }

cmd_setup() {
    bash "$root/scripts/setup.sh" \
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev \
        dpkg-dev nasm wine wine64 nsis zip unzip python3 xvfb xauth
}

cmd_deps() {
    deps_prefix="$(bash "$here/deps.sh")"
}

# Configures build/windows; extra arguments go to cmake.
configure() {
    [ -n "${deps_prefix:-}" ] || cmd_deps

    # Under the cross toolchain the build machine's folders are outside the search roots: the framework's
    # CMake config, its VST3 SDK and the CLAP headers are named here.
    local juce_config modules
    juce_config="$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")"
    modules="$(sed -n 's/^set(JUCE_MODULES_DIR "\([^"]*\)".*/\1/p' "$juce_config/JUCEConfig.cmake")"
    [ -f "$modules/juce_core/juce_core.h" ] || { say "no JUCE modules at '$modules'"; exit 1; }

    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW64Toolchain.cmake" \
        -DOSTREL_WINDOWS_DEPS_PREFIX="$deps_prefix" \
        -DJUCE_DIR="$juce_config" \
        -DOSTREL_VST3_SDK_DIR="$modules/juce_audio_processors/format_types/VST3_SDK" \
        -DOSTREL_CLAP_INCLUDE_DIR=/usr/share/dpf/distrho/src \
        -DOSTREL_BUILD_BENCHMARKS=OFF "$@"
}

cmd_build() {
    configure -DOSTREL_BUILD_TESTS=OFF
    cmake --build "$build" --parallel "$jobs" --target OstrelFX_VST3 OstrelFX_Standalone OstrelFX_CLAP ostrel-fx-render
}

cmd_package() {
    bash "$here/package.sh" "$build" "$dist" "$version"
}

cmd_check() {
    bash "$here/check.sh" "$dist" "$version" "$build"
}

# --- test ---------------------------------------------------------------------------------------------------
# The test suite built for Windows into build/windows (with the plug-ins and programs it loads and starts)
# and run under Wine, headless, each test process in a Wine prefix of its own (scripts/windows/run-tests.sh).
# Arguments after "test" go to ctest, e.g. "test -R Renderer".
cmd_test() {
    local gtest_prefix
    cmd_setup
    gtest_prefix="$(bash "$here/test-deps.sh")"
    configure -DOSTREL_BUILD_TESTS=ON -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh"
    cmake --build "$build" --parallel "$jobs" --target ostrel_tests
    bash "$here/run-tests.sh" "$build" "$@"
}

# --- bench --------------------------------------------------------------------------------------------------
# The benchmarks built for Windows into build/windows (Google Benchmark cross-built into the deps cache by
# scripts/windows/bench-deps.sh) and run under Wine, headless, in a Wine prefix of their own
# (scripts/windows/run-bench.sh). Arguments after "bench" go to the benchmark program.
cmd_bench() {
    local benchmark_prefix
    cmd_setup
    benchmark_prefix="$(bash "$here/bench-deps.sh")"
    configure -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCHMARKS=ON \
        -Dbenchmark_DIR="$benchmark_prefix/lib/cmake/benchmark"
    cmake --build "$build" --parallel "$jobs" --target ostrel_bench
    bash "$here/run-bench.sh" "$build" "$@"
}

usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }

case "${1:-all}" in
    all)
        cmd_setup
        cmd_deps
        cmd_build
        cmd_package
        cmd_check
        ;;
    setup) cmd_setup ;;
    deps)
        cmd_deps
        echo "$deps_prefix"
        ;;
    build) cmd_build ;;
    package) cmd_package ;;
    check) cmd_check ;;
    test) shift; cmd_test "$@" ;;
    bench) shift; cmd_bench "$@" ;;
    help) usage ;;
    *) usage; exit 2 ;;
esac
