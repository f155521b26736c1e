#!/usr/bin/env bash
# A ride learned by vashorn-render, brought into a real DAW by the Ardour script it writes: Ardour 7
# headless, a session with the VST3 on a stereo track and the example on its playlist; the script's
# vashorn_apply (what its editor action runs on the selected track) sets the learned setting and
# writes the ride into the Threshold lane, set to Play; Ardour exports the track.
#
# The export must do what the renderer's ridden output does: the same sibilants' reduction and the
# same cost to the voice, each within a tenth of what the ride itself changes in it or 0.1 dB
# (measured by vashorn-render --compare, the same frames and figures as a render's), and a
# difference from the renderer's output at least 10 dB (RMS) below the ride's own effect. They are not
# sample for sample the same: the renderer changes the threshold at each change's own sample, while
# the framework's VST3 wrapper takes each parameter's last change in a host's processing block and
# applies it from the block's start, so within Ardour's blocks the ride's steps come early.
#
# Ardour also lists, for the LV2 of the same plug-in, the LV2 preset --save-preset wrote, by its
# name.
#
# usage: ardour-ride.sh RENDER VST3_BUNDLE LV2_BUNDLE LV2_URI WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/ardour-common.sh
source "$(dirname "$0")/ardour-common.sh"

[ $# -eq 5 ] || fail "usage: $0 RENDER VST3_BUNDLE LV2_BUNDLE LV2_URI WORK_DIR"
render=$1
lv2_bundle=$3
export VASHORN_LV2_URI=$4
ardour_timeout=180 # a ride is thousands of automation points

require_command sox sox
start_ardour_test "$2" "$5"

# The example as a stereo 32-bit float file at 48 kHz: what Ardour's session plays and exports.
bash "$(dirname "$0")/../../scripts/make-example.sh" "$work/mono.wav" > /dev/null
sox "$work/mono.wav" -c 2 -b 32 -e floating-point "$work/speech.wav"
frames=$(soxi -s "$work/speech.wav")

echo "== vashorn-render: the ride, its automation, the Ardour script and the presets"
"$render" --auto --ride --save-state "$work/learned.state" --save-preset "$work/presets" \
    --report "$work/report.json" "$work/speech.wav" -o "$work/ridden.wav" > "$work/render.txt" \
    || { cat "$work/render.txt"; fail "vashorn-render failed"; }
grep -E '^  (in a DAW|Ardour script|VST3 preset|LV2 preset)' "$work/render.txt"
[ -f "$work/learned.ardour.lua" ] || fail "vashorn-render wrote no Ardour script beside the state"
# What the ride itself changes: the setting it rides (the report's learned values, which the
# script sets) rendered without it. The saved state holds another, the best single setting.
mapfile -t ride_setting < <(python3 -c '
import json, sys
learned = json.load(open(sys.argv[1]))["files"][0]["learned"]
options = {"threshold": "--threshold", "frequency": "--frequency", "attack": "--attack",
           "release": "--release", "ratio": "--ratio", "filterMode": "--filter-mode"}
for key, option in options.items():
    print(option)
    print(learned[key])' "$work/report.json")
"$render" --quiet "${ride_setting[@]}" "$work/speech.wav" -o "$work/unridden.wav" \
    || fail "vashorn-render cannot render the ride's setting without the ride"

export VASHORN_SESSION_DIR="$work/session" VASHORN_SESSION_NAME=ride VASHORN_SAMPLE_RATE=48000
export VASHORN_INPUT_WAV="$work/speech.wav" VASHORN_INPUT_FRAMES=$frames
export VASHORN_EXPORT_DIR="$work/renders" VASHORN_EXPORT_PRESET=$export_preset VASHORN_EXPORT_NAME=ardour
mkdir -p "$VASHORN_EXPORT_DIR"

echo "== Ardour: session with the VST3 on a stereo track, the example on its playlist"
run_lua create-session.lua "$work/create-session.log" "$VASHORN_SESSION_DIR"

echo "== Ardour: the script applied to the track, and the export"
# Ardour's editor-action header is a call this Lua has no function for outside the editor.
{
    echo 'function ardour (descriptor) end'
    cat "$work/learned.ardour.lua" "$(dirname "$0")/ardour/apply-script.lua"
} > "$work/apply.lua"
run_lua "$work/apply.lua" "$work/apply.log" "$VASHORN_EXPORT_DIR/ardour.wav"
grep -E '^(threshold lane|exported)' "$work/apply.log"
changes=$(grep -c '^[0-9]' "$work/learned.ride.txt")
grep -q "^threshold lane: $changes points, Play, steps" "$work/apply.log" \
    || fail "the Threshold lane does not hold the ride's $changes changes as steps, set to Play"

echo "== Ardour's export against vashorn-render's ridden output"
# The figures a user reads: what each output did to the sibilants and to the voice.
figures ()
{
    "$render" --compare "$1" "$work/speech.wav" | awk '
        /^  sibilants / { sub(/ dB.*/, "", $2); sibilants = $2 }
        /^  voice / { for (i = 1; i <= NF; ++i) if ($i == "most") { voice = $(i + 1) } }
        END { print sibilants, voice }'
}
read -r renderer_sibilants renderer_voice < <(figures "$work/ridden.wav")
read -r ardour_sibilants ardour_voice < <(figures "$VASHORN_EXPORT_DIR/ardour.wav")
read -r unridden_sibilants unridden_voice < <(figures "$work/unridden.wav")
echo "sibilants: vashorn-render $renderer_sibilants dB less, Ardour $ardour_sibilants dB less (no ride: $unridden_sibilants)"
echo "voice:     vashorn-render at most $renderer_voice dB, Ardour at most $ardour_voice dB (no ride: $unridden_voice)"
# within_tenth_of_ride A B RIDDEN UNRIDDEN: whether A and B lie within a tenth of what the ride
# changes in that figure (RIDDEN against UNRIDDEN), or within 0.1 dB.
within_tenth_of_ride ()
{
    awk -v a="$1" -v b="$2" -v ridden="$3" -v unridden="$4" 'BEGIN {
        d = a - b; if (d < 0) d = -d; effect = ridden - unridden; if (effect < 0) effect = -effect
        exit (d <= 0.1 || d <= effect / 10) ? 0 : 1 }'
}
within_tenth_of_ride "$renderer_sibilants" "$ardour_sibilants" "$renderer_sibilants" "$unridden_sibilants" \
    || fail "Ardour's export takes another amount off the sibilants"
within_tenth_of_ride "$renderer_voice" "$ardour_voice" "$renderer_voice" "$unridden_voice" \
    || fail "Ardour's export costs the voice another amount"

# RMS levels in dBFS of the differences: between the two rides, and what the ride itself changes.
rms_difference_db ()
{
    sox -D -m -v 1 "$1" -v -1 "$2" -n stats 2>&1 | awk '$1 == "RMS" && $2 == "lev" { print $4; exit }'
}
hosts_apart=$(rms_difference_db "$work/ridden.wav" "$VASHORN_EXPORT_DIR/ardour.wav")
ride_effect=$(rms_difference_db "$work/ridden.wav" "$work/unridden.wav")
echo "RMS difference, Ardour - vashorn-render: $hosts_apart dBFS (peak $(peak_difference_db "$work/ridden.wav" \
    "$VASHORN_EXPORT_DIR/ardour.wav") dBFS); what the ride itself changes: $ride_effect dBFS"
awk -v apart="$hosts_apart" -v effect="$ride_effect" 'BEGIN { exit (apart == "-inf" || apart <= effect - 10) ? 0 : 1 }' \
    || fail "Ardour's export differs from the renderer's by more than a tenth of the power the ride changes"

echo "== Ardour lists the LV2 preset --save-preset wrote, by the recording's name"
VASHORN_SESSION_DIR="$work/presets-session" VASHORN_SESSION_NAME=presets \
    LV2_PATH="$(dirname "$lv2_bundle"):$work/presets/lv2" \
    run_lua lv2-presets.lua "$work/lv2-presets.log" "$work/presets-session"
grep '^preset ' "$work/lv2-presets.log"
grep -qx 'preset speech user' "$work/lv2-presets.log" || fail "Ardour does not list the LV2 preset \"speech\""

echo "PASS: the Ardour script reproduces the ride in Ardour, and Ardour lists the LV2 preset"
