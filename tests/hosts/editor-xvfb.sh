#!/usr/bin/env bash
# End-to-end test of the editor in a real X display. The Standalone starts in its live mode
# (--live: the framework's Standalone window with the editor alone) under its own Xvfb,
# its window opening under the resting pointer: the knob's readout must then say the value the
# opening sweep ends on, "12.0 kHz", and go when the pointer leaves the window. A screenshot must
# show the device face in its window (matched against the embedded picture, with the knob, pads,
# slots and logo where they belong) and the knob's pointer at the default 12000 Hz. A real pointer drag (xdotool) of 50 pixels up the knob must turn the pointer to about
# 16750 Hz (95 Hz per pixel), and the state the Standalone saves when its close button is
# clicked must hold that frequency.
#
# Leaves WORK_DIR/editor.png (the window as it opens) and WORK_DIR/editor-after-drag.png.
#
# usage: editor-xvfb.sh STANDALONE EDITOR_PROBE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 3 ] || fail "usage: $0 STANDALONE EDITOR_PROBE WORK_DIR"
standalone=$1
probe=$2
work=$3

require_screen_tools
[ -x "$standalone" ] || fail "no Standalone at $standalone: build first"
[ -x "$probe" ] || fail "no EditorProbe at $probe: build first"

fresh_dir "$work"
use_scratch_home "$work"

start_standalone_under_xvfb "$standalone" "$work" --live

# Sets X, Y, WIDTH and HEIGHT: the window on the screen (no window manager, so no frame).
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window at $X,$Y, ${WIDTH}x${HEIGHT}"

# The window opens under the pointer, which rests at the screen's centre, over the knob: the
# knob's readout appears during the opening sweep (0.5 s) and must end on the value, not keep the
# one it first showed; and it must go once the pointer is off the window.
sleep 1.5
echo "== the window as it opens, under the resting pointer"
screenshot "$probe" "$work" editor-under-pointer.png
eval "$(xdotool getmouselocation --shell)"
pointer_in_editor_x=$((X - editor_x))
pointer_in_editor_y=$((Y - editor_y))
eval "$(xdotool getwindowgeometry --shell "$window")"
if within "$pointer_in_editor_x" 150 249 && within "$pointer_in_editor_y" 150 249; then
    "$probe" readout "$work/editor-under-pointer.png" "$editor_x" "$editor_y" 400 knob \
        "$pointer_in_editor_x" "$pointer_in_editor_y" | tee "$work/readout-under-pointer.txt"
    readout=$(sed -n 's/^readout //p' "$work/readout-under-pointer.txt")
    [ "$readout" = "12.0 kHz" ] || fail "with the pointer resting on the knob since the window opened, the readout says \"$readout\", not \"12.0 kHz\""
else
    fail "the pointer rests at $pointer_in_editor_x,$pointer_in_editor_y in the editor, not over the knob: the window opened elsewhere"
fi

# Pointer off the window, so that no hover readout covers the knob; then let the glow's swell
# (0.9 s) finish.
xdotool mousemove 2 2
sleep 1

echo "== the window with the pointer off it"
screenshot "$probe" "$work" editor.png
"$probe" readout "$work/editor.png" "$editor_x" "$editor_y" 400 knob 200 200 | tee "$work/readout-after-leaving.txt"
readout=$(sed -n 's/^readout //p' "$work/readout-after-leaving.txt")
[ "$readout" = none ] || fail "the knob's readout (\"$readout\") stays after the pointer left the window"
within "$pointer_hz" 11850 12150 || fail "the pointer shows $pointer_hz Hz, not the default 12000 Hz"

# The drag, as a user makes it: press on the knob, move up 50 pixels in ten steps, release.
echo "== dragging the knob up by 50 pixels"
xdotool mousemove $((editor_x + 200)) $((editor_y + 200)) mousedown 1
for _ in $(seq 10); do
    xdotool mousemove_relative -- 0 -5
    sleep 0.05
done
xdotool mouseup 1
xdotool mousemove 2 2
sleep 0.5

screenshot "$probe" "$work" editor-after-drag.png
dragged_hz=$pointer_hz

# Each event adds its movement times 95 Hz and snaps to 10 Hz (a half goes up): 16750 to 16800.
within "$dragged_hz" 16550 17000 || fail "after the drag the pointer shows $dragged_hz Hz, not about 16750 Hz"

# The close button sits at the right of JUCE's 26-pixel title bar; closing saves the state.
echo "== closing the window"
xdotool mousemove $((X + WIDTH - 17)) $((Y + 13)) click 1
wait_for_standalone_to_end "its close button was clicked"
[ "$status" -eq 0 ] || { cat "$work/standalone.log"; fail "the Standalone ended with status $status"; }

settings=$(find "$HOME" -name '*.settings' | head -n 1)
[ -n "$settings" ] || fail "the Standalone saved no settings file under $HOME"
saved_hz=$("$probe" state "$settings" | sed -n 's/^frequency //p')
saved_hz=${saved_hz%.*}
echo "saved frequency: $saved_hz Hz"
within "$saved_hz" 16750 16800 || fail "the saved state holds $saved_hz Hz, not the dragged 16750 to 16800 Hz"
within "$dragged_hz" $((saved_hz - 200)) $((saved_hz + 200)) \
    || fail "the pointer showed $dragged_hz Hz but the saved state holds $saved_hz Hz"

echo "PASS: the editor shows the device, a real drag on the knob turns it, and the state keeps it"
