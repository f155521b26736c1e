#!/usr/bin/env bash
# Builds the benchmarks (Release, into build/ or VASHORN_BUILD_DIR, with the benchmark target
# switched on) and runs them. Arguments go to the benchmark binary, e.g.
# --benchmark_filter=GlowOverlay or --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build}

# Paths relative to the checkout, so clones in other folders share ccache's objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
jobs=${VASHORN_JOBS:-$(nproc)}

bash scripts/setup.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVASHORN_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" --target VashOrnBenchmarks --parallel "$jobs"

"$build_dir/benchmarks/VashOrnBenchmarks" --benchmark_counters_tabular=true "$@"
