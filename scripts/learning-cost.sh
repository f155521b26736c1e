#!/usr/bin/env bash
# What learning costs on each real recording that scripts/measure-real-speech.sh made: the wall time
# of vashorn-render --auto (every setting learned, the check render and its corrections, the ride
# where one is taken, as a user gets it) against a plain render of the same file at fixed settings,
# timed in the same run, alternating, each the fastest of REPEATS tries so that a busy moment of the
# machine does not count. One table row per recording.
#
# usage: scripts/learning-cost.sh [WORK_FOLDER [REPEATS [NAMES]]]
#          WORK_FOLDER  where measure-real-speech.sh made the recordings (default build/real-speech)
#          REPEATS      tries per figure (default 3)
#          NAMES        a shell pattern of recording names (default *)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build}
renderer=$build_dir/vashorn-render
work=${1:-$build_dir/real-speech}
repeats=${2:-3}
names=${3:-*}
[ -x "$renderer" ] || { echo "no $renderer: run scripts/build.sh first" >&2; exit 1; }
compgen -G "$work/recordings/$names.wav" > /dev/null \
    || { echo "no recordings in $work/recordings: run scripts/measure-real-speech.sh first" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# seconds ARGS...: the wall time of one render of the recording into the scratch folder.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$renderer" --quiet --jobs 1 "$@" -o "$out/"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

fastest() { printf '%s\n' "$@" | sort -g | head -n 1; }

echo "load before: $(uptime | sed 's/.*load average/load average/')"
echo
echo "| recording | length | plain render | --auto | --auto / plain | corrections | ride |"
echo "|---|---|---|---|---|---|---|"

for recording in "$work"/recordings/$names.wav; do
    name=$(basename "$recording" .wav)
    plain=() auto=()

    for _ in $(seq "$repeats"); do
        plain+=("$(seconds --threshold -40 --frequency 6000 "$recording")")
        auto+=("$(seconds --auto "$recording" --report "$out/report.json")")
    done

    best_plain=$(fastest "${plain[@]}")
    best_auto=$(fastest "${auto[@]}")
    corrections=$(sed -n 's/.*"corrections": \([0-9]*\).*/\1/p' "$out/report.json" | head -n 1)
    ride=$(sed -n 's/.*"ride": "\([a-z]*\)".*/\1/p' "$out/report.json" | head -n 1)
    printf '| %s | %.0f s | %.2f s | %.2f s | %.2f | %s | %s |\n' "$name" "$(soxi -D "$recording")" \
        "$best_plain" "$best_auto" "$(awk -v a="$best_auto" -v b="$best_plain" 'BEGIN { print a / b }')" \
        "${corrections:-0}" "${ride:-none}"
done

echo
echo "load after: $(uptime | sed 's/.*load average/load average/')"
