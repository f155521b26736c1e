#!/usr/bin/env bash
# End-to-end test of the Standalone in a real X display: it starts under its own Xvfb (the
# application's main window, with no file), shows a mapped window named "VASH ORN" (what is
# inside is not looked at; tests/hosts/app-xvfb.sh does that), keeps running, and ends
# promptly, without crashing, when it is sent SIGTERM. A screenshot of the display is kept as
# WORK_DIR/standalone.png.
#
# usage: standalone-xvfb.sh STANDALONE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 2 ] || fail "usage: $0 STANDALONE WORK_DIR"
standalone=$1
work=$2

require_screen_tools
require_command xwininfo x11-utils
[ -x /usr/bin/convert ] || fail "/usr/bin/convert is missing (Debian package imagemagick): run scripts/setup.sh"
[ -x "$standalone" ] || fail "no Standalone at $standalone: build first"

fresh_dir "$work"
use_scratch_home "$work"

start_standalone_under_xvfb "$standalone" "$work"

xwininfo -id "$window" > "$work/window.txt"
grep -E 'Width|Height|Map State' "$work/window.txt"
grep -q 'Map State: IsViewable' "$work/window.txt" || fail "the Standalone's window is not viewable"
width=$(sed -n 's/.*Width: //p' "$work/window.txt")
height=$(sed -n 's/.*Height: //p' "$work/window.txt")
if [ "$width" -lt 100 ] || [ "$height" -lt 100 ]; then
    fail "the Standalone's window is only ${width}x${height}"
fi

# Give it a moment to paint and to settle its (absent) audio device, then look again.
sleep 2
kill -0 "$app_pid" 2> /dev/null || { cat "$work/standalone.log"; fail "the Standalone ended on its own"; }

/usr/bin/import -display "$DISPLAY" -window root "$work/standalone.png" || fail "cannot take a screenshot"
colours=$(/usr/bin/convert "$work/standalone.png" -format '%k' info:)
echo "screenshot: $work/standalone.png ($colours colours)"
[ "$colours" -gt 1 ] || fail "the screenshot is one flat colour: nothing was drawn"

# SIGTERM must end it within 10 s: with status 0 if it handles the signal, or terminated by it;
# a crash (SIGSEGV, SIGABRT) or a hang fails.
echo "== SIGTERM"
kill -TERM "$app_pid"
wait_for_standalone_to_end "SIGTERM"
echo "exit status: $status"
[ "$status" -eq 0 ] || [ "$status" -eq 143 ] || { cat "$work/standalone.log"; fail "the Standalone ended with status $status after SIGTERM"; }

echo "PASS: the Standalone shows its window under Xvfb and ends on SIGTERM"
