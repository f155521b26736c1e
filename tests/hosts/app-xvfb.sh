#!/usr/bin/env bash
# The desktop application as a user drives it, in a real X display (Xvfb) with a JACK server
# without a sound card. It starts with two files given as arguments, the example recording and a
# file that is not audio: the first must be learned (its verdict shown) while the second fails
# with the renderer's own message. Ctrl+E (xdotool) exports into the remembered export folder:
# the file must be byte for byte what `vashorn-render FILE -o FOLDER/` writes, and the verdict the
# list shows the plain verdict that vashorn-render prints for it. Space plays it through JACK:
# the position moves, the processor's meter reads a reduction, and keys 1 and 3 switch at once
# between the original and what the de-esser removes (far quieter). A real pointer drag on the
# editor's knob marks the file edited, and the next export must be what vashorn-render writes
# with those settings as its options. A file dropped on the window (through the window's
# drag-and-drop target, by the test hook: xdotool cannot make an XDND drag) is learned in turn,
# and a long file's learning is cancelled with Escape. Ctrl+L opens the live mode's window, which
# takes the audio device until its close button gives it back. Everything the window shows is read from
# the application's test hook (VASHORN_APP_TEST_HOOK, source/app/TestHook.h); screenshots stay
# in WORK_DIR (learned.png, playing.png, states.png).
#
# usage: app-xvfb.sh APP RENDERER WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 3 ] || fail "usage: $0 APP RENDERER WORK_DIR"
app=$1
renderer=$2
work=$3
repo=$(cd "$(dirname "$0")/../.." && pwd)

require_screen_tools
require_jack_tools
require_command sox sox
[ -x "$app" ] || fail "no application at $app: build first"
[ -x "$renderer" ] || fail "no vashorn-render at $renderer: build first"

fresh_dir "$work"
use_scratch_home "$work"
hook=$work/hook
status=$hook/status.txt
export VASHORN_APP_TEST_HOOK=$hook

# The inputs: the example, a copy to drop, a file that is not audio, and a long one to cancel.
inputs=$work/inputs
mkdir -p "$inputs" "$work/export"
bash "$repo/scripts/make-example.sh" "$inputs/speech.wav" > /dev/null
cp "$inputs/speech.wav" "$inputs/dropped.wav"
printf 'this is not audio\n' > "$inputs/notes.wav"
sox "$inputs/speech.wav" "$inputs/long.wav" repeat 23

# The export folder, remembered as the application remembers it (its settings file).
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<PROPERTIES>' \
    "  <VALUE name=\"appExportFolder\" val=\"$work/export\"/>" '</PROPERTIES>' \
    > "$XDG_CONFIG_HOME/VASH ORN.settings"

jack_pid=""
# The JACK server is ended first: stop_standalone_and_xvfb waits for every child.
cleanup ()
{
    [ -z "$jack_pid" ] || kill -TERM "$jack_pid" 2> /dev/null || true
    stop_standalone_and_xvfb
    remove_jack_semaphores
}
start_dummy_jack "$work"
start_standalone_under_xvfb "$app" "$work" "$inputs/speech.wav" "$inputs/notes.wav"
trap cleanup EXIT

# value KEY: the status's value for KEY ("file 0", "listen"), the rest of its line.
value ()
{
    [ -f "$status" ] || return 0
    awk -v key="$1" 'index($0, key " ") == 1 { print substr($0, length(key) + 2); exit }' "$status"
}

# wait_for WHAT SECONDS COMMAND...: waits until COMMAND succeeds, failing after SECONDS.
wait_for ()
{
    local what=$1 deadline=$((SECONDS + $2))
    shift 2
    until "$@"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            cat "$status" 2> /dev/null || true
            cat "$work/standalone.log"
            fail "$what"
        fi
        kill -0 "$app_pid" 2> /dev/null || { cat "$work/standalone.log"; fail "the application ended while waiting: $what"; }
        sleep 0.2
    done
}
state_is () { [[ "$(value "file $1")" == "$2 "* ]]; }
value_is () { [ "$(value "$1")" = "$2" ]; }

echo "== learning the arguments"
wait_for "the example was not learned within 120 s" 120 state_is 0 ready
wait_for "the file that is not audio did not fail" 30 state_is 1 failed
verdict=$(value "verdict 0")
echo "verdict: $verdict"
[ -n "$verdict" ] || fail "no verdict for the learned file"

# The failure is told in the renderer's words.
message=$(value "message 1")
expected=$({ "$renderer" "$inputs/notes.wav" -o "$work/refused/" 2>&1 || true; } \
    | sed -n 's/^vashorn-render: [^:]*: //p' | head -n 1)
echo "message: $message"
[ -n "$expected" ] || fail "vashorn-render gave no message for the file that is not audio"
[ "$message" = "$expected" ] || fail "the application says \"$message\" where vashorn-render says \"$expected\""

eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove 2 2
sleep 0.5
/usr/bin/import -display "$DISPLAY" -window root "$work/learned.png"

echo "== Ctrl+E exports, as vashorn-render writes"
xdotool key --window "$window" ctrl+e
wait_for "the export did not finish within 120 s" 120 state_is 0 exported
exported=$(value "exported 0")
[ "$exported" = "$work/export/speech.wav" ] || fail "exported to $exported, not $work/export/speech.wav"
"$renderer" "$inputs/speech.wav" -o "$work/rendered/" > "$work/rendered.txt"
cmp "$work/rendered/speech.wav" "$exported" || fail "the export differs from vashorn-render's output"
# The verdict is the renderer's own words for the same file (its summary's first line).
grep -qxF "  $verdict" "$work/rendered.txt" \
    || { cat "$work/rendered.txt"; fail "vashorn-render's summary does not say the verdict \"$verdict\""; }
echo "export: $(stat -c %s "$exported") bytes, the same as vashorn-render's"
[ -z "$(find "$inputs" -newer "$inputs/long.wav" -type f)" ] || fail "something was written beside the inputs"

echo "== space plays through the audio device"
device=$(value device)
echo "device: $device"
[[ "$device" == JACK* ]] || fail "the application did not open the JACK server's device (\"$device\")"
xdotool key --window "$window" 2 space
wait_for "space did not start playback" 10 value_is playing 1
playing_since=$(value blocks)
sleep 1.5
position=$(value position)
awk -v p="$position" 'BEGIN { exit !(p > 0.5) }' || fail "after 1.5 s playing, the position is $position s"
[ "$(value blocks)" -gt "$playing_since" ] || fail "the device played no blocks"

# The processor's meter reads the reduction (a negative gain in dB) while the de-essed signal
# plays: the deepest over two seconds of readings, as a sibilant comes every few hundred
# milliseconds.
deepest_reduction=0
for _ in $(seq 20); do
    deepest_reduction=$(awk -v a="$deepest_reduction" -v b="$(value reduction-db)" 'BEGIN { print (b + 0 < a + 0) ? b : a }')
    sleep 0.1
done
echo "deepest reduction read while playing: $deepest_reduction dB"
awk -v r="$deepest_reduction" 'BEGIN { exit !(r < -1) }' || fail "the meter read no reduction while playing"
/usr/bin/import -display "$DISPLAY" -window root "$work/playing.png"

# average_level: the output's level (dBFS) averaged over ten readings, 0.1 s apart.
average_level ()
{
    local sum=0
    for _ in $(seq 10); do
        sum=$(awk -v s="$sum" -v l="$(value output-level-db)" 'BEGIN { print s + (l < -120 ? -120 : l) }')
        sleep 0.1
    done
    awk -v s="$sum" 'BEGIN { printf "%.1f\n", s / 10 }'
}

echo "== 1 and 3 switch what is heard at once"
xdotool key --window "$window" 1
wait_for "key 1 did not switch to the original" 2 value_is listen original
original_level=$(average_level)
xdotool key --window "$window" 3
wait_for "key 3 did not switch to what is removed" 2 value_is listen removed
removed_level=$(average_level)
echo "output level: original $original_level dBFS, removed $removed_level dBFS"
awk -v o="$original_level" -v r="$removed_level" 'BEGIN { exit !(o > -60 && r < o - 10) }' \
    || fail "switching from the original to what was removed did not change the output as it should"
xdotool key --window "$window" space
wait_for "space did not pause" 5 value_is playing 0

echo "== a drag on the editor's knob edits the file, and the export takes the edited setting"
learned_export=$work/learned-export.wav
mv "$exported" "$learned_export"
frequency_before=$(value frequency-hz)
read -r editor_x editor_y <<< "$(value editor-screen)"
xdotool mousemove $((editor_x + 200)) $((editor_y + 200)) mousedown 1
for _ in $(seq 10); do
    xdotool mousemove_relative -- 0 -5
    sleep 0.05
done
xdotool mouseup 1
xdotool mousemove 2 2
wait_for "the drag did not mark the file edited" 5 value_is "edited 0" 1
sleep 0.6 # the status is written five times a second: one written after the drag's last step
# What was said of the learned setting, and the export made of it, no longer stand for the edit.
state_is 0 ready || fail "an edited file is still shown as $(value "file 0"), not ready to export again"
[ "$(value "verdict 0")" != "$verdict" ] || fail "the learned setting's verdict is still shown after the edit"
frequency_after=$(value frequency-hz)
echo "frequency: $frequency_before Hz learned, $frequency_after Hz after the drag"
[ "$frequency_after" != "$frequency_before" ] || fail "the drag did not change the frequency"
options=$(value "options 0")
echo "edited settings as vashorn-render options: $options"
xdotool key --window "$window" ctrl+e
wait_for "the edited export did not finish within 120 s" 120 test -f "$work/export/speech.wav"
wait_for "the edited export did not finish" 30 state_is 0 exported
read -r -a option_words <<< "$options"
"$renderer" --quiet "$inputs/speech.wav" "${option_words[@]}" -o "$work/rendered-edited/"
cmp "$work/rendered-edited/speech.wav" "$work/export/speech.wav" \
    || fail "the edited export differs from vashorn-render's output with the same settings"
if cmp -s "$learned_export" "$work/export/speech.wav"; then
    fail "the edited export is the same as the learned one"
fi
# The verdict is now the one on the file written, in the renderer's words for the same settings.
"$renderer" "$inputs/speech.wav" "${option_words[@]}" -o "$work/rendered-edited-again/" > "$work/rendered-edited.txt" 2>&1
edited_verdict=$(value "verdict 0")
grep -qxF "  $edited_verdict" "$work/rendered-edited.txt" \
    || { cat "$work/rendered-edited.txt"; fail "vashorn-render does not say the edited export's verdict \"$edited_verdict\""; }

echo "== a dropped file is learned"
printf 'drop %s\n' "$inputs/dropped.wav" > "$hook/commands.txt"
wait_for "the dropped file was not learned within 120 s" 120 state_is 2 ready

echo "== Escape cancels a learning"
printf 'drop %s\n' "$inputs/long.wav" > "$hook/commands.txt"
wait_for "the long file did not start learning" 30 state_is 3 learning
xdotool key --window "$window" Escape
wait_for "Escape did not cancel the learning" 30 state_is 3 cancelled
state_is 0 exported || fail "cancelling changed another file's state"
/usr/bin/import -display "$DISPLAY" -window root "$work/states.png"
# Opened again, a cancelled file is learned again (and cancelled again here, to keep the test short).
printf 'drop %s\n' "$inputs/long.wav" > "$hook/commands.txt"
wait_for "the cancelled file, opened again, was not learned again" 30 state_is 3 learning
xdotool key --window "$window" Escape
wait_for "Escape did not cancel the second learning" 30 state_is 3 cancelled

echo "== Ctrl+L opens the live mode, which takes the audio device until it is closed"
xdotool key --window "$window" ctrl+l
wait_for "Ctrl+L did not open the live mode" 10 value_is live 1
wait_for "the live mode did not take the audio device" 10 value_is device none
live_window=""
deadline=$((SECONDS + 20))
while [ -z "$live_window" ] && [ "$SECONDS" -lt "$deadline" ]; do
    live_window=$(xdotool search --onlyvisible --name '^VASH ORN$' 2> /dev/null | grep -vx "$window" | head -n 1) || true
    sleep 0.2
done
[ -n "$live_window" ] || fail "the live mode showed no window of its own"
eval "$(xdotool getwindowgeometry --shell "$live_window")"
# Its close button sits at the right of the framework's 26-pixel title bar.
xdotool mousemove $((X + WIDTH - 17)) $((Y + 13)) click 1
wait_for "closing the live mode's window did not end it" 10 value_is live 0
wait_for "the audio device did not come back after the live mode" 10 value_is device "JACK system"

kill -0 "$app_pid" 2> /dev/null || fail "the application ended"
echo "PASS: arguments learned and refused in the renderer's words, Ctrl+E exports vashorn-render's bytes," \
    "space plays through JACK with the meter moving, 1 and 3 switch the output, an edit is exported as the" \
    "renderer renders those settings, a drop is learned, Escape cancels, the live mode opens and closes"
