#!/usr/bin/env bash
# The Windows Standalone under Wine in its own Xvfb, in its live mode (--live): it starts and shows
# its window, and a screenshot must show the 400 x 400 editor's device face in it (the Linux build's EditorProbe
# finds it and matches it against the embedded picture, as the Linux editor test does). Leaves
# WORK_DIR/editor-windows.png.
#
# The knob's pointer is printed but not checked: under Wine (8.0, Xvfb, no window manager) the
# window shows only its first frame, drawn before the opening sweep (the pointer 1200 Hz below the
# default 12000 Hz), and no later repaint reaches the screen, while the program stays responsive
# (its message loop waits in GetMessageW). On Windows, JUCE 7 paints the repaints it has collected
# when the display's vertical blank comes, which it waits for through DXGI; under Wine in Xvfb
# that wait evidently never ends in a frame. The sweep itself is checked by the unit tests, and the
# pointer after it by the Linux editor test.
#
# It runs in a prefix of its own, WINE_PREFIX: the other tests' Wine runs without a display.
#
# usage: standalone.sh STANDALONE EDITOR_PROBE WINE_PREFIX WORK_DIR
set -euo pipefail
# shellcheck source=tests/windows/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 4 ] || fail "usage: $0 STANDALONE EDITOR_PROBE WINE_PREFIX WORK_DIR"
standalone=$1
probe=$2
work=$4

require_screen_tools
[ -f "$standalone" ] || fail "no Standalone at $standalone: build first"
[ -x "$probe" ] || fail "no EditorProbe at $probe: build the Linux tests first"

fresh_dir "$work"
use_wine_prefix "$3"
# No sound card is needed, and none is offered: Wine's audio drivers stay unloaded, so the
# Standalone finds no device (as on a machine without one) instead of probing ALSA.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv="
# What an earlier run saved (the Standalone's settings in the prefix's profile) is not reused.
find "$WINEPREFIX/drive_c/users" -iname '*.settings' -delete 2> /dev/null || true

xvfb_pid=""
app_pid=""
stop ()
{
    [ -z "$app_pid" ] || kill -KILL "$app_pid" 2> /dev/null || true
    /usr/lib/wine/wineserver -k 2> /dev/null || true
    [ -z "$xvfb_pid" ] || kill -TERM "$xvfb_pid" 2> /dev/null || true
    wait 2> /dev/null || true
}
trap stop EXIT

start_xvfb "$work"
wine "$standalone" --live > "$work/standalone.log" 2>&1 &
app_pid=$!

# A new prefix takes about 25 s to make before the program starts.
window=$(wait_for_window '^VASH ORN$' 120)
if [ -z "$window" ]; then
    cat "$work/standalone.log"
    fail "the Standalone showed no window named \"VASH ORN\" within 120 s"
fi

# Sets X, Y, WIDTH and HEIGHT: the window on the screen (Wine draws no frame without a window
# manager; the framework's own title bar is inside).
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window at $X,$Y, ${WIDTH}x${HEIGHT}"

# Pointer off the window; then let the opening sweep (0.5 s) and the glow's swell (0.9 s) finish.
xdotool mousemove 2 2
sleep 8

screenshot "$probe" "$work" editor-windows.png
echo "knob pointer: $pointer_hz Hz (not checked, see above)"
kill -0 "$app_pid" 2> /dev/null || { cat "$work/standalone.log"; fail "the Standalone ended on its own"; }

echo "PASS: the Windows Standalone under Wine shows its editor (its knob pointer is not checked)"
