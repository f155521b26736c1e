#!/usr/bin/env bash
# CPU use of the Standalone with its editor open and the pointer away from it: CPU time of the
# process (user + system) over a stretch of wall time, after the window has settled.
#
# usage: scripts/editor-cpu.sh [none|silence|tone|app|app-silence] [SECONDS]
#        (defaults: all five, 30 s each)
#
#   none         the live mode (--live), no audio device at all: the processor never runs, the
#                glow does not breathe
#   silence      the live mode with a PulseAudio server with a silent source and a null sink: the
#                audio path runs
#   tone         the same with a sine source (6 kHz): signal present, so the glow breathes
#   app          the application's window with the example recording learned and loaded, nothing
#                playing, no audio device
#   app-silence  the same with the PulseAudio server's null sink as its output device
#
# The Standalone reaches PulseAudio through ALSA's pulse plugin; the last two modes install it with
# `scripts/setup.sh --audio-server`. Everything runs under its own Xvfb with a scratch home in
# build/editor-cpu/.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tests/hosts/common.sh
source tests/hosts/common.sh

build_dir=${VASHORN_BUILD_DIR:-build}
standalone="$PWD/$build_dir/VashOrn_artefacts/Release/Standalone/VASH ORN"
[ -x "$standalone" ] || fail "no Standalone at $standalone: run scripts/build.sh first"
require_command Xvfb xvfb
require_command xdotool xdotool
require_command xdpyinfo x11-utils

modes=${1:-"none silence tone app app-silence"}
seconds=${2:-30}

# measure MODE: prints one line with the CPU share of the Standalone in that mode.
measure ()
{
    local mode=$1 work="$PWD/$build_dir/editor-cpu/$1"
    fresh_dir "$work"
    (
        use_scratch_home "$work"
        xvfb_pid="" app_pid="" pulse_pid=""
        trap 'exec 2> /dev/null
              [ -z "$app_pid" ] || kill -KILL "$app_pid" || true
              [ -z "$pulse_pid" ] || kill -TERM "$pulse_pid" || true
              [ -z "$xvfb_pid" ] || kill -TERM "$xvfb_pid" || true
              wait || true' EXIT
        start_xvfb "$work" > /dev/null

        local -a arguments=(--live)
        if [ "$mode" = app ] || [ "$mode" = app-silence ]; then
            bash scripts/make-example.sh "$work/speech.wav" > /dev/null
            arguments=("$work/speech.wav")
        fi

        if [ "$mode" != none ] && [ "$mode" != app ]; then
            bash scripts/setup.sh --audio-server > /dev/null
            require_command pulseaudio pulseaudio
            require_command pactl pulseaudio-utils
            [ -e /usr/share/alsa/alsa.conf.d/pulse.conf ] || fail "ALSA's pulse plugin is missing (Debian package libasound2-plugins)"

            local source_module="load-module module-null-source source_name=input rate=48000"
            [ "$mode" = silence ] || source_module="load-module module-sine-source source_name=input rate=48000 frequency=6000"
            printf '%s\n' "load-module module-native-protocol-unix" \
                          "load-module module-null-sink sink_name=output rate=48000" \
                          "$source_module" "set-default-sink output" "set-default-source input" > "$work/pulse.pa"
            pulseaudio -n -F "$work/pulse.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no > "$work/pulse.log" 2>&1 &
            pulse_pid=$!
            for _ in $(seq 50); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done
            pactl info > /dev/null 2>&1 || fail "PulseAudio did not start (see $work/pulse.log)"

            # The Standalone mutes its input by default, against feedback; the tone must get through.
            printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<PROPERTIES>' \
                          '  <VALUE name="shouldMuteInput" val="0"/>' '</PROPERTIES>' > "$XDG_CONFIG_HOME/VASH ORN.settings"
        fi

        "$standalone" "${arguments[@]}" > "$work/standalone.log" 2>&1 &
        app_pid=$!
        timeout 30 xdotool search --sync --onlyvisible --name '^VASH ORN$' > /dev/null || fail "no window"
        xdotool mousemove 2 2
        # Long enough for the application to learn the example (a few seconds) and fall idle.
        if [ "$mode" = app ] || [ "$mode" = app-silence ]; then sleep 15; else sleep 3; fi

        local hz ticks_before ticks_after start end
        hz=$(getconf CLK_TCK)
        ticks_before=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
        start=$(date +%s.%N)
        sleep "$seconds"
        ticks_after=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
        end=$(date +%s.%N)
        /usr/bin/import -display "$DISPLAY" -window root "$work/screenshot.png" || true

        awk -v mode="$mode" -v ticks=$((ticks_after - ticks_before)) -v hz="$hz" -v start="$start" -v end="$end" \
            'BEGIN { cpu = ticks / hz; wall = end - start;
                     printf "%-12s %6.2f s CPU in %6.2f s = %5.1f %% of one core\n", mode, cpu, wall, 100 * cpu / wall }'
    )
}

for mode in $modes; do
    measure "$mode"
done
