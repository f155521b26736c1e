#!/usr/bin/env bash
# The demo's path end to end: makes the synthesised example recording and de-esses it; the report
# must show that sibilance was reduced, and the plot must be there.
# usage: example_test.sh SOURCE_DIR RENDERER
set -euo pipefail
source_dir=$1
renderer=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$source_dir/scripts/make-example.sh" "$work/speech.wav"
"$renderer" --preset L "$work/speech.wav" -o "$work/out" --report "$work/report.json" --plot "$work/plot.png"

# Reads one number of the report (the renderer writes one "name": value pair per line).
figure() { sed -n "s/.*\"$1\": \(-\{0,1\}[0-9.]*\).*/\1/p" "$work/report.json"; }

# Long enough to mean something, clearly reduced, and the sibilance band quieter.
awk -v duration="$(figure durationSeconds)" -v peak="$(figure peakReductionDb)" \
    -v share="$(figure percentOfTimeAbove1Db)" -v energy="$(figure energyChange4To10kHzDb)" 'BEGIN {
  ok = duration > 10 && peak > 6 && share > 10 && energy < -2
  printf "example: %.1f s, peak reduction %.1f dB, %.1f %% above 1 dB, 4-10 kHz %.1f dB: %s\n",
         duration, peak, share, energy, ok ? "ok" : "FAILED"
  exit ok ? 0 : 1
}'
test -s "$work/plot.png"
test -s "$work/out/speech.wav"
