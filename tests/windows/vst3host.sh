#!/usr/bin/env bash
# The Windows VST3 in our VST3 host under Wine: it loads, shows its seven parameters, and its state
# survives a round trip between two instances; then it renders the example at each of the four
# presets, and each render equals vashorn-render.exe --preset's within 1e-6 (-120 dBFS) peak.
# The host loads each preset as the plug-in state block vashorn-render.exe saves for it, as a DAW
# loads a stored preset. Last, a setting learned by vashorn-render.exe --auto, saved as a
# .vstpreset, loaded as a host's preset browser loads it (the framework's preset-file reader):
# it renders as vashorn-render.exe --state does with the saved state.
#
# usage: vst3host.sh SOURCE_DIR VST3_BUNDLE VST3HOST WINDOWS_RENDER WINE_PREFIX WORK_DIR
set -euo pipefail
# shellcheck source=tests/windows/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 6 ] || fail "usage: $0 SOURCE_DIR VST3_BUNDLE VST3HOST WINDOWS_RENDER WINE_PREFIX WORK_DIR"
source_dir=$1
bundle=$2
host=$3
render=$4
work=$6

require_command sox sox
[ -d "$bundle/Contents/x86_64-win" ] || fail "no Windows VST3 bundle at $bundle: build first"
use_wine_prefix "$5"
fresh_dir "$work"

bash "$source_dir/scripts/make-example.sh" "$work/speech.wav"

# run WHAT PROGRAM ARGS...: a Windows program under Wine, its output shown; fails saying WHAT.
run ()
{
    local what=$1
    shift
    wine "$@" 2>&1 | tr -d '\r' || fail "$what"
}

echo "== parameters and state round trip"
run "cannot save a state" "$render" --quiet --preset H --ratio 3 --attack 5 --filter-mode Highpass \
    --save-state "$work/check.state" "$work/speech.wav" -o "$work/check.wav"
run "the host's check failed" "$host" check "$bundle" "$work/check.state"

for preset in LM L H HM; do
    echo "== preset $preset"
    run "vashorn-render.exe --preset $preset failed" "$render" --quiet --preset "$preset" \
        --save-state "$work/$preset.state" "$work/speech.wav" -o "$work/render-$preset.wav"
    run "the host cannot render preset $preset" "$host" render "$bundle" "$work/$preset.state" \
        "$work/speech.wav" "$work/host-$preset.wav"
    difference=$(peak_difference_db "$work/render-$preset.wav" "$work/host-$preset.wav")
    echo "preset $preset: peak difference host - vashorn-render.exe: $difference dBFS"
    at_most "$difference" -120 || fail "preset $preset: the host's render differs by more than 1e-6"
done

echo "== a learned setting's .vstpreset"
run "vashorn-render.exe --auto --save-preset failed" "$render" --quiet --auto --save-state "$work/learned.state" \
    --save-preset "$work/presets" "$work/speech.wav" -o "$work/learned.wav"
run "vashorn-render.exe --state failed" "$render" --quiet --state "$work/learned.state" "$work/speech.wav" \
    -o "$work/reference.wav"
run "the host cannot render with the .vstpreset" "$host" render "$bundle" "$work/presets/vst3/speech.vstpreset" \
    "$work/speech.wav" "$work/host-learned.wav"
difference=$(peak_difference_db "$work/reference.wav" "$work/host-learned.wav")
echo "learned .vstpreset: peak difference host - vashorn-render.exe --state: $difference dBFS"
at_most "$difference" -120 || fail "the VST3 with the learned .vstpreset renders other than the saved state"

echo "PASS: the VST3 in our host under Wine: seven parameters, state round trip, four presets, a learned .vstpreset"
