#!/usr/bin/env bash
# Builds the libraries that the released binaries contain rather than take from the system, from
# Debian 12's own source packages, as static libraries, and prints the prefix (include/, lib/) they
# are installed in:
#
#   scripts/static-deps.sh linux     position-independent code for Linux x86-64 (the plug-ins are
#                                    shared objects), with the hardening Debian builds with
#   scripts/static-deps.sh windows   Windows x86-64, cross-compiled with mingw-w64
#
# libjpeg-turbo, libpng, libFLAC, libogg, libvorbis (with vorbisfile and vorbisenc) and FFTW
# (single precision), and for the media library FFmpeg (libavformat, libavcodec, libswresample,
# libavutil) with exactly the components tools/media/MediaComponents.h lists, and the encoders
# behind it: LAME and libopus (and libvorbis above).
# Debian's own static libraries are no use on Linux: libpng, libjpeg and libogg are compiled as
# position-dependent code, which a shared object cannot link, and Debian's libavcodec.a holds every
# codec and links dozens of other libraries.
# zlib is not among them: the system's on Linux, Debian's libz-mingw-w64-dev for Windows.
#
# A library is added by naming its source package in `sources` below, in build order, and writing
# its build_NAME function. The CMake side is cmake/StaticLibraries.cmake.
#
# The source packages are fetched once, with `apt-get source` through a private apt state inside
# the cache folder (its own deb-src list and package lists, so the machine's apt configuration is
# left as it is), checked against their .dsc files, and shared by both targets. Each target's
# build is kept in a prefix of its own, one per set of versions (of the sources, of the compiler
# and of the recipe below), and reused: a second run prints the prefix at once.
#
#   VASHORN_DEPS_CACHE=DIR   the cache folder (default ${XDG_CACHE_HOME:-~/.cache}/vashorn-deps)
#   VASHORN_JOBS=N           parallel compile jobs (default: one per core)
#
# Needs dpkg-dev (dpkg-source), CMake and Ninja, make, nasm (FFmpeg's x86 assembly), a C++ compiler
# (to read the component list), and the mingw-w64 compilers for Windows; scripts/setup.sh installs
# them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

target=${1:-}

# The exact source versions: those of Debian 12's own builds of these libraries.
libraries=(jpeg png flac ogg vorbis fftw lame opus ffmpeg)
declare -A sources=(
    [jpeg]=libjpeg-turbo=1:2.1.5-2
    [png]=libpng1.6=1.6.39-2+deb12u5
    [flac]=flac=1.4.2+ds-2
    [ogg]=libogg=1.3.5-3
    [vorbis]=libvorbis=1.3.7-1
    [fftw]=fftw3=3.3.10-1
    [lame]=lame=3.100-6
    [opus]=opus=1.3.1-3
    [ffmpeg]=ffmpeg=7:5.1.9-0+deb12u1
)

# Raise it when the way they are built changes, so that the next run builds them afresh.
recipe=7

log() { echo "static-deps: $*" >&2; }
fail() { log "$*"; exit 1; }

case $target in
    linux)
        cc=gcc
        ar="ar"
        host=()
        # Debian's hardening, as the plug-in's own code has it (CMakeLists.txt).
        cflags="-O2 -fPIC -fstack-protector-strong -D_FORTIFY_SOURCE=2"
        # The compiler by name: the sanitizer builds run this with CC=clang in the environment.
        cmake_target=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
        ;;
    windows)
        cc=x86_64-w64-mingw32-gcc-posix
        ar=x86_64-w64-mingw32-ar
        host=(--host=x86_64-w64-mingw32)
        cflags="-O2"
        cmake_target=(-DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake")
        ;;
    *)
        echo "usage: $0 linux|windows" >&2
        exit 2
        ;;
esac

for tool in "$cc" g++ make nasm pkg-config; do
    command -v "$tool" > /dev/null || fail "no $tool: run scripts/setup.sh"
done

# ffmpeg_components_line: FFmpeg's configure arguments for exactly the components the media library
# uses, as tools/media/MediaComponents.h lists them, printed by a small program built from it.
ffmpeg_components_line() {
    local printer
    printer=$(mktemp)
    g++ -std=c++17 -I"$repo/tools/media" "$repo/tools/media/ConfigureArguments.cpp" -o "$printer" \
        || fail "cannot build tools/media/ConfigureArguments.cpp"
    "$printer"
    rm -f "$printer"
}

cache=${VASHORN_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vashorn-deps}
jobs=${VASHORN_JOBS:-$(nproc)}

key=$target
for library in "${libraries[@]}"; do
    key+="_$library-${sources[$library]#*=}"
done
# FFmpeg's configure arguments, from the media library's own component list (a change to the list
# is a new prefix).
ffmpeg_components=$(ffmpeg_components_line)
key+="_gcc-$($cc -dumpversion)_components-$(echo "$ffmpeg_components" | sha256sum | cut -c 1-12)_recipe-$recipe"
key=${key//:/-}
prefix=$cache/$key

mkdir -p "$cache"
exec 9> "$cache/.lock"
flock 9     # one build at a time; a second caller waits and then finds the prefix complete

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$cache/work-$key
staging=$prefix.partial
rm -rf "$work" "$staging"
mkdir -p "$work/src" "$staging/include" "$staging/lib"

# The libraries' messages may name their source files (__FILE__): by their paths
# inside the source packages, not inside this cache, so the binaries are the same wherever built.
cflags+=" -ffile-prefix-map=$work/src/="
cmake_target+=("-DCMAKE_C_FLAGS=$cflags")

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# dsc_name SPEC: the .dsc file of a source package given as NAME=[EPOCH:]VERSION.
dsc_name() {
    local name=${1%%=*} version=${1#*=}
    echo "${name}_${version#*:}.dsc"
}

# dsc_complete DSC: whether every file the .dsc lists is in the sources folder with its SHA-256,
# apart from upstream signatures (.asc): the archive's mirrors do not always carry those, and the
# tarballs are checked against the .dsc, which apt checked against the archive's signed index.
dsc_complete() {
    [ -f "$1" ] || return 1
    awk '/^Checksums-Sha256:/ { listing = 1; next } listing && /^ / { print $1 "  " $3; next } { listing = 0 }' "$1" \
        | grep -v '\.asc$' | (cd "$(dirname "$1")" && sha256sum --check --status --strict)
}

# fetch_sources: downloads the source packages that the sources folder lacks.
fetch_sources() {
    local sources_dir=$cache/sources missing=() library spec
    mkdir -p "$sources_dir"
    for library in "${libraries[@]}"; do
        spec=${sources[$library]}
        dsc_complete "$sources_dir/$(dsc_name "$spec")" || missing+=("$spec")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local apt_dir=$cache/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
    cat > "$apt_dir/sources.list" <<'LIST'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
    local apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
                       -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir"
                       -o APT::Sandbox::User=root)
    log "fetching the source packages ${missing[*]}"
    apt-get "${apt_options[@]}" -qq update
    # One at a time: apt gives up on the whole list when one file (an upstream signature the
    # mirror lacks) cannot be fetched; what matters is checked against the .dsc just after.
    for spec in "${missing[@]}"; do
        (cd "$sources_dir" && apt-get "${apt_options[@]}" -qq source --download-only "$spec" 2> /dev/null) || true
        dsc_complete "$sources_dir/$(dsc_name "$spec")" || fail "could not fetch the source package $spec"
    done
}

# unpack_sources: each source package, with Debian's patches applied, under $work/src.
unpack_sources() {
    local library
    for library in "${libraries[@]}"; do
        (cd "$work/src" && dpkg-source --no-check -x "$cache/sources/$(dsc_name "${sources[$library]}")" > /dev/null)
    done
}

# source_dir LIBRARY: the folder a library's source package unpacked into.
source_dir() {
    local name=${sources[$1]%%=*}
    echo "$work"/src/"$name"-*/
}

# cmake_build SOURCE_DIR ARGS...: a CMake-built library, static, installed into the staging prefix.
# The install folders are given as absolute paths: libjpeg-turbo takes a relative one as relative
# to the folder CMake was started in.
cmake_build() {
    local source_dir=$1
    shift
    cmake -S "$source_dir" -B "$source_dir/build-$target" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        "${cmake_target[@]}" -DCMAKE_INSTALL_PREFIX="$staging" -DCMAKE_INSTALL_LIBDIR="$staging/lib" \
        -DCMAKE_INSTALL_INCLUDEDIR="$staging/include" "${launcher[@]}" -Wno-dev --no-warn-unused-cli "$@" > /dev/null
    cmake --build "$source_dir/build-$target" --parallel "$jobs" > /dev/null
    cmake --install "$source_dir/build-$target" > /dev/null
}

build_jpeg() {
    local dir
    dir=$(source_dir jpeg)
    # No SIMD: it needs an assembler (nasm), and the framework decodes the odd JPEG only.
    cmake_build "$dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    if [ "$target" = windows ]; then
        # On Windows jpeglib's `boolean` is unsigned char, as in the Windows headers, and its
        # configuration header leaves the typedef out when those were read first. The framework
        # includes jpeglib inside a namespace of its own after them, and names the type there:
        # declare it always (C++ allows the same typedef twice).
        sed -i '/^#ifndef __RPCNDR_H__/d; /^typedef unsigned char boolean;/{n;/^#endif/d}' "$staging/include/jconfig.h"
    fi
    # The framework compiles its loader with JPEG_INTERNALS, which includes the internal header.
    cp "$dir/jpegint.h" "$staging/include/"
}

build_png() {
    local dir source objects=() compiler=("$cc")
    dir=$(source_dir png)
    command -v ccache > /dev/null && compiler=(ccache "$cc")
    # The core sources with the configuration libpng ships prebuilt: its own build would generate
    # it with awk, and the result is the same for a default build.
    cp "$dir/scripts/pnglibconf.h.prebuilt" "$dir/pnglibconf.h"
    for source in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans \
                  pngwio pngwrite pngwtran pngwutil; do
        # shellcheck disable=SC2086 # the flags are words
        "${compiler[@]}" $cflags -c "$dir/$source.c" -I"$dir" -o "$dir/$source.o" &
        objects+=("$dir/$source.o")
        # at most $jobs compilers at once
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    done
    wait
    "$ar" rcs "$staging/lib/libpng16.a" "${objects[@]}"
    cp "$dir/png.h" "$dir/pngconf.h" "$dir/pnglibconf.h" "$staging/include/"
}

build_flac() {
    # No Ogg container (the renderer reads and writes native FLAC only), no programs, no C++ API.
    # For Windows, no stack protector and no fortified sources either: they would need MinGW's
    # libssp at every link (glibc has both built in).
    local hardening=()
    [ "$target" = windows ] && hardening=(-DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF)
    cmake_build "$(source_dir flac)" -DBUILD_SHARED_LIBS=OFF -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
        "${hardening[@]}"
}

build_ogg() {
    cmake_build "$(source_dir ogg)" -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
}

build_vorbis() {
    # Against the libogg just built into the staging prefix.
    cmake_build "$(source_dir vorbis)" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_PREFIX_PATH="$staging" \
        -DOGG_INCLUDE_DIR="$staging/include" -DOGG_LIBRARY="$staging/lib/libogg.a"
}

build_fftw() {
    local configure_target=() fftw_cc=$cc
    command -v ccache > /dev/null && fftw_cc="ccache $cc"
    # MinGW's C library has no aligned malloc that FFTW's configure knows: FFTW aligns its own.
    [ "$target" = windows ] && configure_target=(--host=x86_64-w64-mingw32 --with-our-malloc)
    # Configured as Debian configures its own single-precision build (SSE and AVX code, picked at
    # run time by the processor), so that a plan does the same arithmetic on every build; the
    # library alone: no threads, OpenMP, MPI, Fortran interface or manual.
    (cd "$(source_dir fftw)" && ./configure "${configure_target[@]}" --prefix="$staging" --libdir="$staging/lib" \
        --includedir="$staging/include" --enable-single --enable-sse --enable-avx --enable-static --disable-shared \
        --disable-threads --disable-openmp --disable-mpi --disable-fortran --disable-doc \
        CC="$fftw_cc" CFLAGS="$cflags" > /dev/null &&
        make -j"$jobs" > /dev/null && make install > /dev/null)
}

# logged LOG COMMAND...: runs COMMAND with its output (compiler warnings included) into LOG, and
# shows the end of it if it fails.
logged() {
    local log=$1
    shift
    if ! "$@" > "$log" 2>&1; then
        tail -n 40 "$log" >&2
        fail "failed: its whole output is in $log"
    fi
}

# autotools_build SOURCE_DIR ARGS...: configures an autotools-built library in SOURCE_DIR/build-TARGET
# for a static library with ARGS, and builds it; CC and CFLAGS are given, whatever the environment
# holds. The caller installs what it needs.
autotools_build() {
    local build=$1build-$target
    shift
    mkdir -p "$build"
    logged "$build/configure.log" env -C "$build" ../configure "${host[@]}" CC="$cc" CFLAGS="$cflags" \
        --prefix="$staging" --disable-shared --enable-static --with-pic "$@"
    logged "$build/make.log" make -C "$build" -j"$jobs"
}

build_lame() {
    # The encoding library alone: no mpglib decoder (FFmpeg decodes MP3 itself), no programs.
    local dir
    dir=$(source_dir lame)
    autotools_build "$dir" --disable-frontend --disable-decoder --disable-gtktest --disable-analyzer-hooks
    logged "$dir/install.log" make -C "$dir/build-$target/libmp3lame" install
    logged "$dir/install.log" make -C "$dir/build-$target/include" install
    rm -f "$staging/lib/libmp3lame.la"
}

build_opus() {
    # Autotools, as Debian builds it (the release's CMake files lack one of theirs). No documents,
    # no example programs. For Windows no stack protector and no fortified sources, which would
    # need MinGW's libssp at every link (as for FLAC): its configure adds _FORTIFY_SOURCE unless
    # the flags define it already.
    local dir cflags=$cflags
    dir=$(source_dir opus)
    [ "$target" = windows ] && cflags+=" -D_FORTIFY_SOURCE=0"
    autotools_build "$dir" --disable-doc --disable-extra-programs --disable-stack-protector
    logged "$dir/install.log" make -C "$dir/build-$target" install
    rm -f "$staging/lib/libopus.la"
}

build_ffmpeg() {
    # Exactly the media library's components (ffmpeg_components above), with LAME, libopus and
    # libvorbis from this prefix, and nothing found on the build machine by itself (no X11, VA-API,
    # SDL, ALSA... and no system library behind an encoder): --disable-autodetect turns every
    # automatic detection off, then zlib (the PNG decoder's inflate, Matroska's and MP4's
    # compressed headers) and the threads are asked for by name. x86 assembly through nasm, as
    # Debian builds it. No debugging information, as the libraries above.
    local build target_arguments=() components=()
    build=$(source_dir ffmpeg)build-$target
    read -ra components <<< "$ffmpeg_components"
    case $target in
        linux) target_arguments=(--enable-pic --enable-pthreads) ;;
        windows)
            target_arguments=(--enable-cross-compile --target-os=mingw32 --arch=x86_64
                              --cross-prefix=x86_64-w64-mingw32- --enable-w32threads)
            ;;
    esac
    mkdir -p "$build"
    # The flags and the prefix's folders through the environment rather than --extra-cflags:
    # configure writes its arguments into the libraries (avcodec_configuration()), and they would
    # hold this cache's path. Only this prefix's pkg-config files are looked at; libvorbis's (from
    # its CMake build) leave out the maths library, which configure's link checks then need.
    logged "$build/configure.log" env -C "$build" CFLAGS="${cflags/-O2 /} -I$staging/include" CPPFLAGS= \
        LDFLAGS="-L$staging/lib" PKG_CONFIG_LIBDIR="$staging/lib/pkgconfig" PKG_CONFIG_PATH= \
        ../configure --prefix=/ --libdir=/lib --incdir=/include --cc="$cc" --pkg-config=pkg-config \
        --pkg-config-flags=--static --enable-static --disable-shared --disable-debug --disable-autodetect \
        --extra-libs=-lm --enable-zlib "${target_arguments[@]}" "${components[@]}"
    # configure only warns of a component it does not know, or leaves out for want of a library:
    # either would make a build without something the media library relies on.
    if grep -E 'WARNING: (Option .* did not match anything|Disabled .* because)' "$build/configure.log" >&2; then
        fail "FFmpeg's configure did not take every component of tools/media/MediaComponents.h"
    fi
    # nasm writes the time into every Windows object; FFmpeg's build strips most of them afterwards,
    # which drops it, but not all. NASMENV holds options nasm reads before its command line.
    logged "$build/make.log" env NASMENV=--reproducible make -C "$build" -j"$jobs"
    logged "$build/install.log" make -C "$build" install DESTDIR="$staging"
}

fetch_sources
unpack_sources

for library in "${libraries[@]}"; do
    log "building ${sources[$library]%%=*} for $target"
    started=$SECONDS
    "build_$library"
    log "built ${sources[$library]%%=*} in $((SECONDS - started)) s"
done

touch "$staging/.complete"
mv "$staging" "$prefix"
rm -rf "$work"
log "installed into $prefix"
echo "$prefix"
