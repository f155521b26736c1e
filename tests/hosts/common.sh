# shellcheck shell=bash
# Shared by the host tests (sourced): failure messages, tool checks and a scratch home.

fail ()
{
    echo "FAIL: $*" >&2
    exit 1
}

# require_command NAME PACKAGE: fails with a hint when a host tool is missing.
require_command ()
{
    command -v "$1" > /dev/null 2>&1 || fail "$1 is missing (Debian package $2): run scripts/setup.sh"
}

# require_screen_tools: fails with a hint unless what a test in its own X display needs is there
# (the server, pointer and window control, and ImageMagick's import for screenshots).
require_screen_tools ()
{
    require_command Xvfb xvfb
    require_command xdotool xdotool
    require_command xdpyinfo x11-utils
    [ -x /usr/bin/import ] || fail "/usr/bin/import is missing (Debian package imagemagick): run scripts/setup.sh"
}

# fresh_dir DIR: an empty folder, whatever an earlier run left there.
fresh_dir ()
{
    rm -rf "$1"
    mkdir -p "$1"
}

# use_scratch_home DIR: points HOME and the XDG folders into DIR, so that no host writes its
# settings, caches or sessions into the real home.
use_scratch_home ()
{
    export HOME="$1/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_CACHE_HOME="$HOME/.cache"
    export XDG_DATA_HOME="$HOME/.local/share"
    export XDG_STATE_HOME="$HOME/.local/state"
    export XDG_RUNTIME_DIR="$1/runtime"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

require_jack_tools ()
{
    require_command jackd jackd2
    require_command jack_wait jackd2
}

# remove_jack_semaphores: removes what the JACK clients of this run's server leave in /dev/shm
# when they are killed rather than closed (a semaphore per client, named after the server).
remove_jack_semaphores ()
{
    [ -z "${JACK_DEFAULT_SERVER:-}" ] || rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_* 2> /dev/null || true
}

# start_dummy_jack DIR: a JACK server of our own, named for this run, so that tests running at the
# same time (or a user's own server) are never joined; no sound card, no real-time scheduling.
# Logs to DIR/jackd.log, exports JACK_DEFAULT_SERVER and sets jack_pid (the caller's cleanup ends
# it).
start_dummy_jack ()
{
    export JACK_DEFAULT_SERVER="vashorn-test-$$-$RANDOM"
    jackd --no-realtime -d dummy -r 48000 -p 256 > "$1/jackd.log" 2>&1 &
    jack_pid=$!
    if ! timeout 20 jack_wait --wait --timeout 15 > /dev/null 2>&1; then
        cat "$1/jackd.log"
        fail "the dummy JACK server did not start"
    fi
    echo "== JACK server $JACK_DEFAULT_SERVER"
}

# xvfb_owns_display NUMBER: whether the server of display NUMBER is the one in xvfb_pid, still
# running: X servers write their process id into the display's lock file.
xvfb_owns_display ()
{
    local owner
    owner=$(tr -d ' \n' < "/tmp/.X$1-lock" 2> /dev/null) || return 1
    [ "$owner" = "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2> /dev/null
}

# start_xvfb DIR [WIDTHxHEIGHT]: starts our own Xvfb (1024x768 unless given), logging to
# DIR/xvfb.log, exports DISPLAY and sets xvfb_pid (the caller's cleanup ends it). Never :0: any
# JUCE code whose DISPLAY is unset (the plug-ins inside the other host tests, running at the same
# time) falls back to :0, and would be killed by the X error handler when a test ends its server;
# so Xvfb -displayfd, which takes the lowest free number, is not used.
start_xvfb ()
{
    local number size=${2:-1024x768}
    xvfb_pid=""
    for number in $(seq 101 199); do
        if [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; then
            continue
        fi
        Xvfb ":$number" -screen 0 "${size}x24" -nolisten tcp > "$1/xvfb.log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 100); do
            kill -0 "$xvfb_pid" 2> /dev/null || break
            xdpyinfo -display ":$number" > /dev/null 2>&1 && break
            sleep 0.1
        done
        # The display answering must be ours: when two tests pick the same free number at once,
        # the second server gives up on the first one's lock while xdpyinfo reaches the first.
        if xdpyinfo -display ":$number" > /dev/null 2>&1 && xvfb_owns_display "$number"; then
            export DISPLAY=":$number"
            echo "== Xvfb on display $DISPLAY"
            return 0
        fi
        # Another server took the number first, or this one did not come up: try the next.
        kill -TERM "$xvfb_pid" 2> /dev/null || true
        wait "$xvfb_pid" 2> /dev/null || true
        xvfb_pid=""
    done
    cat "$1/xvfb.log"
    fail "Xvfb did not start on any display from :101 to :199"
}

# wait_for_window NAME SECONDS: prints the id of the first visible window whose name matches NAME
# (a regular expression), waiting up to SECONDS for it; prints nothing when none came. It searches
# afresh every 0.2 s rather than with xdotool's --sync: a window that vanishes while xdotool walks
# the window tree (Wine's passing windows, as it makes a prefix) ends that search with an X error,
# and the next search goes on.
wait_for_window ()
{
    local found deadline=$((SECONDS + $2))
    while [ "$SECONDS" -lt "$deadline" ]; do
        found=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1) || true
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.2
    done
}

# start_standalone_under_xvfb STANDALONE WORK_DIR [ARGUMENT...]: starts a private Xvfb and the
# Standalone on it with the arguments given (`--live` for the live mode's window; output in
# WORK_DIR/standalone.log), with an exit trap that ends both, and waits (30 s at most) for its
# window named "VASH ORN". Sets app_pid and window. No sound card is needed: the
# Standalone must open its window anyway, not wait for an audio device.
start_standalone_under_xvfb ()
{
    xvfb_pid=""
    app_pid=""
    trap stop_standalone_and_xvfb EXIT

    local program=$1 work=$2
    shift 2
    start_xvfb "$work"
    "$program" "$@" > "$work/standalone.log" 2>&1 &
    app_pid=$!

    window=$(wait_for_window '^VASH ORN$' 30)
    if [ -z "$window" ]; then
        cat "$work/standalone.log"
        fail "the Standalone showed no window named \"VASH ORN\" within 30 s"
    fi
}

stop_standalone_and_xvfb ()
{
    [ -z "$app_pid" ] || kill -KILL "$app_pid" 2> /dev/null || true
    [ -z "$xvfb_pid" ] || kill -TERM "$xvfb_pid" 2> /dev/null || true
    wait 2> /dev/null || true
}

# wait_for_standalone_to_end WHAT: waits up to 10 s for the Standalone started above to end after
# WHAT (e.g. "SIGTERM"), fails if it still runs, and sets status to its exit status.
wait_for_standalone_to_end ()
{
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$app_pid" 2> /dev/null; then
        fail "the Standalone still runs 10 s after $1"
    fi
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
}

# screenshot PROBE DIR NAME: takes a screenshot of the display into DIR/NAME, has the EditorProbe
# find the editor inside the window at X, Y, WIDTH, HEIGHT (as xdotool getwindowgeometry --shell
# sets them) and check it, and sets editor_x, editor_y and pointer_hz (the frequency the knob's
# pointer shows) from what the probe prints. On a loaded machine a host can be caught between two
# frames (a window still painting, a knob still moving), so the reading counts once two
# screenshots half a second apart agree on the pointer within 30 Hz (four tries at most; the last
# one counts).
screenshot ()
{
    local try previous_hz=""
    for try in 1 2 3 4; do
        [ "$try" -eq 1 ] || sleep 0.5
        /usr/bin/import -display "$DISPLAY" -window root "$2/$3" || fail "cannot take a screenshot"
        if ! "$1" screenshot "$2/$3" "$X" "$Y" "$WIDTH" "$HEIGHT" > "$2/$3.txt"; then
            [ "$try" -lt 4 ] || { cat "$2/$3.txt"; fail "$3 does not show the device as expected"; }
            previous_hz=""
            continue
        fi
        read -r _ editor_x editor_y < <(grep '^editor ' "$2/$3.txt")
        pointer_hz=$(sed -n 's/^pointer-frequency //p' "$2/$3.txt")
        if [ -n "$previous_hz" ] && within "$pointer_hz" $((previous_hz - 30)) $((previous_hz + 30)); then
            break
        fi
        previous_hz=$pointer_hz
    done
    cat "$2/$3.txt"
}

# within VALUE LOW HIGH: whether the integer VALUE lies in [LOW, HIGH].
within ()
{
    [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]
}

# start_lv2bench_test ARGS...: the common start of the tests in our lilv host. Takes their five
# arguments (LV2BENCH LV2_BUNDLE LV2_URI HOST_REFERENCE WORK_DIR) into lv2bench, bundle, uri,
# host_reference and work, checks that the build made them, empties WORK_DIR and points HOME into
# it, and puts only our bundle on the LV2 path, so lilv loads exactly the plug-in that was built.
start_lv2bench_test ()
{
    [ $# -eq 5 ] || fail "usage: $0 LV2BENCH LV2_BUNDLE LV2_URI HOST_REFERENCE WORK_DIR"
    lv2bench=$1
    bundle=$2
    uri=$3
    host_reference=$4
    work=$5

    [ -x "$lv2bench" ] || fail "no lv2bench at $lv2bench: build first"
    [ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle: build first"

    fresh_dir "$work"
    use_scratch_home "$work"

    export LV2_PATH
    LV2_PATH="$(dirname "$bundle")"
}

# run_lv2bench LOG WHAT ARGS...: runs lv2bench with ARGS for at most 60 s, its output into LOG; if
# it fails, shows LOG and fails saying that lv2bench cannot WHAT.
run_lv2bench ()
{
    local log=$1 what=$2
    shift 2
    if ! timeout -k 5 60 "$lv2bench" "$@" > "$log" 2>&1; then
        cat "$log"
        fail "lv2bench cannot $what"
    fi
}

# peak_difference_db A.wav B.wav: the peak of A - B in dBFS over all channels ("-inf" when they
# are equal), through sox, which reads both at full precision whatever their encodings.
peak_difference_db ()
{
    sox -D -m -v 1 "$1" -v -1 "$2" -n stats 2>&1 | awk '$1 == "Pk" && $2 == "lev" { print $4; exit }'
}

# at_most DB LIMIT: whether the level DB (a number or -inf) is at most LIMIT dB.
at_most ()
{
    [ "$1" = "-inf" ] && return 0
    awk -v level="$1" -v limit="$2" 'BEGIN { exit (level <= limit) ? 0 : 1 }'
}
