# shellcheck shell=bash
# Shared by the tests in Ardour (sourced): Ardour 7 headless (ardour7-lua with the "None (Dummy)"
# backend) in a scratch home, with the VST3 under test scanned into its cache, an export preset for
# 32-bit float WAV, and a runner for its Lua scripts that survives Ardour's known crash.

# shellcheck source=tests/hosts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ardour_lua_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/ardour"
ardour_timeout=${ardour_timeout:-90}

# start_ardour_test VST3_BUNDLE WORK_DIR: checks for Ardour, empties WORK_DIR and points HOME into
# it, installs and scans the VST3 there, and writes the export preset. Sets work and export_preset;
# run_lua's tries get ardour_timeout seconds each (90 unless set before).
start_ardour_test ()
{
    local bundle=$1
    work=$2

    local scanner=/usr/lib/ardour7/ardour-vst3-scanner
    require_command ardour7-lua ardour
    [ -x "$scanner" ] || fail "$scanner is missing (Debian package ardour): run scripts/setup.sh"
    [ -d "$bundle" ] || fail "no VST3 bundle at $bundle: build first"

    fresh_dir "$work"
    use_scratch_home "$work"

    # Ardour finds VST3 bundles in ~/.vst3 and loads them only from its scan cache. It trusts a cache
    # file only when it is strictly newer than the module, and the scanner stamps the cache with the
    # module's own time when both fall in the same second: so the copied module is dated back.
    mkdir -p "$HOME/.vst3"
    cp -R "$bundle" "$HOME/.vst3/"
    local installed float_wav_format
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
}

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

# run_lua SCRIPT LOG [PATH...]: runs one Ardour process on the Lua file SCRIPT (a name alone is one
# of tests/hosts/ardour/); a process that hangs (ardour_timeout seconds, 90 by default) is killed.
# PATHs are what the step makes (removed before each try, so that a retry never sees a crashed
# run's output).
run_lua ()
{
    local script=$1 log=$2 attempt status
    shift 2
    [[ $script == */* ]] || script=$ardour_lua_dir/$script
    for attempt in $(seq 0 "$max_crash_retries"); do
        rm -rf "$@"
        status=0
        (cd "$work" && timeout -k 5 "$ardour_timeout" ardour7-lua "$script" > "$log" 2>&1) || status=$?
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

