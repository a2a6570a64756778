#!/usr/bin/env bash
# Runs one Windows program under Wine in a Wine prefix of its own, as ctest's emulator for the Windows
# test build: every test process gets fresh user folders (Documents, the application-data folder), as
# each Linux test process gets a home folder of its own, and nothing reaches the real ones.
#
#   OSTREL_WINE_TEMPLATE  a prepared prefix (scripts/windows/wine-prefix.sh makes it) copied for each run
#                         as hard links, so a copy takes milliseconds, except the registry files, which
#                         Wine rewrites in place and so are real copies
#   OSTREL_WINE_RUNS      where the copies are made; each is removed when its program ends
set -uo pipefail
template="${OSTREL_WINE_TEMPLATE:?made by scripts/windows/wine-prefix.sh}"
runs="${OSTREL_WINE_RUNS:?made by scripts/windows/wine-prefix.sh}"

# One run in a fresh copy of the template. The program's output is passed on as it comes and kept, so the
# caller can tell a program that ran from one Wine never started.
run_once() {
    run="$(mktemp -d "$runs/run-XXXXXX")"
    cp -al "$template" "$run/prefix"
    for registry in "$run/prefix"/*.reg; do
        cp --remove-destination "$template/$(basename "$registry")" "$registry"
    done
    mkdir -p "$run/home"

    WINEPREFIX="$run/prefix" HOME="$run/home" WINEDEBUG="${WINEDEBUG:--all}" wine "$@" 2>&1 | tee "$run/output"
    status=${PIPESTATUS[0]}

    WINEPREFIX="$run/prefix" wineserver -k 2>/dev/null
    WINEPREFIX="$run/prefix" wineserver -w 2>/dev/null
    printed=$(wc -c < "$run/output")
    rm -rf "$run"
}

# Under load Wine now and then fails to start a program at all (seen once in a whole suite on a busy
# machine: a failure after 0.08 s with nothing printed). Every test program prints before it tests anything, so a failure without a single
# byte of output is Wine's, and only that is tried again; a test that ran and failed is never repeated.
for attempt in 1 2 3; do
    run_once "$@"
    if [ "$status" -eq 0 ] || [ "$printed" -gt 0 ]; then
        exit "$status"
    fi
    echo "wine-run: Wine started nothing (exit $status, no output), attempt $attempt of 3" >&2
done
exit "$status"
