#!/usr/bin/env bash
# What a host gets from a ridden render: on the example followed by itself 20 dB quieter (a second
# voice on a quieter microphone), no one setting reaches the target and vashorn-render rides the
# threshold. It saves one setting for hosts (the .vstpreset, the saved state) and states what that setting takes off the sibilants on
# its own. The plug-in's VST3, loaded from the .vstpreset in our VST3 host (the framework's VST3
# hosting and preset-file reader, as a host's preset browser), renders the recording; what it took
# off (measured by vashorn-render --compare, the same frames and figures as a render's) must be the
# stated figure within 0.5 dB. The saved state must render the same through the VST3.
#
# usage: saved-setting.sh RENDER VST3HOST VST3_BUNDLE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 4 ] || fail "usage: $0 RENDER VST3HOST VST3_BUNDLE WORK_DIR"
render=$1
host=$2
vst3_bundle=$3
work=$4

require_command sox sox
fresh_dir "$work"
use_scratch_home "$work"

bash "$(dirname "$0")/../../scripts/make-example.sh" "$work/loud.wav" > /dev/null
sox "$work/loud.wav" "$work/quiet.wav" vol -20dB
sox "$work/loud.wav" "$work/quiet.wav" "$work/speech.wav"

echo "== vashorn-render: a ridden render, and the setting it saves for hosts"
"$render" --auto --save-state "$work/learned.state" --save-preset "$work/presets" \
    "$work/speech.wav" -o "$work/ridden.wav" > "$work/summary.txt" \
    || { cat "$work/summary.txt"; fail "vashorn-render failed"; }
cat "$work/summary.txt"

# "in a plug-in the saved setting alone takes Y dB off", and the learned line's "alone it takes Y dB off".
stated=$(sed -n 's/.*in a plug-in the saved setting alone takes \([0-9.]*\) dB off.*/\1/p' "$work/summary.txt")
[ -n "$stated" ] || fail "the summary states nothing of what the saved setting takes off alone"
grep -q "^  learned  .*alone it takes $stated dB off the s sounds)$" "$work/summary.txt" \
    || fail "the learned line does not carry the same figure, $stated dB"

vstpreset=$work/presets/vst3/speech.vstpreset
[ -f "$vstpreset" ] || fail "no $vstpreset"

echo "== the VST3 with the .vstpreset, and with the saved state, in our VST3 host"
"$host" render "$vst3_bundle" "$vstpreset" "$work/speech.wav" "$work/preset.wav" \
    || fail "our VST3 host cannot render with the .vstpreset"
"$host" render "$vst3_bundle" "$work/learned.state" "$work/speech.wav" "$work/state.wav" \
    || fail "our VST3 host cannot render with the saved state"
cmp "$work/preset.wav" "$work/state.wav" || fail "the .vstpreset and the saved state render differently"

# The sibilants' median reduction of a file against the input, as the summary of --compare gives it.
sibilants ()
{
    "$render" --compare "$1" "$work/speech.wav" | sed -n 's/^  sibilants  *\([0-9.]*\) dB less.*/\1/p'
}
measured=$(sibilants "$work/preset.wav")
ridden=$(sibilants "$work/ridden.wav")
[ -n "$measured" ] || fail "--compare measured no sibilants in the VST3's render"
echo "sibilants: the ride $ridden dB less; the saved setting alone, stated $stated dB, in the VST3 $measured dB"
# Where one setting would do what the ride does, this shows nothing: the recording must be one
# where the two differ.
awk -v ridden="$ridden" -v stated="$stated" 'BEGIN { exit ridden - stated >= 1 ? 0 : 1 }' \
    || fail "the ride ($ridden dB) and the single setting ($stated dB) no longer differ on this recording"
awk -v stated="$stated" -v measured="$measured" 'BEGIN { d = stated - measured; if (d < 0) d = -d; exit d <= 0.5 ? 0 : 1 }' \
    || fail "the saved setting takes $measured dB off in the VST3, not the $stated dB stated"

echo "PASS: the saved setting takes off in the VST3 what the summary says (stated $stated dB, measured $measured dB)"
