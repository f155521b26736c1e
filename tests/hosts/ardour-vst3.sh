#!/usr/bin/env bash
# End-to-end test in a real DAW: Ardour 7, headless (ardour7-lua with the "None (Dummy)" backend),
# loads the built VST3 on a stereo track, lists its parameters, sets threshold, frequency and
# ratio, and exports the test signal twice: de-essed, and with the plug-in's "Bypass" parameter
# on. Both renders must equal what VASHORNAudioProcessor, run directly over the same file with the
# same settings, gives (HostReference), and the first must show the reduction.
#
# usage: ardour-vst3.sh VST3_BUNDLE HOST_REFERENCE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 3 ] || fail "usage: $0 VST3_BUNDLE HOST_REFERENCE WORK_DIR"
bundle=$1
host_reference=$2
work=$3
lua_dir="$(cd "$(dirname "$0")" && pwd)/ardour"

scanner=/usr/lib/ardour7/ardour-vst3-scanner
require_command ardour7-lua ardour
[ -x "$scanner" ] || fail "$scanner is missing (Debian package ardour): run scripts/setup.sh"
[ -d "$bundle" ] || fail "no VST3 bundle at $bundle: build first"

# The settings under test, in real units. The renders are compared with the processor's output
# for the same values, so any slip in the host's normalisation shows.
threshold_db=-50
frequency_hz=5000
ratio=10

# Both paths compute the same single-precision arithmetic on the same float samples: Ardour's
# gain stages are at unity, its export is 32-bit float without dither, and with constant
# parameters the processor's output does not depend on the host's block size. So the renders
# should match to the last bit. 1e-6 (-120 dBFS) leaves room for a rounding in the host's path,
# while a parameter one step off (10 Hz, 0.1 dB, or 0.1 in the ratio) moves samples by 4e-5 or
# more.
tolerance=1e-6

fresh_dir "$work"
use_scratch_home "$work"

# Ardour finds VST3 bundles in ~/.vst3 and loads them only from its scan cache. It trusts a cache
# file only when it is strictly newer than the module, and the scanner stamps the cache with the
# module's own time when both fall in the same second: so the copied module is dated back.
mkdir -p "$HOME/.vst3"
cp -R "$bundle" "$HOME/.vst3/"
installed="$HOME/.vst3/$(basename "$bundle")"
touch -d '1 hour ago' "$installed"/Contents/*/*.so
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$scanner" -f -q "$installed" \
    || fail "Ardour's VST3 scanner cannot load $installed"
grep -qs 'name="VASH ORN"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i \
    || fail "the VST3 scan left no cache entry for \"VASH ORN\""

# An export preset of our own around Ardour's shipped "BWAV 32float Export" format: 32-bit float
# WAV at the session rate, no dither, no normalisation, no trimming.
mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
export_preset=5e0a8d41-7c39-4b7e-9f55-2f9d3c1a6b10
float_wav_format=20b4ab09-6452-4cb3-bd66-b921cdbd2942
grep -qs "id=\"$float_wav_format\"" "/usr/share/ardour7/export/BWAV 32float Export.format" \
    || fail "Ardour's \"BWAV 32float Export\" format is missing"
cat > "$XDG_CONFIG_HOME/ardour7/export/vashorn-float-wav.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$export_preset" name="VASH ORN test: float WAV">
  <ExportFormat id="$float_wav_format"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET

read -r frames rate < <("$host_reference" generate "$work/input.wav") \
    || fail "cannot write the test signal"

export VASHORN_SESSION_DIR="$work/session" VASHORN_SESSION_NAME=render VASHORN_SAMPLE_RATE=$rate
export VASHORN_INPUT_WAV="$work/input.wav" VASHORN_INPUT_FRAMES=$frames
export VASHORN_EXPORT_DIR="$work/renders" VASHORN_EXPORT_PRESET=$export_preset
export VASHORN_THRESHOLD_DB=$threshold_db VASHORN_FREQUENCY_HZ=$frequency_hz VASHORN_RATIO=$ratio
mkdir -p "$VASHORN_EXPORT_DIR"

# When the machine is busy, this Ardour (7.3, Debian) hosting a VST3 made with JUCE 7.0.5 sometimes
# corrupts its heap: about 1 ardour7-lua process in 25 aborts in glibc's heap checks ("free():
# invalid size", "double free or corruption", "munmap_chunk(): invalid pointer", "malloc assertion
# failure") while it exports or closes the session. Not our code: a bare JUCE pass-through VST3 with
# none of it crashes the same way, with or without parameter changes; the same session with no
# plug-in, or with Ardour's own LV2 compressor, never did (0 in 80 loaded runs); and our VST3 built
# with AddressSanitizer reported nothing in 40. So an ardour7-lua step that dies of a crash signal
# is run again, at most twice, and says so loudly. A failing script, a hang (timeout) and a render
# that does not match are never retried, and every try starts without the crashed run's output.
max_crash_retries=2

# is_crash_status STATUS: the exit status of a process that a crash signal ended (SIGILL, SIGABRT,
# SIGBUS, SIGFPE, SIGSEGV), as timeout passes it on.
is_crash_status ()
{
    case $1 in
        132 | 134 | 135 | 136 | 139) return 0 ;;
        *) return 1 ;;
    esac
}

# run_lua SCRIPT LOG [PATH...]: runs one Ardour process; a process that hangs is killed. PATHs are
# what the step makes (removed before each try, so that a retry never sees a crashed run's output).
run_lua ()
{
    local script=$1 log=$2 attempt status
    shift 2
    for attempt in $(seq 0 "$max_crash_retries"); do
        rm -rf "$@"
        status=0
        (cd "$work" && timeout -k 5 90 ardour7-lua "$lua_dir/$script" > "$log" 2>&1) || status=$?
        [ "$status" -ne 0 ] || return 0

        if ! is_crash_status "$status" || [ "$attempt" -eq "$max_crash_retries" ]; then
            cat "$log"
            fail "ardour7-lua $script failed (exit status $status)$(grep -m1 '^ERROR:' "$log" | sed 's/^ERROR:/:/')"
        fi

        mv "$log" "$log.crash-$((attempt + 1))"
        {
            echo "RETRY: ardour7-lua $script crashed (exit status $status, signal $((status - 128))):" \
                "known Ardour VST3-hosting heap corruption; try $((attempt + 2)) of $((max_crash_retries + 1))." \
                "Its log: $log.crash-$((attempt + 1)), ending:"
            tail -n 3 "$log.crash-$((attempt + 1))" | sed 's/^/RETRY:   /'
        } | tee -a "$work/retries.log" >&2
    done
}

echo "== Ardour: session with the VST3 on a stereo track, the test signal on its playlist"
run_lua create-session.lua "$work/create-session.log" "$VASHORN_SESSION_DIR"
grep -E '^(parameter|plug-in)' "$work/create-session.log"

# The seven parameters, in order, at the head of the list (the VST3 wrapper adds its own host
# bypass after them).
expected_names=(Threshold Frequency Attack Release Ratio Bypass "Filter Mode")
for i in "${!expected_names[@]}"; do
    grep -qx "parameter $i: ${expected_names[$i]}" "$work/create-session.log" \
        || fail "Ardour does not list parameter $i as \"${expected_names[$i]}\""
done

for render in processed bypassed; do
    echo "== Ardour: $render render"
    bypass=0
    [ "$render" = processed ] || bypass=1
    export VASHORN_EXPORT_NAME=$render VASHORN_BYPASS=$bypass
    run_lua render.lua "$work/render-$render.log" "$VASHORN_EXPORT_DIR/$render.wav"
    grep -E '^(region|engine|set|exported)' "$work/render-$render.log"
done

settings=(--set "threshold=$threshold_db" --set "frequency=$frequency_hz" --set "ratio=$ratio")

echo "== de-essed render against the processor"
"$host_reference" check --input "$work/input.wav" --render "$work/renders/processed.wav" \
    "${settings[@]}" --tolerance $tolerance --settings-must-matter --min-reduction-db 6 \
    --write-reference "$work/renders/processor.wav" \
    || fail "Ardour's de-essed render does not match the processor"

echo "== bypassed render against the processor (and so the input)"
"$host_reference" check --input "$work/input.wav" --render "$work/renders/bypassed.wav" \
    "${settings[@]}" --set bypass=1 --tolerance $tolerance --must-equal-input --max-reduction-db 0.001 \
    || fail "Ardour's bypassed render does not pass the input through"

if [ -s "$work/retries.log" ]; then
    echo "PASS: Ardour renders through the VST3 match the processor," \
        "after $(grep -c '^RETRY: ardour7-lua' "$work/retries.log") retried Ardour crash(es) (see $work/retries.log)"
else
    echo "PASS: Ardour renders through the VST3 match the processor"
fi
