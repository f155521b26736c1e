#!/usr/bin/env bash
# End-to-end test of the LV2's control ports in our own lilv host. Each case runs the built bundle
# in lv2bench over the test signal and must process it exactly as VASHORNAudioProcessor does at
# the settings the case names (HostReference):
#
# - a preset applied as Audacity 3.2 applies it: only its port values set, no state restored; on
#   a signal that starts at once, too, since a host sets the ports before it activates the
#   instance, and the crossover must start at the preset's frequency, not glide there from the
#   default one;
# - settings given through the control ports alone, as a host that knows only control ports;
# - a preset applied as jalv and Ardour apply it (state restored, port values set), followed by
#   port values that disagree with it, as a host sets the ones it saved beside an older state: the
#   restored state must win.
#
# usage: lv2bench-ports.sh LV2BENCH LV2_BUNDLE LV2_URI HOST_REFERENCE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

start_lv2bench_test "$@"

require_command sox sox
"$host_reference" generate "$work/input.wav" > /dev/null || fail "cannot write the test signal"
# The test signal starts with 0.1 s of silence, which hides any glide of the crossover; this one,
# white noise at -12 dBFS from the first sample (the same noise on every run), does not.
sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$work/noise.wav" synth 1 whitenoise vol 0.25 \
    || fail "cannot write the noise signal"

# One case per line: name | input | lv2bench options | HostReference settings.
cases=(
    "audacity-preset-L|input|-P L|--set frequency=5500 --set threshold=-40"
    "audacity-preset-HM|input|-P HM|--set frequency=7500 --set threshold=-43"
    "audacity-preset-L-at-once|noise|-P L|--set frequency=5500 --set threshold=-40"
    "ports-only|input|-c threshold -30 -c frequency 8000 -c attack 5 -c release 120 -c ratio 4 -c filterMode 1|--set threshold=-30 --set frequency=8000 --set attack=5 --set release=120 --set ratio=4 --set filterMode=1"
    "ports-bypass|input|-c threshold -60 -c bypass 1|--set threshold=-60 --set bypass=1"
    "state-over-stale-ports|input|-p L -c threshold -20 -c frequency 9000 -c filterMode 1|--set frequency=5500 --set threshold=-40"
)

for case in "${cases[@]}"; do
    IFS='|' read -r name input options settings <<< "$case"
    echo "== $name: lv2bench $options on $input.wav"
    # shellcheck disable=SC2086 # the options and settings are word lists
    run_lv2bench "$work/lv2bench-$name.log" "run the plug-in for $name" \
        -b 256 -n 1 $options -o "$work/$name.wav" "$uri" "$work/$input.wav"
    grep -E '^(preset=|port )' "$work/lv2bench-$name.log" || true

    # As in the presets' test: to the last bit, 1e-6 (-120 dBFS) leaves room for a rounding in the
    # wrapper, and the settings must make a difference against the defaults.
    # shellcheck disable=SC2086
    "$host_reference" check --input "$work/$input.wav" --render "$work/$name.wav" $settings \
        --settings-must-matter --tolerance 1e-6 \
        || fail "$name does not process as the processor with $settings"
done

echo "PASS: port values alone set the parameters, and a restored state wins over stale port values"
