#!/usr/bin/env bash
# Configures and builds the plug-ins, the tools and the tests into build/ (Release).
# Extra arguments go to CMake's configure step, e.g. -DVASHORN_JUCE_DIR=~/JUCE.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build}

# Paths relative to the checkout, so clones in other folders share ccache's objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
jobs=${VASHORN_JOBS:-$(nproc)}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build_dir" --parallel "$jobs"
