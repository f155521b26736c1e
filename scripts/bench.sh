#!/usr/bin/env bash
# Builds the benchmarks (Release, into build/ or VASHORN_BUILD_DIR, with the benchmark target
# switched on) and runs them. Arguments go to the benchmark binary, e.g.
# --benchmark_filter=GlowOverlay or --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build}

bash scripts/setup.sh
VASHORN_TARGETS=VashOrnBenchmarks bash scripts/build.sh -DVASHORN_BUILD_BENCHMARKS=ON

"$build_dir/benchmarks/VashOrnBenchmarks" --benchmark_counters_tabular=true "$@"
