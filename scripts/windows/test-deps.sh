#!/usr/bin/env bash
# Cross-builds what the Windows test build links beyond the product's libraries: GoogleTest and GoogleMock,
# static, from Debian's own source of them (the googletest package, /usr/src/googletest). Kept in the same
# cache as scripts/windows/deps.sh, in a prefix of its own keyed by the source's and the compiler's versions
# and this recipe, so an unchanged one is reused at once:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/ostrel-fx/windows-deps/tests-<key>
#
# Usage: scripts/windows/test-deps.sh   (prints the prefix as its last line; progress goes to standard error)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
jobs="${OSTREL_JOBS:-$(nproc)}"
triple=x86_64-w64-mingw32
cache="${XDG_CACHE_HOME:-$HOME/.cache}/ostrel-fx/windows-deps"
source=/usr/src/googletest

# shellcheck source=scripts/windows/cached-prefix.sh
. "$root/scripts/windows/cached-prefix.sh"

say() { echo "windows-test-deps: $*" >&2; }

[ -f "$source/CMakeLists.txt" ] || { say "no GoogleTest source in $source (install googletest)"; exit 1; }

manifest="googletest=$(dpkg-query -W -f='${Version}' googletest)"$'\n'
manifest+="compiler=$($triple-g++-posix -dumpfullversion) $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"$'\n'
manifest+="recipe=$(cat "$0" "$root/scripts/windows/cached-prefix.sh" "$root/cmake/MinGW64Toolchain.cmake" | sha256sum | cut -c1-16)"$'\n'
key="$(printf '%s' "$manifest" | sha256sum | cut -c1-16)"
prefix="$cache/tests-$key"

lock_cache
reuse_cached_prefix

build_googletest() {
    local work="$1"
    cmake -S "$source" -B "$work" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW64Toolchain.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib &&
        cmake --build "$work" --parallel "$jobs" &&
        cmake --install "$work"
}
build_cached_prefix GoogleTest build_googletest
