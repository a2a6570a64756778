#!/usr/bin/env bash
# The checks of scripts/windows/check.sh that run Windows programs, in a private Wine prefix made afresh:
# the renderer's demo against the Linux renderer's (CHECKS/demo-linux.wav), and the setup program's silent
# install and uninstall. Runs inside one xvfb-run (check.sh starts it).
# Usage: scripts/windows/check-wine.sh DIST-DIR VERSION WINE-PREFIX CHECKS-DIR
set -euo pipefail
dist="$1" version="$2" prefix="$3" checks="$4"

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver)"

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

failed=0
fail() {
    echo "windows check: FAILED: $*" >&2
    failed=1
}
pass() { echo "windows check: ok: $*"; }

rm -rf "$prefix"
"$wine" wineboot --init > /dev/null 2>&1 || true
"$wineserver" -w

# --- the renderer's demo --------------------------------------------------------------------------------------
demo="$checks/demo-windows.wav"
"$wine" "$dist/ostrel-fx-render.exe" --demo "$("$wine" winepath -w "$demo" 2> /dev/null)" > /dev/null 2>&1 || true
if [ -f "$demo" ] && cmp -s "$checks/demo-linux.wav" "$demo"; then
    pass "the renderer's demo under Wine is byte-identical to Linux's ($(sha256sum < "$demo" | cut -c1-16))"
else
    fail "the renderer's demo under Wine differs from Linux's (or was not written): $demo"
fi

# --- silent install and uninstall ------------------------------------------------------------------------------
drive="$prefix/drive_c"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrel FX'
snapshot() { (cd "$drive" && find "Program Files" "ProgramData/Microsoft/Windows/Start Menu" | LC_ALL=C sort); }
windows_path() { local p="C:\\$1"; echo "${p//\//\\}"; }

declare -A installed=(
    ["Program Files/Common Files/VST3/Ostrel FX.vst3/Contents/x86_64-win/Ostrel FX.vst3"]="Ostrel FX.vst3/Contents/x86_64-win/Ostrel FX.vst3"
    ["Program Files/Common Files/CLAP/Ostrel FX.clap"]="Ostrel FX.clap"
    ["Program Files/Quenvale/Ostrel FX/Ostrel FX.exe"]="Ostrel FX.exe"
    ["Program Files/Quenvale/Ostrel FX/ostrel-fx-render.exe"]="ostrel-fx-render.exe"
)

snapshot > "$checks/before-install.txt"
"$wine" "$dist/Ostrel-FX-$version-setup.exe" /S > /dev/null 2>&1 || true
"$wineserver" -w
snapshot > "$checks/after-install.txt"

for path in "${!installed[@]}"; do
    if cmp -s "$drive/$path" "$dist/${installed[$path]}"; then pass "installed $(windows_path "$path")"; else
        fail "not installed as packaged: $(windows_path "$path")"
    fi
done
for path in "Program Files/Quenvale/Ostrel FX/Uninstall.exe" \
    "ProgramData/Microsoft/Windows/Start Menu/Programs/Ostrel FX.lnk"; do
    if [ -f "$drive/$path" ]; then pass "installed $(windows_path "$path")"; else fail "not installed: $(windows_path "$path")"; fi
done
registered="$("$wine" reg query "$key" /reg:64 2> /dev/null | tr -d '\r' || true)"
if grep -q 'DisplayName.*Ostrel FX' <<< "$registered" && grep -q 'UninstallString.*Uninstall.exe' <<< "$registered"; then
    pass "the uninstaller is registered in the 64-bit registry"
else
    fail "no uninstaller entry under $key"
fi
echo "windows check: the setup program added:"
LC_ALL=C comm -13 "$checks/before-install.txt" "$checks/after-install.txt" | while read -r path; do
    echo "    $(windows_path "$path")"
done

"$wine" "C:\\Program Files\\Quenvale\\Ostrel FX\\Uninstall.exe" /S > /dev/null 2>&1 || true
"$wineserver" -w
snapshot > "$checks/after-uninstall.txt"
if cmp -s "$checks/before-install.txt" "$checks/after-uninstall.txt"; then
    pass "the silent uninstall left the folders as before the install"
else
    fail "the silent uninstall left behind:"$'\n'"$(LC_ALL=C comm -13 "$checks/before-install.txt" "$checks/after-uninstall.txt")"
fi
if "$wine" reg query "$key" /reg:64 > /dev/null 2>&1; then fail "the uninstaller entry is still registered"; else
    pass "the uninstaller entry is gone"
fi

"$wineserver" -k 2> /dev/null || true
exit "$failed"
