#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links and Debian has no MinGW package of: FFTW (single
# precision with SSE2/AVX/AVX2 codelets chosen at run time), libpng, libjpeg-turbo and FLAC, all static, from
# Debian's own source packages. zlib comes from libz-mingw-w64-dev.
#
# The sources come through apt with a private configuration (scripts/windows/apt-sources.sh: a deb-src list
# and package lists in a folder of ours); the system's apt configuration is not touched. The result is kept
# outside the clone, in
#   ${XDG_CACHE_HOME:-$HOME/.cache}/ostrel-fx/windows-deps/<key>
# where the key is made of the source versions, the compiler's and zlib's versions and this script, so a new
# Debian update or recipe builds a new prefix and an unchanged one is reused at once.
#
# Usage: scripts/windows/deps.sh   (prints the prefix as its last line; progress goes to standard error)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
jobs="${OSTREL_JOBS:-$(nproc)}"
triple=x86_64-w64-mingw32
cache="${XDG_CACHE_HOME:-$HOME/.cache}/ostrel-fx/windows-deps"
sources=(fftw3 libpng1.6 libjpeg-turbo flac)
# shellcheck source=scripts/windows/apt-sources.sh
. "$root/scripts/windows/apt-sources.sh"

say() { echo "windows-deps: $*" >&2; }

# One build at a time per cache (another clone may be running this script too).
mkdir -p "$cache"
exec 9> "$cache/.lock"
flock 9

update_source_lists

declare -A version
manifest=""
for p in "${sources[@]}"; do
    version[$p]="$(source_version "$p")"
    manifest+="$p=${version[$p]}"$'\n'
done
manifest+="compiler=$($triple-gcc-posix -dumpfullversion) $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"$'\n'
manifest+="zlib=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"$'\n'
manifest+="recipe=$(cat "$0" "$root/scripts/windows/apt-sources.sh" "$root/cmake/MinGW64Toolchain.cmake" | sha256sum | cut -c1-16)"$'\n'
key="$(printf '%s' "$manifest" | sha256sum | cut -c1-16)"
prefix="$cache/$key"

if [ -f "$prefix/versions.txt" ]; then
    say "reusing $prefix"
    echo "$prefix"
    exit 0
fi

# --- the build ---------------------------------------------------------------------------------------------

# Installed in place; versions.txt, written last, marks a complete prefix. What an interrupted or failed
# build left behind goes first.
for d in "$cache"/*/; do
    d="${d%/}"
    case "$(basename "$d")" in apt) continue ;; esac
    if [ ! -f "$d/versions.txt" ]; then rm -rf "$d"; fi
done
work="$cache/$key.build"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
say "building into $prefix (logs in $work)"

wanted=()
for p in "${sources[@]}"; do wanted+=("$p=${version[$p]}"); done
(cd "$work" && apt-get "${apt_opts[@]}" source -qq --only-source "${wanted[@]}" > fetch.log 2>&1) ||
    { say "apt-get source failed:"; tail -20 "$work/fetch.log" >&2; exit 1; }

source_dir() { find "$work" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -1; }

timed() {
    local name="$1" start log="$work/$1.log"
    shift
    start=$(date +%s)
    say "$name..."
    if ! "$@" > "$log" 2>&1; then
        say "$name failed; the end of $log:"
        tail -40 "$log" >&2
        exit 1
    fi
    echo "$name $(($(date +%s) - start)) s" >> "$prefix/build-times.txt"
}

cross_cmake() {
    local src="$1"
    shift
    cmake -S "$src" -B "$src/build-windows" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW64Toolchain.cmake" -DOSTREL_WINDOWS_DEPS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" "$@" &&
    cmake --build "$src/build-windows" --parallel "$jobs" &&
    cmake --install "$src/build-windows"
}

# Single precision; SSE2, AVX and AVX2 codelets are all compiled in and FFTW picks among them at run time.
# The Windows C library has no aligned malloc that FFTW's configure knows, so FFTW aligns its own; the flags
# are its defaults without -mtune=native, so the library does not depend on the machine that built it.
build_fftw() {
    cd "$(source_dir fftw3)" &&
    ./configure --host=$triple --prefix="$prefix" --enable-float --enable-sse2 --enable-avx --enable-avx2 \
        --with-our-malloc --enable-static --disable-shared --disable-fortran --disable-doc \
        CFLAGS="-O3 -fomit-frame-pointer -fstrict-aliasing -fno-schedule-insns" &&
    make -j"$jobs" && make install
}

build_png() {
    cd "$(source_dir libpng1.6)" &&
    ./configure --host=$triple --prefix="$prefix" --enable-static --disable-shared &&
    make -j"$jobs" && make install
}

# The framework's JPEG loader includes jpeglib.h with JPEG_INTERNALS inside a namespace of its own, after
# windows.h: it needs jpegint.h (which the library does not install) and a "boolean" declared in that
# namespace, which jconfig.h skips once rpcndr.h has declared the global one. Declaring the same typedef
# again is valid C and C++, so the guard goes.
build_jpeg() {
    local src
    src="$(source_dir libjpeg-turbo)" &&
    cross_cmake "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON &&
    cp "$src/jpegint.h" "$prefix/include/" &&
    sed -i 's|^#ifndef __RPCNDR_H__.*$|#if 1 /* declared in every namespace that includes it */|' "$prefix/include/jconfig.h" &&
    grep -q '^#if 1 /\* declared' "$prefix/include/jconfig.h" && [ -f "$prefix/lib/libjpeg.a" ]
}

# Static FLAC needs FLAC__NO_DLL in every user, which its pkg-config file does not say; the stack protector
# would need libssp, which the static binaries should not carry.
build_flac() {
    cross_cmake "$(source_dir flac)" -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
        -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF \
        -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF &&
    sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DFLAC__NO_DLL|' "$prefix/lib/pkgconfig/flac.pc" &&
    grep -q 'FLAC__NO_DLL' "$prefix/lib/pkgconfig/flac.pc"
}

start=$(date +%s)
timed fftw build_fftw
timed libpng build_png
timed libjpeg-turbo build_jpeg
timed flac build_flac
echo "total $(($(date +%s) - start)) s" >> "$prefix/build-times.txt"

rm -rf "$work"
printf '%s' "$manifest" > "$prefix/versions.txt"
say "done in $(($(date +%s) - start)) s: $prefix"
echo "$prefix"
