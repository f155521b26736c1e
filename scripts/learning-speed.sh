#!/usr/bin/env bash
# What learning costs: the wall time of de-essing a long stereo 48 kHz file with every setting
# learned (--auto) and with the partial forms (--threshold auto --frequency auto), each against a
# plain render at fixed settings timed in the same run, alternating, so that the ratios compare
# even on a shared machine. Writing, reading and the summary's analysis are in every figure, as a
# user meets them.
#
# usage: scripts/learning-speed.sh [MINUTES] [REPEATS]     (default 60 minutes, 1 repeat)
# Needs a build (scripts/build.sh) and the example tools (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-60}
repeats=${2:-1}
build_dir=${VASHORN_BUILD_DIR:-build}
renderer=$build_dir/vashorn-render
work=$build_dir/learning-speed
[ -x "$renderer" ] || { echo "no $renderer: run scripts/build.sh first" >&2; exit 1; }

mkdir -p "$work"
trap 'rm -rf "$work/out"' EXIT

# Stereo speech: the spoken example, looped, its right channel a millisecond late, as a spaced pair
# of microphones hears one voice. 24-bit like the example.
input=$work/speech-${minutes}min.wav
if [ ! -s "$input" ]; then
  bash scripts/make-example.sh "$work/speech.wav" > /dev/null
  sox "$work/speech.wav" "$work/speech-late.wav" delay 0.001
  sox -M "$work/speech.wav" "$work/speech-late.wav" "$work/speech-stereo.wav" trim 0 25
  sox "$work/speech-stereo.wav" -b 24 "$input" repeat $((minutes * 60 / 25 + 1)) trim 0 $((minutes * 60))
  rm -f "$work/speech.wav" "$work/speech-late.wav" "$work/speech-stereo.wav"
fi
echo "input: $input ($(soxi -D "$input") s, $(soxi -r "$input") Hz, $(soxi -c "$input") ch, $(soxi -b "$input")-bit)"
echo "load before: $(uptime | sed 's/.*load average/load average/')"

seconds_of() {
  rm -rf "$work/out"
  local start end
  start=$(date +%s.%N)
  "$renderer" --quiet "$@" "$input" -o "$work/out/"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

printf '%-8s %10s %10s %10s %16s %16s\n' repeat plain auto partial "auto / plain" "partial / plain"
for repeat in $(seq "$repeats"); do
  plain=$(seconds_of --threshold -40 --frequency 6000)
  auto=$(seconds_of --auto --filter-mode auto)
  partial=$(seconds_of --threshold auto --frequency auto)
  printf '%-8s %9ss %9ss %9ss %16s %16s\n' "$repeat" "$plain" "$auto" "$partial" \
    "$(awk -v a="$auto" -v b="$plain" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$partial" -v b="$plain" 'BEGIN { printf "%.2f", a / b }')"
done
echo "load after: $(uptime | sed 's/.*load average/load average/')"
