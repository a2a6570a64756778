#!/usr/bin/env bash
# Runs the Windows test build's suite under Wine, headless under Xvfb:
#
#   bash scripts/windows/run-tests.sh BUILD_DIR [ctest arguments...]
#
# One Wine prefix is prepared for the run (in a private folder, with a private home folder, so Wine links
# nothing to the real one) and copied for each test process by scripts/windows/wine-run.sh, the build's
# test emulator. The prefix's user folders are made real folders inside it, and each carries a mark with
# this run's token, which the test program checks before it runs anything (tests/support/PrivateProfile.h).
# Wine and every test run inside the same Xvfb: a Wine desktop started without a display hangs later runs.
set -euo pipefail
build="${1:?usage: run-tests.sh BUILD_DIR [ctest arguments...]}"
shift

if [ -z "${OSTREL_INSIDE_XVFB:-}" ]; then
    OSTREL_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$@"
fi

runs="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-wine-tests-XXXXXX")"
cleanup() {
    WINEPREFIX="$runs/template" wineserver -k 2>/dev/null || true
    rm -rf "$runs"
}
trap cleanup EXIT

# No Mono or Gecko to install, no menu entries, and no debugger: a test program that crashes ends at once
# with a failing status instead of waiting in winedbg until ctest's timeout.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
template="$runs/template"
mkdir -p "$runs/home"
start=$(date +%s)
HOME="$runs/home" WINEPREFIX="$template" wineboot -i >/dev/null 2>&1
WINEPREFIX="$template" wineserver -w

# Wine links Documents, Desktop and the like to the home folder's; each copy needs folders of its own.
token="$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
for profile in "$template"/drive_c/users/*; do
    [ "$(basename "$profile")" = Public ] && continue
    for link in "$profile"/*; do
        if [ -L "$link" ]; then
            rm "$link"
            mkdir "$link"
        fi
    done
    mkdir -p "$profile/AppData/Roaming"
    for folder in "$profile" "$profile/Documents" "$profile/AppData/Roaming"; do
        printf '%s\n' "$token" > "$folder/ostrel-test-profile"
    done
done
echo "windows tests: Wine prefix prepared in $(( $(date +%s) - start )) s"

export OSTREL_WINE_TEMPLATE="$template" OSTREL_WINE_RUNS="$runs" OSTREL_TEST_PROFILE="$token"
cd "$build"
ctest --output-on-failure --timeout 600 -j "${OSTREL_JOBS:-$(nproc)}" "$@"
