#!/usr/bin/env bash
# Cross-builds the plug-in for Windows x86-64 from this Debian machine with mingw-w64 and Debian's
# JUCE 7.0.5, into build-windows/ (Release): the VST3 bundle, the Standalone, vashorn-render.exe and
# the unit tests, all linked statically. The libraries Debian has no Windows build of are built
# first by `scripts/static-deps.sh windows` (once; they are cached outside the source tree). Run
# the tests with `ctest --test-dir build-windows`: they run under Wine.
#
#   VASHORN_BUILD_DIR=DIR      build there instead of build-windows/
#   VASHORN_TARGETS="A B"      build only these targets
#   VASHORN_JOBS=N             parallel jobs (default: one per core)
#
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build-windows}
jobs=${VASHORN_JOBS:-$(nproc)}

# Paths relative to the checkout, so clones in other folders share ccache's objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

# Reproducible binaries, as in scripts/build.sh.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git log -1 --format=%ct 2> /dev/null); then
    export SOURCE_DATE_EPOCH=$epoch
fi

deps=$(bash scripts/static-deps.sh windows)

# Debian's JUCE is named by its folder: the toolchain's find root would hide it otherwise. Its
# juceaide is a program of the build machine and runs as it is.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DVASHORN_DEPS_PREFIX="$deps" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 "$@"

targets=()
for target in ${VASHORN_TARGETS:-}; do
    targets+=(--target "$target")
done

cmake --build "$build_dir" --parallel "$jobs" "${targets[@]}"
