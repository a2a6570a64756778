#!/usr/bin/env bash
# Runs one Windows program under Wine in a Wine prefix of its own, as ctest's emulator for the Windows
# test build: every test process gets fresh user folders (Documents, the application-data folder), as
# each Linux test process gets a home folder of its own, and nothing reaches the real ones.
#
#   OSTREL_WINE_TEMPLATE  a prepared prefix (scripts/windows/run-tests.sh makes it) copied for each run
#                         as hard links, so a copy takes milliseconds, except the registry files, which
#                         Wine rewrites in place and so are real copies
#   OSTREL_WINE_RUNS      where the copies are made; each is removed when its program ends
set -uo pipefail
template="${OSTREL_WINE_TEMPLATE:?made by scripts/windows/run-tests.sh}"
runs="${OSTREL_WINE_RUNS:?made by scripts/windows/run-tests.sh}"

run="$(mktemp -d "$runs/run-XXXXXX")"
cp -al "$template" "$run/prefix"
for registry in "$run/prefix"/*.reg; do
    cp --remove-destination "$template/$(basename "$registry")" "$registry"
done
mkdir -p "$run/home"
export WINEPREFIX="$run/prefix" HOME="$run/home" WINEDEBUG="${WINEDEBUG:--all}"

wine "$@"
status=$?

wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
rm -rf "$run"
exit $status
