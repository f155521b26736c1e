#!/usr/bin/env bash
# The demo's path end to end: makes the synthesised example recording and de-esses it with every
# setting learned from it (--auto), as the demo does. The verdict and the learned settings must be
# printed, the report must say the target was reached, and the render must reach the target (6 dB off the sibilants, within the check's 0.5 dB)
# while the voice stays within its budget (0.5 dB, with the check's 0.05 dB), at most a tenth of
# its frames lose more than 1 dB, and its body stays as it was; the plot, the saved state and the
# delta must be there.
# usage: example_test.sh SOURCE_DIR RENDERER
set -euo pipefail
source_dir=$1
renderer=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$source_dir/scripts/make-example.sh" "$work/speech.wav"
"$renderer" --auto --filter-mode auto "$work/speech.wav" -o "$work/out" \
    --report "$work/report.json" --plot "$work/plot.png" --save-state "$work/learned.state" \
    --delta "$work/removed.wav" | tee "$work/summary.txt"

# Reads one number of the report (the renderer writes one "name": value pair per line).
figure() { sed -n "s/.*\"$1\": \(-\{0,1\}[0-9][0-9.]*\).*/\1/p" "$work/report.json" | head -n 1; }

grep -q "learned           Threshold .* dB, Frequency .* Hz, Attack .* ms, Release .* ms" "$work/summary.txt"
grep -q "^  the s sounds [0-9.]* dB softer; the rest of the voice unchanged (at most [0-9.]* dB)$" "$work/summary.txt"
grep -q '"targetReached": true' "$work/report.json"

awk -v duration="$(figure durationSeconds)" -v sibilants="$(figure sibilantMedianReductionDb)" \
    -v voice="$(figure speechP90ReductionDb)" -v touched="$(figure speechPercentAbove1Db)" \
    -v body="$(figure energyChange0To3kHzDb)" 'BEGIN {
  ok = duration > 10 && sibilants >= 5.5 && voice <= 0.55 && touched <= 10 && body >= -0.05 && body <= 0.05
  printf "example: %.1f s, sibilants %.1f dB less, voice (90th percentile) %.2f dB, voiced > 1 dB %.1f %%, 0-3 kHz %.3f dB: %s\n",
         duration, sibilants, voice, touched, body, ok ? "ok" : "FAILED"
  exit ok ? 0 : 1
}'
test -s "$work/plot.png"
test -s "$work/out/speech.wav"
test -s "$work/learned.state"
test -s "$work/removed.wav"
