#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, and runs every test (unit tests, the
# format and shell checks of scripts/lint.sh, and the end-to-end tests that drive the built
# plug-ins in real hosts) through ctest. Then cross-builds for Windows and runs its tests under Wine
# (build-windows; VASHORN_WINDOWS=0 skips it). Then makes the release packages from those two
# builds (scripts/package.sh, into dist/) and tests them as a user gets them (ctest's "release"
# label). Then builds the unit tests twice more and runs them
# again: under AddressSanitizer and UndefinedBehaviorSanitizer together with the renderer's tests
# and a bounded run of the saved-state fuzzer (build-asan), and under ThreadSanitizer (build-tsan).
# The sanitizer builds compile only the test executables and the renderer, not the plug-ins, whose
# hosts would need the sanitizer runtimes preloaded. VASHORN_SANITIZERS=0 skips them for a quick
# local run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Which stage is running, so that a failure says where it stopped and that the stages after it
# did not run.
stage=""
stages_done=()
begin_stage ()
{
    [ -z "$stage" ] || stages_done+=("$stage")
    stage=$1
    echo "== test.sh: $stage"
}
report_end ()
{
    local status=$?
    if [ "$status" -eq 0 ]; then
        local passed="" done_stage
        for done_stage in "${stages_done[@]}" "$stage"; do
            passed+="${passed:+; }$done_stage"
        done
        echo "== test.sh: every stage passed: $passed"
    else
        echo "== test.sh: FAILED in the stage \"$stage\" (exit status $status); the stages after it did not run" >&2
    fi
}
trap report_end EXIT

begin_stage "set-up"
bash scripts/setup.sh
begin_stage "Linux build"
bash scripts/build.sh

build_dir=${VASHORN_BUILD_DIR:-build}
jobs=${VASHORN_JOBS:-$(nproc)}
begin_stage "Linux tests"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --label-exclude release

# Windows x86-64: cross-built with mingw-w64 and run under Wine (scripts/build-windows.sh). Its
# renderer is compared with the Linux one just built. VASHORN_WINDOWS=0 skips it.
if [ "${VASHORN_WINDOWS:-1}" != "0" ]; then
    begin_stage "Windows build"
    VASHORN_BUILD_DIR=build-windows bash scripts/build-windows.sh -DVASHORN_NATIVE_BUILD_DIR="$PWD/$build_dir"
    begin_stage "Windows tests under Wine"
    ctest --test-dir build-windows --output-on-failure --parallel "$jobs" --label-exclude release
fi

# The release packages, made from the builds above and tested as a user gets them: the .deb and
# the Linux archive by the Linux build's tests, the Windows setup program by the Windows build's.
begin_stage "release packages"
VASHORN_BUILD_DIR=$build_dir bash scripts/package.sh
begin_stage "release tests"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --label-regex release
if [ "${VASHORN_WINDOWS:-1}" != "0" ]; then
    ctest --test-dir build-windows --output-on-failure --label-regex release
fi

[ "${VASHORN_SANITIZERS:-1}" = "0" ] && exit 0

# AddressSanitizer and UndefinedBehaviorSanitizer, with the saved-state, input and media fuzzers, the
# renderer's end-to-end tests (vashorn-render built with the sanitizers) and the media library's
# tests: clang, which brings libFuzzer.
begin_stage "AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
CC=clang CXX=clang++ VASHORN_BUILD_DIR=build-asan \
    VASHORN_TARGETS="VashOrnTests VashOrnLearnTests VashOrnRenderTests VashOrnChannelsTests VashOrnAppTests
                     VashOrnStateFuzzer VashOrnInputFuzzer VashOrnMediaTests vashorn-media VashOrnMediaFuzzer" \
    bash scripts/build.sh -DVASHORN_SANITIZE=ON -DVASHORN_FUZZ=ON
ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --label-regex 'unit|render|media|fuzz'

# ThreadSanitizer: gcc, whose runtime leaves operator new to the tests' allocation counter (clang's
# links a second definition of it).
begin_stage "ThreadSanitizer build and tests"
CC=gcc CXX=g++ VASHORN_BUILD_DIR=build-tsan VASHORN_TARGETS="VashOrnTests VashOrnAppTests" \
    bash scripts/build.sh -DVASHORN_TSAN=ON
ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" --label-regex unit
