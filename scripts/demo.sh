#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-ins and the renderer (only those: the
# tests and benchmarks are built by scripts/test.sh and scripts/bench.sh), installs them for the
# current user (the plug-ins where DAWs look, vashorn-render into ~/.local/bin), then makes a
# spoken example recording full of sibilants and de-esses it the recommended way: vashorn-render
# learns every setting from the recording itself (the sibilants 6 dB down at the least cost to the
# voice). The set-up and the build go to a log file, with one line of progress here; the
# renderer's summary, what was installed and the next command to try are shown in full.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build}
bin_dir=${VASHORN_BIN_DIR:-$HOME/.local/bin}
mkdir -p "$build_dir"
log=$build_dir/demo.log
: > "$log"

# failed WHAT: says WHAT failed, shows the end of the log, and stops.
failed ()
{
    echo
    echo "demo: $1 failed; the end of $log:" >&2
    tail -n 25 "$log" >&2
    exit 1
}

# show_build_progress: turns the build's own progress lines ("[12/160] Building ...") into one
# line that updates in place, on a terminal; into a file or a pipe nothing is shown until the end.
show_build_progress ()
{
    local line
    if [ ! -t 1 ]; then
        cat > /dev/null
        return
    fi
    while IFS= read -r line; do
        if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] && [ "${BASH_REMATCH[2]}" -gt 2 ]; then
            printf '\rbuilding the plug-ins and the renderer: step %s of %s ' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
        fi
    done
}

echo "VASH ORN demo: the set-up's and the build's output go to $log"

printf 'setting up the packages the build needs ... '
bash scripts/setup.sh >> "$log" 2>&1 || failed "setting up"
echo "done"

printf 'building the plug-ins and the renderer ... '
VASHORN_TARGETS="VashOrn_VST3 VashOrn_LV2 VashOrn_Standalone vashorn-render" bash scripts/build.sh 2>&1 \
    | tee -a "$log" | show_build_progress || failed "the build"
if [ -t 1 ]; then
    printf '\rbuilding the plug-ins and the renderer: done%20s\n' ""
else
    echo "done"
fi

echo
echo "Installed for $(id -un) (remove them all with: bash scripts/install-plugins.sh --uninstall):"
installed=$(VASHORN_BUILD_DIR=$build_dir VASHORN_BIN_DIR=$bin_dir bash scripts/install-plugins.sh)
grep '^installed: ' <<< "$installed" | sed 's/^installed: /  /'
echo "  $build_dir/VashOrn_artefacts/Release/Standalone/VASH ORN (the stand-alone application, left in the build)"
grep -v '^installed: ' <<< "$installed" || true

# The next command, as it can be typed here (install-plugins.sh has said how to put it on the PATH).
renderer=vashorn-render
if [ "$(command -v vashorn-render 2> /dev/null)" != "$bin_dir/vashorn-render" ]; then
    renderer=$bin_dir/vashorn-render
fi

example=$build_dir/example
rm -rf "$example"

echo
bash scripts/make-example.sh "$example/speech.wav"
echo
"$bin_dir/vashorn-render" --auto --filter-mode auto \
    "$example/speech.wav" -o "$example/de-essed" --report "$example/report.json" \
    --plot "$example/plot.png" --save-state "$example/learned.state" --delta "$example/removed.wav"

echo
echo "Listen to $example/speech.wav and $example/de-essed/speech.wav (what was taken out:"
echo "$example/removed.wav). Next, de-ess a recording of your own:"
echo
echo "  $renderer your-recording.wav -o de-essed/"
