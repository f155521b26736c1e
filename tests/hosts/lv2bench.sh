#!/usr/bin/env bash
# End-to-end test in our own LV2 host: lv2bench (lilv) loads the built LV2 bundle, processes the
# stereo test signal in 256-frame blocks at the plug-in's default parameters, and writes the
# output. The output must be finite, as long as the input, not silent, and equal to what
# VASHORNAudioProcessor, run directly at its defaults over the same file, gives (HostReference).
# It does so three times, with the block-length options given as hosts give them: a 4-byte
# atom:Int (most hosts), an 8-byte atom:Int (Audacity 3.2) and an 8-byte atom:Long.
#
# usage: lv2bench.sh LV2BENCH LV2_BUNDLE LV2_URI HOST_REFERENCE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

start_lv2bench_test "$@"

"$host_reference" generate "$work/input.wav" > /dev/null || fail "cannot write the test signal"

for width in int32 int64 long; do
    echo "== lv2bench: $uri, block lengths as $width"
    output="$work/output-$width.wav"
    log="$work/lv2bench-$width.log"
    run_lv2bench "$log" "load or run the LV2 plug-in with the block lengths as $width" \
        -b 256 -n 1 -i "$width" -o "$output" "$uri" "$work/input.wav"
    cat "$log"
    grep -q 'audio_in=2 audio_out=2' "$log" || fail "the LV2 plug-in does not show two audio inputs and two outputs"

    # The LV2 wrapper hands the processor the host's float buffers unchanged, and the processor's
    # output does not depend on the block size at constant parameters: the output should match to
    # the last bit, 1e-6 (-120 dBFS) leaves room for a rounding in the wrapper.
    echo "== LV2 output against the processor at its defaults ($width)"
    "$host_reference" check --input "$work/input.wav" --render "$output" --tolerance 1e-6 \
        || fail "the LV2 plug-in's output with the block lengths as $width does not match the processor"
done

echo "PASS: the LV2 plug-in loads in lv2bench with 32- and 64-bit block lengths and matches the processor"
