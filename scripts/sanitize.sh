#!/usr/bin/env bash
# The sanitizer legs, each a clang build of its own beside the ordinary one:
#   asan  the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, run as scripts/test.sh
#         runs it; the same build (build/sanitize) carries the fuzz targets of scripts/fuzz.sh, so the
#         framework compiles once for both
#   tsan  the tests that run threads against each other (ostrel_concurrency_tests) under ThreadSanitizer,
#         in build/tsan, which compiles the shared code and that one binary only
# Usage: scripts/sanitize.sh [asan|tsan|build-asan]...   (no argument: asan, then tsan)
# Any sanitizer report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${OSTREL_JOBS:-$(nproc)}"
export CC="${OSTREL_CLANG:-clang-14}" CXX="${OSTREL_CLANGXX:-clang++-14}"

# A report stops the process at once; leaks are checked only when the tests run, not during the build
# (the framework's LV2 helper runs at build time and is no test of ours). What the suppression files leave
# out, and why, is written in them: none of it is the plug-in's own code.
supp="$root/scripts/sanitizers"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"

# Tests that open windows and drag (the framework leaks a cursor there: leak reports need a full unwind),
# and a test that reads the heap's size through mallinfo2, which the sanitizer's allocator does not feed.
window_tests='^(Editor|ClapGui|ConformanceRealTime\.(TheEditor|ThirtyTwo))'
heap_size_tests='^EditorLifetime\.OpeningAndClosingWhileAudioRunsLeavesNothingBehind$'

configure_and_build() { # build dir, sanitizer flags, extra cmake arguments..., then "--", the targets
    local build="$1" flags="$2"
    shift 2
    local args=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
    shift || true
    # The plug-in modules link with --no-undefined, but a sanitized module leaves the runtime's symbols to
    # the executable that loads it: "-z undefs" at the very end of the line lets them stay undefined.
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" \
        -DCMAKE_CXX_STANDARD_LIBRARIES="-Wl,-z,undefs" "${args[@]}"
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$build" --parallel "$jobs" "${targets[@]}"
}

asan_build() {
    configure_and_build "$root/build/sanitize" \
        "-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -gline-tables-only" \
        -DOSTREL_BUILD_TESTS=ON -DOSTREL_BUILD_FUZZERS=ON \
        -- ostrel_tests ostrel_fuzz_state ostrel_fuzz_chain ostrel_fuzz_link ostrel_fuzz_clap_state \
        ostrel_fuzz_render_chain
}

asan_run() {
    asan_build
    cd "$root/build/sanitize"
    local asan="${ASAN_OPTIONS/detect_leaks=0/detect_leaks=1}" status=0
    ASAN_OPTIONS="$asan" xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --output-on-failure --timeout 1800 -j "$jobs" -E "$window_tests|$heap_size_tests" || status=1
    ASAN_OPTIONS="$asan" LSAN_OPTIONS="$LSAN_OPTIONS:fast_unwind_on_malloc=0" \
        xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --output-on-failure --timeout 1800 -j "$jobs" -R "$window_tests" -E "$heap_size_tests" || status=1
    return $status
}

tsan_run() {
    configure_and_build "$root/build/tsan" "-fsanitize=thread -fno-omit-frame-pointer -gline-tables-only" \
        -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_CONCURRENCY_TESTS=ON -- ostrel_concurrency_tests
    xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/tsan/ostrel_concurrency_tests"
}

legs=("$@")
[ ${#legs[@]} -gt 0 ] || legs=(asan tsan)
for leg in "${legs[@]}"; do
    case "$leg" in
        asan) asan_run ;;
        build-asan) asan_build ;;
        tsan) tsan_run ;;
        *) echo "unknown leg: $leg (asan, tsan or build-asan)" >&2; exit 2 ;;
    esac
done
