#!/usr/bin/env bash
# Checks what scripts/windows/package.sh wrote, and fails when any check does not hold:
#   - dist/windows holds exactly the files it should;
#   - every DLL and EXE imports only Windows system DLLs (no C++ runtime, libgcc, winpthread or zlib DLL);
#   - the VST3 exports GetPluginFactory, InitDll and ExitDll, the CLAP clap_entry, and nothing else;
#   - the VST3 carries the plug-in's version information, the CLAP none;
#   - under Wine (check-wine.sh): the renderer's demo is byte-identical to the Linux renderer's, and the setup
#     program's silent install puts every file in place and its silent uninstall takes every one away.
# Usage: scripts/windows/check.sh DIST-DIR VERSION BUILD-DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
dist="$1" version="$2" build="$3"
triple=x86_64-w64-mingw32

vst3="Ostrel FX.vst3/Contents/x86_64-win/Ostrel FX.vst3"
clap="Ostrel FX.clap"
app="Ostrel FX.exe"
render="ostrel-fx-render.exe"
setup="Ostrel-FX-$version-setup.exe"
zip="Ostrel-FX-$version-windows-x64.zip"

failed=0
fail() {
    echo "windows check: FAILED: $*" >&2
    failed=1
}
pass() { echo "windows check: ok: $*"; }

# --- the files --------------------------------------------------------------------------------------------
expected="$(printf '%s\n' "$vst3" "$clap" "$app" "$render" "$setup" "$zip" | LC_ALL=C sort)"
actual="$(cd "$dist" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
if [ "$actual" = "$expected" ]; then pass "dist/windows holds the six files"; else
    fail "dist/windows holds:"$'\n'"$actual"$'\n'"instead of:"$'\n'"$expected"
fi
zipped="$(unzip -Z1 "$dist/$zip" | grep -v '/$' | LC_ALL=C sort)"
if [ "$zipped" = "$(printf '%s\n' "$vst3" "$clap" "$app" "$render" | LC_ALL=C sort)" ]; then
    pass "the zip holds the four binaries"
else
    fail "the zip holds: $zipped"
fi

# --- imports ----------------------------------------------------------------------------------------------
# The DLLs every Windows has in its system folder; anything else would have to ship beside the binary.
system_dlls=" $(echo advapi32 comctl32 comdlg32 dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 shell32 shlwapi \
    user32 version wininet winmm ws2_32 wsock32) "
for f in "$vst3" "$clap" "$app" "$render" "$setup"; do
    imports="$($triple-objdump -p "$dist/$f" | awk '/DLL Name:/ { print tolower($3) }' | sed 's/\.dll$//')"
    others=""
    for dll in $imports; do
        case "$system_dlls" in *" $dll "*) ;; *) others+=" $dll.dll" ;; esac
    done
    if [ -z "$imports" ]; then fail "$f: no import table read"; elif [ -n "$others" ]; then
        fail "$f imports$others"
    else
        pass "$f imports only system DLLs ($(echo $imports | wc -w))"
    fi
done

# --- exports ----------------------------------------------------------------------------------------------
exports() {
    $triple-objdump -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
                                   table && /^\t\[/ { print $NF; next }
                                   { table = 0 }' | LC_ALL=C sort | tr '\n' ' '
}
check_exports() {
    local got
    got="$(exports "$dist/$1")"
    if [ "$got" = "$2" ]; then pass "$1 exports $2"; else fail "$1 exports '$got', expected '$2'"; fi
}
check_exports "$vst3" "ExitDll GetPluginFactory InitDll "
check_exports "$clap" "clap_entry "

# --- version information -------------------------------------------------------------------------------------
vst3_info="FileVersion (fixed) 1.0.0.0
ProductVersion (fixed) 0.0.0.0
CompanyName Quenvale
FileDescription Ostrel FX
FileVersion $version
ProductName Ostrel FX
ProductVersion $version"
got="$(python3 "$here/versioninfo.py" "$dist/$vst3")"
if [ "$got" = "$vst3_info" ]; then pass "the VST3's version information"; else
    fail "the VST3's version information reads:"$'\n'"$got"
fi
got="$(python3 "$here/versioninfo.py" "$dist/$clap")"
if [ "$got" = "none" ]; then pass "the CLAP carries no version information"; else
    fail "the CLAP carries version information:"$'\n'"$got"
fi

# --- under Wine ---------------------------------------------------------------------------------------------
# The Linux renderer's demo for the comparison, from the same sources: built as scripts/build.sh builds it
# when it is not there, brought up to date otherwise.
linux_render="$root/build/release/tools/ostrel-fx-render"
if [ ! -x "$linux_render" ]; then
    bash "$root/scripts/build.sh" "$root/build/release" -DOSTREL_BUILD_TESTS=OFF
else
    cmake --build "$root/build/release" --parallel "${OSTREL_JOBS:-$(nproc)}" --target ostrel-fx-render > /dev/null
fi
checks="$build/checks"
rm -rf "$checks"
mkdir -p "$checks"
"$linux_render" --demo "$checks/demo-linux.wav" > /dev/null

# One display for every Wine call: a Wine desktop started without one hangs the calls after it.
if ! xvfb-run -a -s "-screen 0 1280x1024x24" bash "$here/check-wine.sh" "$dist" "$version" "$build/wine-check" \
    "$checks"; then
    failed=1
fi

if [ "$failed" -ne 0 ]; then
    echo "windows check: FAILED (see above)" >&2
    exit 1
fi
echo "windows check: all passed"
