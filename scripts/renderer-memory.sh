#!/usr/bin/env bash
# How much memory the renderer takes, and that it does not grow from file to file: the peak
# resident set size (GNU time's "Maximum resident set size") of
#
#   - one two-minute file alone, every setting learned (no option),
#   - FILES such files in one run, with --jobs 1 and --jobs 2 (each a different stretch of speech),
#   - a one-hour file alone, every setting learned and with --defaults,
#
# all stereo 48 kHz 24-bit real speech (scripts/make-long-speech.sh, from Debian's packages). A batch
# should stay within --jobs times the peak of one file alone, plus 50 MB.
#
# usage: scripts/renderer-memory.sh [FILES]     (default 24)
# needs: a built build/vashorn-render, sox, /usr/bin/time (Debian's time)
set -euo pipefail
cd "$(dirname "$0")/.."

files=${1:-24}
build_dir=${VASHORN_BUILD_DIR:-build}
renderer=${VASHORN_RENDERER:-$build_dir/vashorn-render}
work=$build_dir/renderer-memory
[ -x "$renderer" ] || { echo "no $renderer: run scripts/build.sh first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (Debian package time): run scripts/setup.sh" >&2; exit 1; }

mkdir -p "$work/in"
long=$work/speech-60min.wav
bash scripts/make-long-speech.sh 60 "$long"
out=$work/out
trap 'rm -rf "$out"' EXIT

# Two-minute files, each from its own stretch of the hour (they overlap when more than 30 are asked for).
for n in $(seq "$files"); do
    input=$work/in/speech-$(printf '%02d' "$n").wav
    [ -s "$input" ] || sox "$long" "$input" trim $((((n - 1) * 120) % 3480)) 120
done

# peak_mb ARGS...: the renderer's peak resident set size in MB over one run with these arguments.
peak_mb() {
    rm -rf "$out"
    /usr/bin/time -v -o "$work/time.txt" "$renderer" --quiet "$@" -o "$out/" > /dev/null
    awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/time.txt"
}

first=$work/in/speech-01.wav
one=$(peak_mb "$first")
batch1=$(peak_mb --jobs 1 "$work"/in/speech-*.wav)
batch2=$(peak_mb --jobs 2 "$work"/in/speech-*.wav)
hour=$(peak_mb "$long")
hour_defaults=$(peak_mb --defaults "$long")

verdict() { awk -v peak="$1" -v limit="$2" 'BEGIN { print (peak <= limit ? "within" : "OVER") }'; }

printf '\n| %-40s | %9s | %-26s |\n' run "peak RSS" "bound"
printf '|%s|%s|%s|\n' ------------------------------------------ ----------- ----------------------------
printf '| %-40s | %6s MB | %-26s |\n' "one 2-minute file, learning" "$one" ""
printf '| %-40s | %6s MB | %-26s |\n' "$files 2-minute files, learning, --jobs 1" "$batch1" \
    "$(verdict "$batch1" $((one + 50))) 1 x $one + 50 MB"
printf '| %-40s | %6s MB | %-26s |\n' "$files 2-minute files, learning, --jobs 2" "$batch2" \
    "$(verdict "$batch2" $((2 * one + 50))) 2 x $one + 50 MB"
printf '| %-40s | %6s MB | %-26s |\n' "one 60-minute file, learning" "$hour" ""
printf '| %-40s | %6s MB | %-26s |\n' "one 60-minute file, --defaults" "$hour_defaults" ""
