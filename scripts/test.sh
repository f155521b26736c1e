#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs every test (unit tests and
# the end-to-end tests that drive the built plug-ins in real hosts) through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh

build_dir=${VASHORN_BUILD_DIR:-build}
ctest --test-dir "$build_dir" --output-on-failure --parallel "${VASHORN_JOBS:-$(nproc)}"
