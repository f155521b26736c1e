#!/usr/bin/env bash
# jalv's generic view of the LV2 (jalv.gtk3 -g: its own controls for the plug-in's parameters, not
# the plug-in's editor), on a private dummy JACK server under a private Xvfb:
#
# 1. jalv starts with the generic view ("UI: None") and says nothing about the parameter
#    descriptions: no unknown value type, no parameter ignored, no error or warning from it or
#    from lilv reading the bundle.
# 2. The descriptions reach the controls: jalv shows no unit beside a value, but shows a port's
#    description as its control's tooltip. With the pointer on the Frequency slider
#    and then on the Filter Mode list, a tooltip window appears each time.
#
# Leaves the screenshots (generic.png, and each tooltip as generic-frequency.png and
# generic-filter-mode.png, cropped to the window and its tooltip) and the logs in WORK_DIR.
#
# usage: jalv-generic.sh LV2_BUNDLE LV2_URI WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 3 ] || fail "usage: $0 LV2_BUNDLE LV2_URI WORK_DIR"
bundle=$1
uri=$2
work=$3

require_command jalv.gtk3 jalv
require_jack_tools
require_screen_tools
[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle: build first"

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

LV2_PATH="$(dirname "$bundle")" jalv.gtk3 -g "$uri" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
window=$(wait_for_window '^VASH ORN$' 30)
if [ -z "$window" ]; then
    cat "$work/jalv.log"
    fail "jalv showed no window named \"VASH ORN\" within 30 s"
fi
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "jalv's window at $X,$Y, ${WIDTH}x${HEIGHT}"
win_x=$X win_y=$Y win_width=$WIDTH win_height=$HEIGHT

# Let it draw; the pointer away from the window.
xdotool mousemove 1000 700
sleep 1
/usr/bin/import -display "$DISPLAY" -window "$window" "$work/generic.png" || fail "cannot take a screenshot"

echo "== jalv's messages"
cat "$work/jalv.log"
grep -q '^UI: *None$' "$work/jalv.log" || fail "jalv did not start with its generic view (no \"UI: None\")"
if grep -i -E 'warn|error|critical|unknown|ignored|invalid' "$work/jalv.log"; then
    fail "jalv or lilv complained while building the generic view (above)"
fi

# The windows shown now, before any tooltip.
xdotool search --onlyvisible --name '' | sort > "$work/windows-before.txt"

# tooltip_for NAME X Y PNG: points at the control at X, Y (from the window's top-left corner),
# waits up to 3 s for a tooltip (a new visible override-redirect window wider than 100 pixels),
# takes a screenshot of the window and the tooltip into WORK_DIR/PNG, and moves the pointer away
# until the tooltip is gone.
tooltip_for ()
{
    local name=$1 tip="" id info
    xdotool mousemove $((win_x + $2)) $((win_y + $3))
    for _ in $(seq 30); do
        sleep 0.1
        while read -r id; do
            info=$(xwininfo -id "$id" 2> /dev/null) || continue
            if grep -q 'Override Redirect State: yes' <<< "$info" \
                && [ "$(sed -n 's/^ *Width: //p' <<< "$info")" -gt 100 ]; then
                tip=$id
                break 2
            fi
        done < <(xdotool search --onlyvisible --name '' | sort | comm -13 "$work/windows-before.txt" -)
    done
    [ -n "$tip" ] || fail "no tooltip on the $name control: jalv found no description for it"

    local tip_x tip_y tip_width tip_height right bottom
    tip_x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<< "$info")
    tip_y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<< "$info")
    tip_width=$(sed -n 's/^ *Width: //p' <<< "$info")
    tip_height=$(sed -n 's/^ *Height: //p' <<< "$info")
    right=$((tip_x + tip_width > win_x + win_width ? tip_x + tip_width : win_x + win_width))
    bottom=$((tip_y + tip_height > win_y + win_height ? tip_y + tip_height : win_y + win_height))
    echo "the $name control's tooltip: ${tip_width}x${tip_height} at $tip_x,$tip_y"

    /usr/bin/import -display "$DISPLAY" -window root "$work/root.png" || fail "cannot take a screenshot"
    /usr/bin/convert "$work/root.png" -crop "$((right - win_x))x$((bottom - win_y))+$win_x+$win_y" +repage \
        "$work/$4"
    rm -f "$work/root.png"

    xdotool mousemove 1000 700
    for _ in $(seq 30); do
        xwininfo -id "$tip" 2> /dev/null | grep -q 'IsViewable' || return 0
        sleep 0.1
    done
    fail "the $name control's tooltip stayed after the pointer left"
}

# jalv 1.6.6 lays the controls of the parameters' ports out one a row, in port order (Threshold,
# Frequency, Attack, Release, Ratio, Bypass, Filter Mode): a number a value box and a slider that
# spans the right half of the window, Bypass a check box, Filter Mode a list of its named values
# across the window. With DejaVu Sans (fonts-dejavu-core), the rows' centres lie these many pixels
# below the window's top edge.
slider_x=$((win_width * 3 / 4))
echo "== the descriptions as tooltips"
tooltip_for Frequency "$slider_x" 78 generic-frequency.png
tooltip_for "Filter Mode" "$slider_x" 241 generic-filter-mode.png

echo "PASS: jalv shows its generic view without complaint, with each parameter's description as a tooltip"
