# shellcheck shell=bash
# Prepares the Wine prefix that scripts/windows/wine-run.sh copies for each program it runs, in a private
# folder with a private home folder, so Wine links nothing to the real one. The prefix's user folders are made
# real folders inside it, and each carries a mark with this run's token, which the test program checks before
# it runs anything (tests/support/PrivateProfile.h). Sourced by scripts/windows/run-tests.sh and
# scripts/windows/run-bench.sh, inside Xvfb: a Wine desktop started without a display hangs later runs.
#
# prepare_wine_prefix exports OSTREL_WINE_TEMPLATE, OSTREL_WINE_RUNS and OSTREL_TEST_PROFILE and removes the
# whole folder when the caller exits.

prepare_wine_prefix() {
    runs="$(mktemp -d "${TMPDIR:-/tmp}/ostrel-wine-XXXXXX")"
    trap 'WINEPREFIX="$runs/template" wineserver -k 2>/dev/null || true; rm -rf "$runs"' EXIT

    # No Mono or Gecko to install, no menu entries, and no debugger: a program that crashes ends at once
    # with a failing status instead of waiting in winedbg.
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
    local template="$runs/template" start token profile link folder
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
    echo "windows: Wine prefix prepared in $(( $(date +%s) - start )) s" >&2

    export OSTREL_WINE_TEMPLATE="$template" OSTREL_WINE_RUNS="$runs" OSTREL_TEST_PROFILE="$token"
}
