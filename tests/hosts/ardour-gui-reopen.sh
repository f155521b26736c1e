#!/usr/bin/env bash
# End-to-end test of the plug-in's editors in Ardour 7's GUI, on a session that is saved, closed
# and opened again. Ardour runs on its "None (Dummy)" engine under a private Xvfb, in a scratch
# home.
#
# 1. ardour7-lua makes a session with two stereo tracks, "VST3" and "LV2", holding the plug-in in
#    that format, with the threshold at -50 dB and the frequency at 5000 Hz (handle and knob well
#    away from the defaults and from the ends of their ranges). Both plug-ins' saved states and
#    Ardour's own values must hold them.
# 2. Ardour's GUI opens the session; both editors are opened as a user opens them, by a
#    double-click on the plug-in in the mixer strip; then saved (Ctrl+S, which stores the open
#    plug-in windows in the session) and closed (Ctrl+Q).
# 3. The GUI opens the session again and reopens both plug-in windows by itself, as it saved them.
#
# After 2 and after 3 each editor must show the stored values: the handle at -50 dB and the
# knob's pointer at 5000 Hz (read from a screenshot by EditorProbe, which matches the editor's own
# painting of each value), and the readouts the pointer brings up over the knob and over the
# handle must say "5.0 kHz" and "-50.0 dB". After 3, a drag of 6 pixels up each knob must move the
# frequency from 5000 Hz by that small step (about 95 Hz a pixel), in the pointer and in the
# session Ardour saves then, with the threshold untouched: in the plug-in's state, and in the value
# Ardour keeps beside it and shows in its generic window (the VST3's control, the LV2's control
# port, which the LV2's editor writes to). A reading that differs is taken again,
# a second apart, up to four times, before it counts. When Ardour crashes (see ardour-common.sh),
# steps 2 and 3 run again from the session ardour7-lua made, at most twice.
#
# Every screenshot stays in WORK_DIR: <stage>.png (both editors, pointer away), <stage>-<track>-
# knob.png and -threshold.png (the readouts), <stage>-editors.png (all of them side by side, cut
# to the editors), reopened-dragged.png; with Ardour's logs and the session.
#
# usage: ardour-gui-reopen.sh VST3_BUNDLE LV2_BUNDLE LV2_URI EDITOR_PROBE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/ardour-common.sh
source "$(dirname "$0")/ardour-common.sh"

[ $# -eq 5 ] || fail "usage: $0 VST3_BUNDLE LV2_BUNDLE LV2_URI EDITOR_PROBE WORK_DIR"
lv2_bundle=$2
probe=$4

threshold_db=-50
frequency_hz=5000
tracks=(VST3 LV2)

require_screen_tools
[ -f "$lv2_bundle/manifest.ttl" ] || fail "no LV2 bundle at $lv2_bundle: build first"
[ -x "$probe" ] || fail "no EditorProbe at $probe: build first"
start_ardour_test "$1" "$5"

# Only our LV2 on the path: Ardour then scans nothing else, and starts faster.
mkdir -p "$work/lv2"
cp -R "$lv2_bundle" "$work/lv2/"
export LV2_PATH="$work/lv2"

session_dir=$work/session
session=$session_dir/reopen.ardour
export VASHORN_SESSION_DIR=$session_dir VASHORN_SESSION_NAME=reopen VASHORN_LV2_URI=$3
export VASHORN_THRESHOLD_DB=$threshold_db VASHORN_FREQUENCY_HZ=$frequency_hz

# record WHAT: notes a difference between what an editor showed and what was stored, in
# WORK_DIR/differences.txt; the test fails at the end, naming them all.
record ()
{
    echo "MISMATCH: $*"
    echo "$*" >> "$work/differences.txt"
}

# stored_value TRACK ID [ardour]: a parameter as the saved session holds it for the plug-in on
# TRACK, from the plug-in's own state, or with "ardour" from Ardour's values beside it.
stored_value ()
{
    local prefix=${3:+$3 }
    "$probe" ardour-state "$session" "$1" > "$work/stored-$1.txt" || fail "cannot read the $1's state in $session"
    sed -n "s/^$prefix$2 //p" "$work/stored-$1.txt" | head -n 1
}

# near VALUE EXPECTED TOLERANCE: whether |VALUE - EXPECTED| <= TOLERANCE (decimals allowed).
near ()
{
    awk -v v="$1" -v e="$2" -v t="$3" 'BEGIN { d = v - e; if (d < 0) d = -d; exit (v != "" && d <= t) ? 0 : 1 }'
}

echo "== ardour7-lua: the session, with both plug-ins at $threshold_db dB and $frequency_hz Hz"
run_lua reopen-session.lua "$work/reopen-session.log" "$session_dir"
grep ' set to ' "$work/reopen-session.log"
for track in "${tracks[@]}"; do
    for source in plugin ardour; do
        prefix=${source/plugin/}
        stored_db=$(stored_value "$track" threshold "$prefix")
        stored_hz=$(stored_value "$track" frequency "$prefix")
        echo "stored for the $track ($source): $stored_db dB, $stored_hz Hz"
        if ! near "$stored_db" $threshold_db 0.05 || ! near "$stored_hz" $frequency_hz 1; then
            fail "the session ardour7-lua saved holds $stored_db dB, $stored_hz Hz for the $track ($source)," \
                "not $threshold_db dB, $frequency_hz Hz"
        fi
    done
done

# Ardour's GUI in the scratch home: past its first-run wizard, on the Dummy engine (which it hides
# unless asked), started without asking.
mkdir -p "$XDG_CONFIG_HOME/ardour7"
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat > "$XDG_CONFIG_HOME/ardour7/config" << CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="$(date +%s)">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
CONFIG

xvfb_pid=""
stop_xvfb ()
{
    [ -z "$xvfb_pid" ] || kill -TERM "$xvfb_pid" 2> /dev/null || true
    wait 2> /dev/null || true
}
trap stop_xvfb EXIT

# Wide enough for Ardour's main window and both plug-in windows beside it.
start_xvfb "$work" 1920x1080

# Where the plug-in windows go (their top-left corners), right of the mixer strips.
declare -A window_x=([VST3]=1000 [LV2]=1450)
window_y=100

# start_ardour RUN: Ardour's GUI on the session, its output in WORK_DIR/ardour-RUN.log; waits for
# its main window (60 s at most). Sets ardour_pid and main_window.
start_ardour ()
{
    (cd "$work" && exec ardour --no-splash --no-announcements "$session") > "$work/ardour-$1.log" 2>&1 &
    ardour_pid=$!
    main_window=$(wait_for_window '^reopen - Ardour$' 60)
    [ -n "$main_window" ] || ardour_failed "$1" "showed no main window within 60 s"
}

# ardour_failed RUN WHAT: ends the GUI sequence, saying what Ardour did not do, with the log's end
# and the screen. When a crash ended Ardour (see ardour-common.sh), the sequence ends with status
# 75, and is run again.
ardour_failed ()
{
    local status=""
    if [ -n "$ardour_pid" ] && ! kill -0 "$ardour_pid" 2> /dev/null; then
        status=0
        wait "$ardour_pid" || status=$?
        ardour_pid=""
    fi
    tail -n 20 "$work/ardour-$1.log"
    /usr/bin/import -display "$DISPLAY" -window root "$work/$1-failed.png" 2> /dev/null || true
    if [ -n "$status" ] && is_crash_status "$status"; then
        echo "RETRY: Ardour crashed (exit status $status) in the $1 run, and $2 (screen: $work/$1-failed.png)" \
            | tee -a "$work/retries.log" >&2
        exit 75
    fi
    fail "Ardour ${status:+ended with status $status and }$2 in the $1 run (screen: $work/$1-failed.png)"
}

# end_gui_sequence: the GUI sequence's exit trap. Ends Ardour if it still runs; a sequence that
# failed on its own after Ardour died of a crash (a window gone from under xdotool) ends with
# status 75 too.
end_gui_sequence ()
{
    local status=$? ardour_status=0
    if [ -n "$ardour_pid" ]; then
        if kill -0 "$ardour_pid" 2> /dev/null; then
            kill -KILL "$ardour_pid" 2> /dev/null || true
            wait "$ardour_pid" 2> /dev/null || true
        else
            wait "$ardour_pid" || ardour_status=$?
            if [ "$status" -ne 0 ] && [ "$status" -ne 75 ] && is_crash_status "$ardour_status"; then
                echo "RETRY: Ardour crashed (exit status $ardour_status) under the test" | tee -a "$work/retries.log" >&2
                exit 75
            fi
        fi
    fi
    exit "$status"
}

# plugin_window TRACK SECONDS: the id of the plug-in window of TRACK, waiting for it.
plugin_window ()
{
    wait_for_window "^$1: VASH ORN \\(by " "$2"
}

# place_window ID TRACK: moves a plug-in window to its place (there is no window manager).
place_window ()
{
    xdotool windowmove --sync "$1" "${window_x[$2]}" "$window_y" 2> /dev/null || xdotool windowmove "$1" "${window_x[$2]}" "$window_y"
}

# shot NAME: a screenshot of the whole display into WORK_DIR/NAME.png.
shot ()
{
    /usr/bin/import -display "$DISPLAY" -window root "$work/$1.png" || fail "cannot take a screenshot"
}

# save_session RUN: Ctrl+S at Ardour's main window; waits for the session file to be written.
save_session ()
{
    touch "$work/before-save"
    sleep 0.1
    xdotool mousemove 5 5
    xdotool windowfocus --sync "$main_window" 2> /dev/null || true
    xdotool key ctrl+s
    for _ in $(seq 100); do
        [ "$session" -nt "$work/before-save" ] && break
        sleep 0.1
    done
    [ "$session" -nt "$work/before-save" ] || ardour_failed "$1" "did not save the session within 10 s of Ctrl+S"
    sleep 0.5
}

# quit_ardour RUN: Ctrl+Q, and waits (20 s at most) for Ardour to end. A crash while it quits, after
# the session was saved, is told but does not fail the test (see ardour-common.sh).
quit_ardour ()
{
    local status=0
    xdotool windowfocus --sync "$main_window" 2> /dev/null || true
    xdotool key ctrl+q
    for _ in $(seq 200); do
        kill -0 "$ardour_pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$ardour_pid" 2> /dev/null; then
        ardour_failed "$1" "did not quit within 20 s of Ctrl+Q"
    fi
    wait "$ardour_pid" || status=$?
    ardour_pid=""
    if [ "$status" -ne 0 ]; then
        is_crash_status "$status" || ardour_failed "$1" "ended with status $status when asked to quit"
        echo "NOTE: Ardour crashed while quitting (exit status $status), after the session was saved" \
            | tee -a "$work/retries.log"
    fi
}

# Up to this many screenshots (a second apart) are read before a difference is recorded: on a busy
# machine an editor's opening sweep, or a readout, can come late.
max_looks=4

# check_editors STAGE: with the pointer away, then over each knob and each handle, reads what both
# editors show and records every difference from the stored values. Sets editor_x, editor_y and
# editor_width (per track) for the drags.
declare -A editor_x editor_y editor_width
check_editors ()
{
    local stage=$1 track look window X Y WIDTH HEIGHT hz db handle_y differences
    local -a crops=()

    # Pointer away from both editors; then let the opening sweep (0.5 s) and the glow (0.9 s) end.
    xdotool mousemove 5 5
    sleep 2
    for look in $(seq "$max_looks"); do
        [ "$look" -eq 1 ] || sleep 1
        shot "$stage"
        differences=()
        for track in "${tracks[@]}"; do
            window=$(plugin_window "$track" 1)
            [ -n "$window" ] || ardour_failed "$stage" "has no $track plug-in window open"
            eval "$(xdotool getwindowgeometry --shell "$window")"
            # The plug-in window is Ardour's tool bar over the editor. Ardour offers an LV2's
            # editor the width of its tool bar (420 px); the editor keeps its 400 x 400, unstretched.
            "$probe" screenshot "$work/$stage.png" "$X" "$Y" "$WIDTH" "$HEIGHT" > "$work/$stage-$track.txt" \
                || { cat "$work/$stage-$track.txt"; fail "the $stage $track window ($work/$stage.png) does not show the editor"; }
            read -r _ editor_x["$track"] editor_y["$track"] < <(grep '^editor ' "$work/$stage-$track.txt")
            editor_width[$track]=400
            hz=$(sed -n 's/^pointer-frequency //p' "$work/$stage-$track.txt")
            db=$(sed -n 's/^handle-threshold //p' "$work/$stage-$track.txt")
            handle_y=$(sed -n 's/^handle-y //p' "$work/$stage-$track.txt")
            echo "$stage $track editor: handle at $db dB (y $handle_y px), knob's pointer at $hz Hz"
            near "$db" $threshold_db 0.5 \
                || differences+=("$stage $track editor: the handle shows $db dB (y $handle_y px); stored: $threshold_db dB")
            near "$hz" $frequency_hz 50 \
                || differences+=("$stage $track editor: the knob's pointer shows $hz Hz; stored: $frequency_hz Hz")
        done
        [ ${#differences[@]} -gt 0 ] || break
    done
    for difference in "${differences[@]}"; do
        record "$difference"
    done

    for track in "${tracks[@]}"; do
        read_readout "$stage" "$track" knob 200 204 "$(awk -v hz=$frequency_hz 'BEGIN { printf "%.1f kHz", hz / 1000 }')"
        # Over the handle where it should be (a user points at the handle to read it).
        read_readout "$stage" "$track" threshold 130 \
            "$(awk -v db=$threshold_db 'BEGIN { printf "%.0f", 298 - (db + 80) / 70 * 125 }')" "$(printf '%.1f dB' $threshold_db)"
        xdotool mousemove 5 5
        for picture in "$stage" "$stage-$track-knob" "$stage-$track-threshold"; do
            crops+=("$work/$picture.png[${editor_width[$track]}x400+${editor_x[$track]}+${editor_y[$track]}]")
        done
    done
    # One row per editor: pointer away, over the knob, over the handle.
    /usr/bin/convert -background '#303030' \( "${crops[@]:0:3}" +append \) \( "${crops[@]:3:3}" +append \) \
        -append "$work/$stage-editors.png"
}

# read_readout STAGE TRACK knob|threshold X Y EXPECTED: hovers the pointer at X, Y in the TRACK's
# editor, takes a screenshot and records it unless the readout says EXPECTED.
read_readout ()
{
    local stage=$1 track=$2 control=$3 text look
    xdotool mousemove $((editor_x[$track] + $4)) $((editor_y[$track] + $5))
    sleep 0.3
    for look in $(seq "$max_looks"); do
        [ "$look" -eq 1 ] || sleep 1
        shot "$stage-$track-$control"
        "$probe" readout "$work/$stage-$track-$control.png" "${editor_x[$track]}" "${editor_y[$track]}" \
            "${editor_width[$track]}" "$control" "$4" "$5" > "$work/$stage-$track-$control.txt" \
            || fail "cannot read the $track's $control readout"
        text=$(sed -n 's/^readout //p' "$work/$stage-$track-$control.txt")
        echo "$stage $track editor: the $control readout says \"$text\"" \
            "(difference $(sed -n 's/^readout-difference //p' "$work/$stage-$track-$control.txt"))"
        [ "$text" != "$6" ] || return 0
    done
    if [ "$text" = none ]; then
        record "$stage $track editor: no readout shows with the pointer over the $control; stored: \"$6\""
    else
        record "$stage $track editor: the $control readout says \"$text\"; stored: \"$6\""
    fi
}

# gui_sequence: both GUI runs, from the session ardour7-lua made; run in a subshell, so that a
# crash of Ardour can start it again from the beginning.
gui_sequence ()
{
    ardour_pid=""
    trap end_gui_sequence EXIT
    echo "== Ardour's GUI opens the session; both editors opened from the mixer strips"
    start_ardour opened
    # The mixer (Alt+M), where a double-click on a plug-in opens its own editor. The strips' plug-in
    # entries sit at these points in Ardour 7.3's mixer on a 1920 x 1080 screen.
    declare -A entry_x=([VST3]=330 [LV2]=440)
    entry_y=207
    xdotool windowfocus --sync "$main_window" 2> /dev/null || true
    xdotool key alt+m
    sleep 1
    for track in "${tracks[@]}"; do
        window=""
        for _ in 1 2 3; do
            xdotool mousemove "${entry_x[$track]}" "$entry_y" click --repeat 2 --delay 80 1
            window=$(plugin_window "$track" 5)
            [ -z "$window" ] || break
        done
        [ -n "$window" ] || ardour_failed opened "opened no $track plug-in window on a double-click on its mixer strip"
        place_window "$window" "$track"
    done
    check_editors opened
    save_session opened
    grep -c '<Window name="P-[0-9]*-[0-9]*" visible="1"' "$session" | grep -qx 2 \
        || fail "the session Ardour saved does not keep both plug-in windows open"
    quit_ardour opened

    echo "== Ardour's GUI opens the session again, and the plug-in windows with it"
    start_ardour reopened
    for track in "${tracks[@]}"; do
        window=$(plugin_window "$track" 20)
        [ -n "$window" ] || ardour_failed reopened "did not reopen the $track plug-in window with the session"
        place_window "$window" "$track"
    done
    check_editors reopened

    echo "== a drag of 6 pixels up each knob"
    for track in "${tracks[@]}"; do
        xdotool mousemove $((editor_x[$track] + 200)) $((editor_y[$track] + 204)) mousedown 1
        for _ in 1 2 3 4 5 6; do
            xdotool mousemove_relative -- 0 -1
            sleep 0.05
        done
        xdotool mouseup 1
    done
    xdotool mousemove 5 5
    sleep 0.5
    shot reopened-dragged
    for track in "${tracks[@]}"; do
        eval "$(xdotool getwindowgeometry --shell "$(plugin_window "$track" 1)")"
        "$probe" screenshot "$work/reopened-dragged.png" "$X" "$Y" "$WIDTH" "$HEIGHT" \
            > "$work/reopened-dragged-$track.txt" || fail "the $track window after the drag does not show the editor"
    done
    save_session reopened
    quit_ardour reopened
}

# The sequence starts from the session as ardour7-lua saved it, each time.
cp -a "$session_dir" "$work/session-made"
for attempt in $(seq 0 "$max_crash_retries"); do
    rm -rf "$session_dir" "$work/differences.txt"
    cp -a "$work/session-made" "$session_dir"
    status=0
    (gui_sequence) || status=$?
    [ "$status" -eq 75 ] || break
    [ "$attempt" -lt "$max_crash_retries" ] || fail "Ardour crashed in each of $((max_crash_retries + 1)) tries"
    echo "RETRY: the GUI runs again from the start, try $((attempt + 2)) of $((max_crash_retries + 1))" \
        | tee -a "$work/retries.log" >&2
done
[ "$status" -eq 0 ] || exit "$status"

# Each event of the drag adds its movement times 95 Hz and snaps to 10 Hz: 6 events of a pixel
# give 5600 Hz. A drag that starts from any other value lands far from that.
# Ardour keeps a plug-in's values beside its state, and shows those in its generic window: a VST3's
# controls, which take every change the editor makes, and an LV2's control ports, which the LV2's
# editor writes its changes to. Both must hold what the drag left in the plug-in's state.
for track in "${tracks[@]}"; do
    dragged_hz=$(sed -n 's/^pointer-frequency //p' "$work/reopened-dragged-$track.txt")
    saved_hz=$(stored_value "$track" frequency)
    saved_db=$(stored_value "$track" threshold)
    echo "after the drag, the $track: pointer at $dragged_hz Hz; saved: $saved_hz Hz, $saved_db dB"
    near "$saved_hz" 5600 150 \
        || record "reopened $track editor: a 6-pixel drag up the knob saved $saved_hz Hz; from the stored" \
            "$frequency_hz Hz it goes to about 5600 Hz"
    near "$dragged_hz" "$saved_hz" 50 \
        || record "reopened $track editor: after the drag the pointer shows $dragged_hz Hz, the saved state $saved_hz Hz"
    near "$saved_db" $threshold_db 0.05 \
        || record "reopened $track: the saved threshold is $saved_db dB after a drag on the knob; stored: $threshold_db dB"
done
for track in "${tracks[@]}"; do
    ardour_hz=$(stored_value "$track" frequency ardour)
    near "$ardour_hz" "$(stored_value "$track" frequency)" 1 \
        || record "reopened $track: Ardour saved $ardour_hz Hz for its Frequency, the plug-in $(stored_value "$track" frequency) Hz"
done

if [ -s "$work/differences.txt" ]; then
    sed 's/^/FAIL: /' "$work/differences.txt" >&2
    fail "$(wc -l < "$work/differences.txt") difference(s) between what the editors showed and what the session" \
        "stored (screenshots: $work/opened-editors.png, $work/reopened-editors.png)"
fi
echo "PASS: both editors show the stored settings when opened and when reopened with the session," \
    "and a small drag moves them by a small step"
