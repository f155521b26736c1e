#!/usr/bin/env bash
# End-to-end test in jalv (Debian's jalv.gtk3), the LV2 reference host, with the plug-in's own
# editor embedded in its window, running on a private dummy JACK server under a private Xvfb:
#
# 1. The editor appears: a screenshot shows the device face, with the knob at the default 12000 Hz.
# 2. A setting made through jalv: a real click on the preset pad applies "HM" (7500 Hz, -43 dB).
# 3. Keys typed at the editor change nothing: after clicks on the preset pad and on the filter-mode
#    pad (twice, which leaves the mode as it was), Return, Space, Tab, arrows and the like are
#    typed with the pointer over the editor. A pad holding the keyboard focus would click itself.
# 4. The state jalv saves (File > Save, into a state folder) holds exactly 7500 Hz, -43 dB,
#    Bandpass and the other defaults.
# 5. After a restart with that folder (jalv -l), the editor shows 7500 Hz, and the state saved
#    again holds the same values.
#
# Leaves the screenshots, jalv's and JACK's logs and both state folders in WORK_DIR.
#
# usage: jalv-editor.sh LV2_BUNDLE LV2_URI EDITOR_PROBE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 4 ] || fail "usage: $0 LV2_BUNDLE LV2_URI EDITOR_PROBE WORK_DIR"
bundle=$1
uri=$2
probe=$3
work=$4

require_command jalv.gtk3 jalv
require_jack_tools
require_screen_tools
[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle: build first"
[ -x "$probe" ] || fail "no EditorProbe at $probe: build first"

fresh_dir "$work"
use_scratch_home "$work"

xvfb_pid=""
jack_pid=""
jalv_pid=""

stop_all ()
{
    [ -z "$jalv_pid" ] || kill -KILL "$jalv_pid" 2> /dev/null || true
    [ -z "$jack_pid" ] || kill -TERM "$jack_pid" 2> /dev/null || true
    [ -z "$xvfb_pid" ] || kill -TERM "$xvfb_pid" 2> /dev/null || true
    wait 2> /dev/null || true
    remove_jack_semaphores
}
trap stop_all EXIT

start_xvfb "$work"

start_dummy_jack "$work"

# start_jalv LOG [OPTION...]: runs jalv.gtk3 with our bundle alone on the LV2 path and waits for
# its window; sets jalv_pid, window, and X, Y, WIDTH, HEIGHT (the window on the screen).
start_jalv ()
{
    local log=$1
    shift
    LV2_PATH="$(dirname "$bundle")" jalv.gtk3 "$@" "$uri" > "$work/$log" 2>&1 &
    jalv_pid=$!
    window=$(wait_for_window '^VASH ORN$' 30)
    if [ -z "$window" ]; then
        cat "$work/$log"
        fail "jalv showed no window named \"VASH ORN\" within 30 s"
    fi
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "jalv's window at $X,$Y, ${WIDTH}x${HEIGHT}"

    # Pointer off the window, so that no hover readout covers the knob; then let the opening
    # sweep (0.5 s) and the glow's swell (0.9 s) finish.
    xdotool mousemove 1000 700
    sleep 2
}

stop_jalv ()
{
    kill -TERM "$jalv_pid" 2> /dev/null || true
    for _ in $(seq 100); do
        kill -0 "$jalv_pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL "$jalv_pid" 2> /dev/null || true
    wait "$jalv_pid" 2> /dev/null || true
    jalv_pid=""
}

# save_state DIR: File > Save through jalv's own accelerator (Ctrl+S, typed at its window with the
# pointer away from the editor), the folder's path typed into the dialog's name field, which
# creates the folder; waits for DIR/state.ttl. The dialog as typed into is kept as
# DIR-dialog.png.
save_state ()
{
    xdotool mousemove 1000 700
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+s
    local dialog
    dialog=$(wait_for_window '^Save State$' 15)
    [ -n "$dialog" ] || fail "jalv's Save State dialog did not open"

    # The dialog maps before its name field takes keys: type, and type again if it is still open.
    for attempt in 1 2 3; do
        sleep 1
        xdotool windowfocus --sync "$dialog" 2> /dev/null || break
        xdotool key ctrl+a
        xdotool type --delay 20 "$1"
        /usr/bin/import -display "$DISPLAY" -window root "$1-dialog.png" || true
        xdotool key Return
        for _ in $(seq 50); do
            [ -s "$1/state.ttl" ] && break 2
            sleep 0.1
        done
        echo "the dialog took no path on attempt $attempt"
    done
    [ -s "$1/state.ttl" ] || fail "jalv saved no state into $1 (the dialog: $1-dialog.png)"
    sleep 0.5 # the file is written in one go, but let jalv close it
}

# check_state DIR: the saved state holds the "HM" setting and the defaults, nothing else.
check_state ()
{
    "$probe" state "$1/state.ttl" > "$1/values.txt" || fail "cannot read the state jalv saved in $1"
    cat "$1/values.txt"
    local expected
    expected=$(printf '%s\n' "threshold -43" "frequency 7500" "attack 1" "release 50" "ratio 8" "bypass 0" \
        "filterMode 0")
    if [ "$(sort "$1/values.txt")" != "$(sort <<< "$expected")" ]; then
        fail "the state in $1 is not 7500 Hz, -43 dB, Bandpass and the defaults"
    fi
}

echo "== jalv opens the editor"
start_jalv jalv.log
screenshot "$probe" "$work" jalv-editor.png
within "$pointer_hz" 11850 12150 || fail "the pointer shows $pointer_hz Hz, not the default 12000 Hz"

# A pad keeps the keyboard focus after a click, if it takes it: the keys follow each click.
keys=(Return space Tab Return space Tab Return Up Down Left Right Page_Up Page_Down Home End plus minus)
preset_pad_x=$((editor_x + 174))
filter_pad_x=$((editor_x + 227))
pad_y=$((editor_y + 290))

echo "== a click on the preset pad (HM), then keys"
xdotool mousemove "$preset_pad_x" "$pad_y" click 1
sleep 0.5
xdotool key --delay 50 "${keys[@]}"

echo "== two clicks on the filter-mode pad (Highpass, Bandpass), then keys"
xdotool mousemove "$filter_pad_x" "$pad_y" click 1
sleep 0.3
xdotool click 1
sleep 0.5
xdotool key --delay 50 "${keys[@]}"

echo "== a click on the face, then keys"
xdotool mousemove $((editor_x + 200)) $((editor_y + 335)) click 1
sleep 0.3
xdotool key --delay 50 "${keys[@]}"
xdotool mousemove 1000 700
sleep 0.5

screenshot "$probe" "$work" jalv-after-keys.png
within "$pointer_hz" 7350 7650 || fail "after the preset click and the keys the pointer shows $pointer_hz Hz, not 7500 Hz"

echo "== File > Save"
save_state "$work/state"
check_state "$work/state"
stop_jalv

echo "== jalv restarts with the saved state"
start_jalv jalv-restart.log -l "$work/state"
screenshot "$probe" "$work" jalv-restored.png
within "$pointer_hz" 7350 7650 || fail "after the restart the pointer shows $pointer_hz Hz, not the saved 7500 Hz"
save_state "$work/state-restored"
check_state "$work/state-restored"
stop_jalv

echo "PASS: jalv shows the editor, keys typed at it change nothing, and the state it saves comes back"
