#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-ins and the renderer (only those: the
# tests and benchmarks are built by scripts/test.sh and scripts/bench.sh), installs the plug-ins
# for DAWs, then makes a spoken example recording full of sibilants and de-esses it the recommended
# way: vashorn-render --auto learns every setting from the recording itself (the sibilants 6 dB
# down at the least cost to the voice) and prints them as settings to dial into the plug-in
# (summary here; report, plot, saved state and what was removed in build/example/).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
VASHORN_TARGETS="VashOrn_VST3 VashOrn_LV2 VashOrn_Standalone vashorn-render" bash scripts/build.sh
bash scripts/install-plugins.sh

build_dir=${VASHORN_BUILD_DIR:-build}
example=$build_dir/example
rm -rf "$example"

echo
bash scripts/make-example.sh "$example/speech.wav"
echo
"$build_dir/vashorn-render" --auto --filter-mode auto \
    "$example/speech.wav" -o "$example/de-essed" --report "$example/report.json" \
    --plot "$example/plot.png" --save-state "$example/learned.state" --delta "$example/removed.wav"
