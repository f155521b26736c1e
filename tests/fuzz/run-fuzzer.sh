#!/usr/bin/env bash
# Runs a fuzzer from its committed seed corpus, with whatever bounds the caller gives
# (ctest: a fixed seed and a fixed number of executions). Inputs the fuzzer finds go to a scratch
# corpus under <work dir>, never into the source tree; a crashing input lands in <work dir>/artifacts.
#
#   run-fuzzer.sh <fuzzer> <seed corpus> <work dir> [libFuzzer options...]
set -euo pipefail

fuzzer=$1 seeds=$2 work=$3
shift 3

# Short allocation stacks: unwinding every allocation's full stack would take most of the time.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=4}

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$@" "$work/corpus" "$seeds"
