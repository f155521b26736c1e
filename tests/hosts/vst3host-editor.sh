#!/usr/bin/env bash
# End-to-end test of the VST3's editor as a DAW reopening a project opens it, in our VST3 host under
# its own Xvfb: a state with settings far from the defaults is loaded, the editor is made before any
# window holds it and shown a moment later (Ardour's order, in which the plug-in's framework does not
# yet see the host's message thread). A screenshot must show the knob's pointer at the stored
# frequency (not the range's start), and a real 3-pixel drag on the knob must move the frequency by
# a small step from the stored one (3 x 95 Hz, snapped), as the host reads it back.
#
# Leaves WORK_DIR/reopened.png and WORK_DIR/host.log.
#
# usage: vst3host-editor.sh VST3HOST VST3_BUNDLE RENDERER EDITOR_PROBE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 5 ] || fail "usage: $0 VST3HOST VST3_BUNDLE RENDERER EDITOR_PROBE WORK_DIR"
host=$1
bundle=$2
renderer=$3
probe=$4
work=$5

require_screen_tools
require_command sox sox
[ -x "$host" ] || fail "no VST3 host at $host: build first"
[ -d "$bundle" ] || fail "no VST3 bundle at $bundle: build first"
[ -x "$renderer" ] || fail "no renderer at $renderer: build first"
[ -x "$probe" ] || fail "no EditorProbe at $probe: build first"

fresh_dir "$work"
use_scratch_home "$work"

stored_db=-52.5
stored_hz=5000

# The state a host keeps for those settings, as the renderer saves it.
sox -n -r 48000 -c 1 -b 16 "$work/tone.wav" synth 0.2 sine 6000 vol 0.3
"$renderer" -q --threshold "$stored_db" --frequency "$stored_hz" --save-state "$work/stored.state" \
    "$work/tone.wav" -o "$work/render/" > "$work/render.log" 2>&1 \
    || { cat "$work/render.log"; fail "the renderer could not save the state"; }

xvfb_pid=""
app_pid=""
trap stop_standalone_and_xvfb EXIT
start_xvfb "$work"

"$host" editor "$bundle" "$work/stored.state" 8 > "$work/host.log" 2>&1 &
app_pid=$!
window=$(wait_for_window '^vashorn-vst3host editor$' 20)
[ -n "$window" ] || { cat "$work/host.log"; fail "the host showed no editor window within 20 s"; }

# The pointer off the window; then the opening sweep (0.5 s) and the glow's swell (0.9 s) end.
# The window's place is read after that: a window can be mapped first and moved to its place after.
xdotool mousemove 1000 700
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$window")"

echo "== the editor as it opens on the stored state"
screenshot "$probe" "$work" reopened.png
within "$pointer_hz" $((stored_hz - 150)) $((stored_hz + 150)) \
    || fail "the reopened editor's pointer shows $pointer_hz Hz, not the stored $stored_hz Hz"

# One drag event of 3 pixels up: 5000 + 3 x 95 = 5285 Hz, snapped to 5290 Hz.
echo "== a 3-pixel drag up the knob"
xdotool mousemove $((editor_x + 200)) $((editor_y + 200)) mousedown 1
sleep 0.1
xdotool mousemove_relative -- 0 -3
sleep 0.1
xdotool mouseup 1
xdotool mousemove 1000 700

for _ in $(seq 150); do
    kill -0 "$app_pid" 2> /dev/null || break
    sleep 0.1
done
status=0
wait "$app_pid" || status=$?
app_pid=""
cat "$work/host.log"
[ "$status" -eq 0 ] || fail "the host ended with status $status"

dragged_hz=$(sed -n 's/^editor closed at: .*Frequency = \([0-9]*\) Hz.*/\1/p' "$work/host.log")
[ -n "$dragged_hz" ] || fail "the host printed no frequency at the end"
echo "frequency after the drag: $dragged_hz Hz"
within "$dragged_hz" $((stored_hz + 90)) $((stored_hz + 400)) \
    || fail "a 3-pixel drag set $dragged_hz Hz: not a small step up from the stored $stored_hz Hz"
grep -q "^editor closed at: Threshold = $stored_db dB" "$work/host.log" \
    || fail "the knob's drag changed the threshold"

echo "PASS: the VST3 editor opened on a restored state shows it, and a small drag moves it by a small step"
