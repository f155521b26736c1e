#!/usr/bin/env bash
# Builds the libraries the Windows build needs and Debian ships no MinGW build of (libjpeg-turbo,
# libpng, libFLAC, libogg, libvorbis, libmpg123) from Debian's own source packages, as static libraries for
# Windows x86-64, and prints the prefix they are installed in. zlib comes from Debian's libz-mingw-w64-dev.
#
# They are kept in a cache folder outside the source tree, one prefix per set of versions (of the
# sources, of the compiler and of the recipe below), and reused: a second run prints the prefix at once.
#
#   VASHORN_MINGW_DEPS_CACHE=DIR   the cache folder (default ${XDG_CACHE_HOME:-~/.cache}/vashorn-mingw-deps)
#   VASHORN_JOBS=N                 parallel compile jobs (default: one per core)
#
# The sources are fetched with `apt-get source` through a private apt state inside the cache
# folder (its own deb-src list and package lists), so the machine's apt configuration is left as it
# is. Needs dpkg-dev (dpkg-source) and the mingw-w64 compilers; scripts/setup.sh installs both.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

# The exact source versions: those of Debian 12's own builds of these libraries.
jpeg_source=libjpeg-turbo=1:2.1.5-2
png_source=libpng1.6=1.6.39-2+deb12u5
flac_source=flac=1.4.2+ds-2
ogg_source=libogg=1.3.5-3
vorbis_source=libvorbis=1.3.7-1
mpg123_source=mpg123=1.31.2-1+deb12u1

cache=${VASHORN_MINGW_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vashorn-mingw-deps}
jobs=${VASHORN_JOBS:-$(nproc)}
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix

# Raise it when the way they are built changes, so that the next run builds them afresh.
recipe=3
key="jpeg-${jpeg_source#*=}_png-${png_source#*=}_flac-${flac_source#*=}_ogg-${ogg_source#*=}"
key+="_vorbis-${vorbis_source#*=}_mpg123-${mpg123_source#*=}_gcc-$($cc -dumpversion)_recipe-$recipe"
key=${key//:/-}
prefix=$cache/$key

log() { echo "mingw-deps: $*" >&2; }

mkdir -p "$cache"
exec 9> "$cache/.lock"
flock 9     # one build at a time; a second caller waits and then finds the prefix complete

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$cache/work-$key
rm -rf "$work" "$prefix.partial"
mkdir -p "$work/src" "$prefix.partial/include" "$prefix.partial/lib"
staging=$prefix.partial

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

fetch_sources() {
    local apt_dir=$cache/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
    cat > "$apt_dir/sources.list" <<'LIST'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
    local apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
                       -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir"
                       -o APT::Sandbox::User=root)
    log "fetching the source packages ($jpeg_source, $png_source, $flac_source, $ogg_source, $vorbis_source," \
        "$mpg123_source)"
    apt-get "${apt_options[@]}" -qq update
    (cd "$work/src" && apt-get "${apt_options[@]}" -qq source --download-only \
        "$jpeg_source" "$png_source" "$flac_source" "$ogg_source" "$vorbis_source")
    # mpg123's source package lists the upstream tarball's signature (.asc), which the archive's
    # mirrors do not always carry: apt then fails the fetch though the tarballs the build needs have
    # arrived, each checked by apt against the archive's own checksums. Only those are required.
    local version=${mpg123_source#*=}
    (cd "$work/src" && apt-get "${apt_options[@]}" -qq source --download-only "$mpg123_source" 2> /dev/null) || true
    if [ ! -f "$work/src/mpg123_${version%-*}.orig.tar.bz2" ] || [ ! -f "$work/src/mpg123_$version.debian.tar.xz" ]; then
        log "could not fetch the source package $mpg123_source"
        exit 1
    fi
    local dsc
    for dsc in "$work"/src/*.dsc; do
        (cd "$work/src" && dpkg-source --no-check -x "$(basename "$dsc")" > /dev/null)
    done
}

# CMake-built libraries: cross-compiled static, installed into the staging prefix.
cmake_build() {
    local source_dir=$1
    shift
    cmake -S "$source_dir" -B "$source_dir/build-mingw" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$staging" "${launcher[@]}" -Wno-dev "$@" > /dev/null
    cmake --build "$source_dir/build-mingw" --parallel "$jobs" > /dev/null
    cmake --install "$source_dir/build-mingw" > /dev/null
}

build_jpeg() {
    local dir
    dir=$(echo "$work"/src/libjpeg-turbo-*/)
    log "building libjpeg-turbo"
    cmake_build "$dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    # On Windows jpeglib's `boolean` is unsigned char, as in the Windows headers, and its
    # configuration header leaves the typedef out when those were read first. The framework
    # includes jpeglib inside a namespace of its own after them, and names the type there: declare
    # it always (C++ allows the same typedef twice).
    sed -i '/^#ifndef __RPCNDR_H__/d; /^typedef unsigned char boolean;/{n;/^#endif/d}' "$staging/include/jconfig.h"
    # The framework compiles its loader with JPEG_INTERNALS, which includes the internal header.
    cp "$dir/jpegint.h" "$staging/include/"
}

build_png() {
    local dir source objects=()
    dir=$(echo "$work"/src/libpng1.6-*/)
    log "building libpng"
    # The core sources with the configuration libpng ships prebuilt: its own build would generate
    # it with awk, and the result is the same for a default build.
    cp "$dir/scripts/pnglibconf.h.prebuilt" "$dir/pnglibconf.h"
    for source in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans \
                  pngwio pngwrite pngwtran pngwutil; do
        "$cc" -O2 -c "$dir/$source.c" -I"$dir" -o "$dir/$source.o" &
        objects+=("$dir/$source.o")
        # at most $jobs compilers at once
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    done
    wait
    $triple-ar rcs "$staging/lib/libpng16.a" "${objects[@]}"
    cp "$dir/png.h" "$dir/pngconf.h" "$dir/pnglibconf.h" "$staging/include/"
}

build_flac() {
    local dir
    dir=$(echo "$work"/src/flac-*/)
    log "building libFLAC"
    # No Ogg container (the renderer reads and writes native FLAC only), no programs, no C++ API.
    # The stack protector and fortified sources would need MinGW's libssp at every link.
    cmake_build "$dir" -DBUILD_SHARED_LIBS=OFF -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
        -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
        -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
}

build_ogg() {
    local dir
    dir=$(echo "$work"/src/libogg-*/)
    log "building libogg"
    cmake_build "$dir" -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
}

build_vorbis() {
    local dir
    dir=$(echo "$work"/src/libvorbis-*/)
    log "building libvorbis"
    # Against the libogg just built into the staging prefix.
    cmake_build "$dir" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_PREFIX_PATH="$staging" \
        -DOGG_INCLUDE_DIR="$staging/include" -DOGG_LIBRARY="$staging/lib/libogg.a"
}

build_mpg123() {
    local dir
    dir=$(echo "$work"/src/mpg123-*/)
    log "building libmpg123"
    # The decoding library alone: no audio output library, no programs, no network streams.
    cmake_build "$dir/ports/cmake" -DBUILD_SHARED_LIBS=OFF -DBUILD_LIBOUT123=OFF -DNETWORK=OFF
}

fetch_sources
build_jpeg
build_png
build_flac
build_ogg
build_vorbis
build_mpg123

touch "$staging/.complete"
mv "$staging" "$prefix"
rm -rf "$work"
log "installed into $prefix"
echo "$prefix"
