#!/usr/bin/env bash
# How fast the renderer is beside the cost of reading and writing the file and beside ffmpeg's
# de-esser: one 30-minute stereo 48 kHz 24-bit recording of real speech (scripts/make-long-speech.sh,
# from Debian's packages), on one core, in the same run, a few runs of each command taken in turn
# (so that a machine's drift reaches them all alike):
#
#   - sox copying it (what reading and writing the file costs),
#   - ffmpeg's deesser at its defaults, writing 24-bit WAV,
#   - vashorn-render --defaults, --preset L, and with no option (every setting learned),
#
# each with its summary's analysis, as a user meets them. Prints the median, the fastest and the
# slowest run's wall time of each, and the medians' ratio to ffmpeg's.
#
# With VASHORN_BASELINE_RENDERER set to another build's vashorn-render (an older commit's, say), its
# three commands are timed too, in the same rounds, each right after this build's.
#
# usage: scripts/renderer-speed.sh [RUNS [CORE]]     (default 3 runs, on the last core)
# needs: a built build/vashorn-render, sox, ffmpeg (scripts/setup.sh --measurement), taskset
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
core=${2:-$(($(nproc) - 1))}
build_dir=${VASHORN_BUILD_DIR:-build}
renderer=${VASHORN_RENDERER:-$build_dir/vashorn-render}
work=$build_dir/renderer-speed
baseline=${VASHORN_BASELINE_RENDERER:-}
[ -x "$renderer" ] || { echo "no $renderer: run scripts/build.sh first" >&2; exit 1; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "no $baseline" >&2; exit 1; }

for tool in sox ffmpeg taskset /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "no $tool: run scripts/setup.sh --measurement" >&2; exit 1; }
done

mkdir -p "$work"
input=$work/speech-30min.wav
bash scripts/make-long-speech.sh 30 "$input"
out=$work/out
trap 'rm -rf "$out"' EXIT

names=(sox-copy ffmpeg-deesser defaults preset-L learning)
labels=("sox, copying it" "ffmpeg -af deesser" "vashorn-render --defaults" "vashorn-render --preset L"
        "vashorn-render (learning)")
order=(0 1 2 3 4)

if [ -n "$baseline" ]; then
    names+=(baseline-defaults baseline-preset-L baseline-learning)
    labels+=("baseline --defaults" "baseline --preset L" "baseline (learning)")
    order=(0 1 2 5 3 6 4 7)
fi

# run INDEX: one timed run of that command, its wall seconds appended to its file.
run() {
    rm -rf "$out"
    mkdir -p "$out"
    local command
    case $1 in
        0) command=(sox "$input" "$out/copy.wav") ;;
        1) command=(ffmpeg -nostdin -loglevel error -y -i "$input" -af deesser -c:a pcm_s24le "$out/ffmpeg.wav") ;;
        2) command=("$renderer" --quiet --defaults "$input" -o "$out/") ;;
        3) command=("$renderer" --quiet --preset L "$input" -o "$out/") ;;
        4) command=("$renderer" --quiet "$input" -o "$out/") ;;
        5) command=("$baseline" --quiet --defaults "$input" -o "$out/") ;;
        6) command=("$baseline" --quiet --preset L "$input" -o "$out/") ;;
        7) command=("$baseline" --quiet "$input" -o "$out/") ;;
    esac
    /usr/bin/time -f %e -o "$work/last" taskset -c "$core" "${command[@]}" > /dev/null
    cat "$work/last" >> "$work/times-${names[$1]}"
}

rm -f "$work"/times-*
echo "input: $input ($(soxi -D "$input") s, $(soxi -r "$input") Hz, $(soxi -c "$input") ch, $(soxi -b "$input")-bit)"
echo "core $core, $runs runs each, load before: $(uptime | sed 's/.*load average/load average/')"

for round in $(seq "$runs"); do
    for index in "${order[@]}"; do
        run "$index"
    done
    echo "round $round of $runs done" >&2
done

# stats FILE: median, fastest and slowest of the seconds in FILE.
stats() { sort -n "$1" | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f %.2f %.2f\n", m, v[1], v[NR] }'; }

read -r ffmpeg_median _ < <(stats "$work/times-ffmpeg-deesser")
printf '\n| %-28s | %8s | %8s | %8s | %12s |\n' command median fastest slowest "vs ffmpeg"
printf '|%s|%s|%s|%s|%s|\n' ------------------------------ ---------- ---------- ---------- --------------
for index in "${!names[@]}"; do
    read -r median fastest slowest < <(stats "$work/times-${names[$index]}")
    printf '| %-28s | %7ss | %7ss | %7ss | %12s |\n' "${labels[$index]}" "$median" "$fastest" "$slowest" \
        "$(awk -v a="$median" -v b="$ffmpeg_median" 'BEGIN { printf "%.2f", a / b }')"
done
echo "load after: $(uptime | sed 's/.*load average/load average/')"
