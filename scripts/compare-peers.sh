#!/usr/bin/env bash
# Our LV2 beside Calf Deesser (split mode) in our own LV2 host, lv2bench: the same generated
# stereo speech at 48 kHz, blocks of 256 frames, processing time only; then the same under
# callgrind on a shorter file for instruction counts inside run(), which do not drift with
# machine load. Prints both costs per channel-sample and their ratios.
#
# Usage: scripts/compare-peers.sh [minutes of audio for the timing, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
build_dir=${VASHORN_BUILD_DIR:-build}
work=${VASHORN_PEER_DIR:-$build_dir/peer-comparison}
block=256

bash scripts/setup.sh >/dev/null
bash scripts/build.sh >/dev/null

lv2bench=$build_dir/tools/lv2bench/lv2bench
export LV2_PATH="$PWD/$build_dir/VashOrn_artefacts/Release/LV2:/usr/lib/lv2"
ours=$(bash scripts/identity.sh VASHORN_LV2_URI)
calf=http://calf.sourceforge.net/plugins/Deesser
# Comparable settings: ours at its defaults (threshold -38 dB, ratio 8:1, crossover 12 kHz,
# mean-square detection); Calf in split mode (only the band above the split frequency is reduced)
# with the same threshold (as a linear level), ratio, split frequency and RMS detection.
calf_settings=(-c mode 1 -c detection 0 -c threshold 0.012589 -c ratio 8 -c f1_freq 12000)

mkdir -p "$work"

# Sibilant-heavy synthetic speech, the two channels from two voices, repeated to length.
speech=$work/speech-30s.wav
if [ ! -f "$speech" ]; then
    text="Sixty-six sizzling sausages sat sideways. She sells seashells by the seashore, so surely
          she sees such seashells sparkle. Cecily's special sauce stays spicy. Swiftly, sister Sasha
          suggests sixteen sensible suggestions."
    espeak-ng -v en-us -s 150 -w "$work/left.wav" "$text"
    espeak-ng -v en-gb -s 140 -p 60 -w "$work/right.wav" "$text"
    sox -M "$work/left.wav" "$work/right.wav" -r 48000 -b 32 -e floating-point "$work/pair.wav" \
        rate -v 48000 remix 1 2 norm -1
    sox "$work/pair.wav" "$speech" repeat 10 trim 0 30
fi

long=$work/speech-${minutes}min.wav
short=$work/speech-20s.wav
[ -f "$long" ] || sox "$speech" "$long" repeat $((minutes * 2)) trim 0 $((minutes * 60))
[ -f "$short" ] || sox "$speech" "$short" trim 0 20

# Time inside run() only, the fastest of seven passes over the file: other processes on the
# machine can only ever add to a pass's time, so the fastest is the least disturbed.
ns_per_sample() { # plugin uri, file, extra args
    local uri=$1 file=$2
    shift 2
    "$lv2bench" -b "$block" -n 7 "$@" "$uri" "$file" | sed -n 's/^run_s:.*(min)=\([0-9.]*\).*/\1/p'
}

instructions_per_sample() { # plugin uri, file, extra args
    local uri=$1 file=$2
    shift 2
    local out=$work/callgrind.out
    valgrind --tool=callgrind --toggle-collect='run_plugin*' --callgrind-out-file="$out" \
        "$lv2bench" -b "$block" -n 1 "$@" "$uri" "$file" >/dev/null 2>&1
    local total
    total=$(sed -n 's/^summary: *//p' "$out")
    local frames
    frames=$(soxi -s "$file")
    awk -v total="$total" -v frames="$frames" 'BEGIN { printf "%.1f", total / (frames * 2) }'
}

echo "timing: $minutes min of stereo 48 kHz speech, blocks of $block (lv2bench, inside run(), fastest of 7 passes)"
ours_ns=$(ns_per_sample "$ours" "$long")
calf_ns=$(ns_per_sample "$calf" "$long" "${calf_settings[@]}")

echo "instructions: 20 s of the same speech, inside run() only (callgrind)"
ours_ir=$(instructions_per_sample "$ours" "$short")
calf_ir=$(instructions_per_sample "$calf" "$short" "${calf_settings[@]}")

printf '\n%-28s %14s %22s\n' "per channel-sample" "time (ns)" "instructions"
printf '%-28s %14s %22s\n' "VASH ORN (defaults)" "$ours_ns" "$ours_ir"
printf '%-28s %14s %22s\n' "Calf Deesser (split, same)" "$calf_ns" "$calf_ir"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf '%-28s %14s %22s\n' "ours / Calf" "$(ratio "$ours_ns" "$calf_ns")" "$(ratio "$ours_ir" "$calf_ir")"
