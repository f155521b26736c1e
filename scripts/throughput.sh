#!/usr/bin/env bash
# How fast files are de-essed: seconds of stereo 48 kHz audio processed per second of wall time,
# for a 10-minute file, by vashorn-render and by the built LV2 in lv2bench, both in blocks of 256
# frames and at the plug-in's default settings. Run it on a quiet machine (see `uptime`): other
# work on the cores shows up directly in the figures.
#
# usage: scripts/throughput.sh [REPEATS]     (default 5; medians are reported)
# Needs a build (scripts/build.sh) and the example tools (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

repeats=${1:-5}
build_dir=${VASHORN_BUILD_DIR:-build}
renderer=$build_dir/vashorn-render
lv2bench=$build_dir/tools/lv2bench/lv2bench
lv2_uri=$(bash scripts/identity.sh VASHORN_LV2_URI)
work=$build_dir/throughput
block=256

mkdir -p "$work"
trap 'rm -rf "$work/out"' EXIT

# Ten minutes of stereo speech: the spoken example, looped, and its left and right channels offset
# by half a second so they differ, as in a real stereo recording. 24-bit like the example.
input=$work/speech-10min.wav
if [ ! -s "$input" ]; then
  bash scripts/make-example.sh "$work/speech.wav" > /dev/null
  sox "$work/speech.wav" "$work/speech-late.wav" delay 0.5
  sox -M "$work/speech.wav" "$work/speech-late.wav" "$work/speech-stereo.wav" trim 0 25
  sox "$work/speech-stereo.wav" -b 24 "$input" repeat 24 trim 0 600
  rm -f "$work/speech.wav" "$work/speech-late.wav" "$work/speech-stereo.wav"
fi
seconds=$(soxi -D "$input")
echo "input: $input ($seconds s, $(soxi -r "$input") Hz, $(soxi -c "$input") ch, $(soxi -b "$input")-bit)"
echo "load before: $(uptime | sed 's/.*load average/load average/')"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

# The renderer, as a user runs it: reading, processing, analysing and writing the file. Its report
# also gives the time spent inside processBlock alone.
wall_times=() process_times=()
for _ in $(seq "$repeats"); do
  rm -rf "$work/out"
  start=$(date +%s.%N)
  "$renderer" --quiet --block-size $block "$input" -o "$work/out" --report "$work/report.json"
  end=$(date +%s.%N)
  wall_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  process_times+=("$(sed -n 's/.*"processingSeconds": \([0-9.]*\).*/\1/p' "$work/report.json")")
done
render_wall=$(printf '%s\n' "${wall_times[@]}" | median)
render_process=$(printf '%s\n' "${process_times[@]}" | median)

# The LV2 in our small host: lv2bench times only the plug-in's run() calls, file input excluded.
lv2_line=$(LV2_PATH="$(realpath "$build_dir/VashOrn_artefacts/Release/LV2")" "$lv2bench" -b $block -n "$repeats" "$lv2_uri" "$input" \
  | grep '^process_s')
lv2_process=$(echo "$lv2_line" | sed -n 's/.*median=\([0-9.]*\).*/\1/p')

echo "load after: $(uptime | sed 's/.*load average/load average/')"
echo
printf '%-52s %8s %12s\n' "block size $block, $repeats runs, medians" "seconds" "x real time"
printf '%-52s %8.3f %12.0f\n' "vashorn-render, whole command (read, process, write)" "$render_wall" \
  "$(ratio "$seconds" "$render_wall")"
printf '%-52s %8.3f %12.0f\n' "vashorn-render, processBlock only" "$render_process" \
  "$(ratio "$seconds" "$render_process")"
printf '%-52s %8.3f %12.0f\n' "LV2 in lv2bench, run() only" "$lv2_process" "$(ratio "$seconds" "$lv2_process")"
