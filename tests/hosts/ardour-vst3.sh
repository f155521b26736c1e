#!/usr/bin/env bash
# End-to-end test in a real DAW: Ardour 7, headless (ardour7-lua with the "None (Dummy)" backend),
# loads the built VST3 on a stereo track, lists its parameters, sets threshold, frequency and
# ratio, and exports the test signal twice: de-essed, and with the plug-in's "Bypass" parameter
# on. Both renders must equal what VASHORNAudioProcessor, run directly over the same file with the
# same settings, gives (HostReference), and the first must show the reduction.
#
# usage: ardour-vst3.sh VST3_BUNDLE HOST_REFERENCE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/ardour-common.sh
source "$(dirname "$0")/ardour-common.sh"

[ $# -eq 3 ] || fail "usage: $0 VST3_BUNDLE HOST_REFERENCE WORK_DIR"
bundle=$1
host_reference=$2

# The settings under test, in real units. The renders are compared with the processor's output
# for the same values, so any slip in the host's normalisation shows.
threshold_db=-50
frequency_hz=5000
ratio=10

# Both paths compute the same single-precision arithmetic on the same float samples: Ardour's
# gain stages are at unity, its export is 32-bit float without dither, and with constant
# parameters the processor's output does not depend on the host's block size. So the renders
# should match to the last bit. 1e-6 (-120 dBFS) leaves room for a rounding in the host's path,
# while a parameter one step off (10 Hz, 0.1 dB, or 0.1 in the ratio) moves samples by 4e-5 or
# more.
tolerance=1e-6

start_ardour_test "$bundle" "$3"

read -r frames rate < <("$host_reference" generate "$work/input.wav") \
    || fail "cannot write the test signal"

export VASHORN_SESSION_DIR="$work/session" VASHORN_SESSION_NAME=render VASHORN_SAMPLE_RATE=$rate
export VASHORN_INPUT_WAV="$work/input.wav" VASHORN_INPUT_FRAMES=$frames
export VASHORN_EXPORT_DIR="$work/renders" VASHORN_EXPORT_PRESET=$export_preset
export VASHORN_THRESHOLD_DB=$threshold_db VASHORN_FREQUENCY_HZ=$frequency_hz VASHORN_RATIO=$ratio
mkdir -p "$VASHORN_EXPORT_DIR"

echo "== Ardour: session with the VST3 on a stereo track, the test signal on its playlist"
run_lua create-session.lua "$work/create-session.log" "$VASHORN_SESSION_DIR"
grep -E '^(parameter|plug-in)' "$work/create-session.log"

# The seven parameters, in order, at the head of the list (the VST3 wrapper adds its own host
# bypass after them).
expected_names=(Threshold Frequency Attack Release Ratio Bypass "Filter Mode")
for i in "${!expected_names[@]}"; do
    grep -qx "parameter $i: ${expected_names[$i]}" "$work/create-session.log" \
        || fail "Ardour does not list parameter $i as \"${expected_names[$i]}\""
done

for render in processed bypassed; do
    echo "== Ardour: $render render"
    bypass=0
    [ "$render" = processed ] || bypass=1
    export VASHORN_EXPORT_NAME=$render VASHORN_BYPASS=$bypass
    run_lua render.lua "$work/render-$render.log" "$VASHORN_EXPORT_DIR/$render.wav"
    grep -E '^(region|engine|set|exported)' "$work/render-$render.log"
done

settings=(--set "threshold=$threshold_db" --set "frequency=$frequency_hz" --set "ratio=$ratio")

echo "== de-essed render against the processor"
"$host_reference" check --input "$work/input.wav" --render "$work/renders/processed.wav" \
    "${settings[@]}" --tolerance $tolerance --settings-must-matter --min-reduction-db 6 \
    --write-reference "$work/renders/processor.wav" \
    || fail "Ardour's de-essed render does not match the processor"

echo "== bypassed render against the processor (and so the input)"
"$host_reference" check --input "$work/input.wav" --render "$work/renders/bypassed.wav" \
    "${settings[@]}" --set bypass=1 --tolerance $tolerance --must-equal-input --max-reduction-db 0.001 \
    || fail "Ardour's bypassed render does not pass the input through"

if [ -s "$work/retries.log" ]; then
    echo "PASS: Ardour renders through the VST3 match the processor," \
        "after $(grep -c '^RETRY: ardour7-lua' "$work/retries.log") retried Ardour crash(es) (see $work/retries.log)"
else
    echo "PASS: Ardour renders through the VST3 match the processor"
fi
