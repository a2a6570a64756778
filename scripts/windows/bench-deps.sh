#!/usr/bin/env bash
# Cross-builds what the Windows benchmark build links beyond the product's libraries: Google Benchmark,
# static, from Debian's source package of it (benchmark), fetched through the same private apt configuration
# as scripts/windows/deps.sh. Kept in the same cache, in a prefix of its own keyed by the source's and the
# compiler's versions and this recipe, so an unchanged one is reused at once:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/ostrel-fx/windows-deps/bench-<key>
#
# Usage: scripts/windows/bench-deps.sh   (prints the prefix as its last line; progress goes to standard error)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
jobs="${OSTREL_JOBS:-$(nproc)}"
triple=x86_64-w64-mingw32
cache="${XDG_CACHE_HOME:-$HOME/.cache}/ostrel-fx/windows-deps"
# shellcheck source=scripts/windows/apt-sources.sh
. "$root/scripts/windows/apt-sources.sh"
# shellcheck source=scripts/windows/cached-prefix.sh
. "$root/scripts/windows/cached-prefix.sh"

say() { echo "windows-bench-deps: $*" >&2; }

lock_cache # also shares the apt lists with deps.sh

update_source_lists
version="$(source_version benchmark)"
manifest="benchmark=$version"$'\n'
manifest+="compiler=$($triple-g++-posix -dumpfullversion) $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"$'\n'
manifest+="recipe=$(cat "$0" "$root/scripts/windows/apt-sources.sh" "$root/scripts/windows/cached-prefix.sh" "$root/cmake/MinGW64Toolchain.cmake" | sha256sum | cut -c1-16)"$'\n'
key="$(printf '%s' "$manifest" | sha256sum | cut -c1-16)"
prefix="$cache/bench-$key"

reuse_cached_prefix

upstream="${version#*:}"
upstream="${upstream%-*}"
# The library alone: its own tests would want GoogleTest for Windows, and -Werror the exact warnings of the
# compiler it was written for. Debian's patches stop it reading the version from Git tags, so the version is
# given, as Debian's own build gives it.
build_benchmark() {
    local work="$1" src
    (cd "$work" && apt-get "${apt_opts[@]}" source -qq --only-source "benchmark=$version") &&
        src="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'benchmark-*' | head -1)" &&
        cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW64Toolchain.cmake" \
            -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -DGIT_VERSION="$upstream" \
            -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
            -DBENCHMARK_ENABLE_LTO=OFF -DBENCHMARK_ENABLE_DOXYGEN=OFF -DBENCHMARK_INSTALL_DOCS=OFF &&
        cmake --build "$work/build" --parallel "$jobs" &&
        cmake --install "$work/build"
}
build_cached_prefix "Google Benchmark" build_benchmark
