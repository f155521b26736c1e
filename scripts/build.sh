#!/usr/bin/env bash
# Configures and builds the plug-ins, the tools and the tests into build/ (Release) with Ninja.
# Extra arguments go to CMake's configure step, e.g. -DVASHORN_JUCE_DIR=~/JUCE.
#
# The binaries contain their image and audio-file libraries (libpng, libjpeg, FLAC, Ogg Vorbis),
# built statically from Debian's sources by `scripts/static-deps.sh linux` (once; they
# are cached outside the source tree), so that what the tests run is what the release packages ship.
#
#   VASHORN_BUILD_DIR=DIR      build there instead of build/
#   VASHORN_GENERATOR=NAME     another single-configuration CMake generator ("Unix Makefiles")
#   VASHORN_TARGETS="A B"      build only these targets
#   VASHORN_JOBS=N             parallel jobs (default: one per core)
#
# The other scripts expect the binaries where a single-configuration generator puts them
# (build/vashorn-render, build/VashOrn_artefacts/Release/...). A multi-configuration generator
# (Ninja Multi-Config, Xcode, Visual Studio) works with CMake directly, not through these scripts.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build}
generator=${VASHORN_GENERATOR:-Ninja}

# Paths relative to the checkout, so clones in other folders share ccache's objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

# Reproducible binaries: the compilers take the framework's compilation date (__DATE__, __TIME__)
# from SOURCE_DATE_EPOCH, which defaults to the last commit's time (CMakeLists.txt recompiles what
# uses it whenever it changes).
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git log -1 --format=%ct 2> /dev/null); then
    export SOURCE_DATE_EPOCH=$epoch
fi
jobs=${VASHORN_JOBS:-$(nproc)}

if [ -z "${VASHORN_GENERATOR:-}" ] && ! command -v ninja > /dev/null; then
    echo "build.sh: no ninja (Debian package ninja-build, installed by scripts/setup.sh): using Unix Makefiles" >&2
    generator="Unix Makefiles"
fi

# CMake cannot switch a configured build folder to another generator. A folder configured
# earlier keeps its own generator, unless another one was asked for by name.
cached=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build_dir/CMakeCache.txt" 2> /dev/null || true)

if [ -n "$cached" ] && [ "$cached" != "$generator" ]; then
    if [ -n "${VASHORN_GENERATOR:-}" ]; then
        echo "build.sh: $build_dir/ was configured with the \"$cached\" generator, and CMake cannot" \
             "switch it to \"$generator\": remove $build_dir/ first, or pick another VASHORN_BUILD_DIR." >&2
        exit 1
    fi

    generator=$cached
fi

case $generator in
    *Multi-Config* | Xcode | Visual\ Studio*)
        echo "build.sh: \"$generator\" is a multi-configuration generator, and these scripts need a" \
             "single-configuration build folder: remove $build_dir/ or pick another VASHORN_BUILD_DIR." >&2
        exit 1
        ;;
esac

deps=$(bash scripts/static-deps.sh linux)

cmake -S . -B "$build_dir" -G "$generator" -DCMAKE_BUILD_TYPE=Release -DVASHORN_DEPS_PREFIX="$deps" "$@"

targets=()
for target in ${VASHORN_TARGETS:-}; do
    targets+=(--target "$target")
done

cmake --build "$build_dir" --parallel "$jobs" "${targets[@]}"
