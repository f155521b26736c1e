#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-ins and the renderer, installs the
# plug-ins for DAWs, then makes a spoken example recording full of sibilants, de-esses it with
# vashorn-render and shows what happened (summary here, report and plot in build/example/).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
bash scripts/install-plugins.sh

build_dir=${VASHORN_BUILD_DIR:-build}
example=$build_dir/example
rm -rf "$example"

echo
bash scripts/make-example.sh "$example/speech.wav"
echo
"$build_dir/vashorn-render" --preset L "$example/speech.wav" -o "$example/de-essed" \
    --report "$example/report.json" --plot "$example/plot.png"
