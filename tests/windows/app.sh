#!/usr/bin/env bash
# The Windows desktop application under Wine in its own Xvfb: started with the example recording
# as its argument, it learns it (read from its test hook, VASHORN_APP_TEST_HOOK), exports it with
# Ctrl+E into the remembered export folder, and the file must be byte for byte what the Linux
# vashorn-render writes for it. No sound card is offered: the application must do all of this
# without an audio device.
#
# It runs in a prefix of its own, WINE_PREFIX, beside the Standalone test's.
#
# usage: app.sh APP_EXE LINUX_RENDERER WINE_PREFIX WORK_DIR
set -euo pipefail
# shellcheck source=tests/windows/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 4 ] || fail "usage: $0 APP_EXE LINUX_RENDERER WINE_PREFIX WORK_DIR"
app=$1
renderer=$2
work=$4
repo=$(cd "$(dirname "$0")/../.." && pwd)

require_screen_tools
[ -f "$app" ] || fail "no application at $app: build first"
[ -x "$renderer" ] || fail "no Linux vashorn-render at $renderer: build the Linux tree first"

fresh_dir "$work"
use_wine_prefix "$3"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv="
mkdir -p "$work/export" "$work/inputs"
bash "$repo/scripts/make-example.sh" "$work/inputs/speech.wav" > /dev/null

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

# The display before any Wine program: the Wine server and its desktop started by the first one
# keep the display they found.
start_xvfb "$work"

# The prefix first (about 25 s when new), so that the settings can be put where the application
# reads them: %APPDATA%\VASH ORN\VASH ORN.settings, with the export folder remembered.
wine wineboot --init > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot failed"; }
/usr/lib/wine/wineserver -w
appdata=$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Roaming' | grep -v /Public/ | head -n 1)
[ -n "$appdata" ] || fail "no AppData\\Roaming folder in the prefix"
find "$WINEPREFIX/drive_c/users" -iname '*.settings' -delete 2> /dev/null || true
mkdir -p "$appdata/VASH ORN"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<PROPERTIES>' \
    "  <VALUE name=\"appExportFolder\" val=\"$(windows_path "$work/export")\"/>" '</PROPERTIES>' \
    > "$appdata/VASH ORN/VASH ORN.settings"

VASHORN_APP_TEST_HOOK=$(windows_path "$work/hook")
export VASHORN_APP_TEST_HOOK
status=$work/hook/status.txt

wine "$app" "$(windows_path "$work/inputs/speech.wav")" > "$work/app.log" 2>&1 &
app_pid=$!
window=$(wait_for_window '^VASH ORN$' 120)
[ -n "$window" ] || { cat "$work/app.log"; fail "the application showed no window named \"VASH ORN\" within 120 s"; }

# wait_for_state STATE SECONDS: waits for the first file's state.
wait_for_state ()
{
    local deadline=$((SECONDS + $2))
    until grep -q "^file 0 $1 " "$status" 2> /dev/null; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            cat "$status" 2> /dev/null || true
            fail "the file did not become $1 within $2 s"
        fi
        sleep 0.5
    done
}

echo "== learning the argument"
wait_for_state ready 120
grep '^verdict 0 ' "$status"

echo "== Ctrl+E exports"
xdotool key --window "$window" ctrl+e 2> /dev/null
wait_for_state exported 120
"$renderer" --quiet "$work/inputs/speech.wav" -o "$work/linux/"
cmp "$work/linux/speech.wav" "$work/export/speech.wav" \
    || fail "the Windows application's export differs from the Linux vashorn-render's output"
echo "PASS: under Wine the application learns its argument and exports the Linux renderer's bytes"
