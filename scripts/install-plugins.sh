#!/usr/bin/env bash
# Copies the built VST3 and LV2 bundles to the per-user folders where DAWs look for them.
set -euo pipefail
cd "$(dirname "$0")/.."

artefacts=${VASHORN_BUILD_DIR:-build}/VashOrn_artefacts/Release
vst3_dir=${VST3_PATH_OVERRIDE:-$HOME/.vst3}
lv2_dir=${LV2_PATH_OVERRIDE:-$HOME/.lv2}

mkdir -p "$vst3_dir" "$lv2_dir"
rm -rf "$vst3_dir/VASH ORN.vst3" "$lv2_dir/VASH ORN.lv2"
cp -R "$artefacts/VST3/VASH ORN.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/VASH ORN.lv2" "$lv2_dir/"

echo "installed: $vst3_dir/VASH ORN.vst3"
echo "installed: $lv2_dir/VASH ORN.lv2"
