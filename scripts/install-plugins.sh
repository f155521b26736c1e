#!/usr/bin/env bash
# Installs what a source build made for the current user: the VST3 and LV2 bundles where DAWs look
# for them, and vashorn-render into ~/.local/bin, where the README's commands call it by name.
#
#   scripts/install-plugins.sh               install (again) from build/
#   scripts/install-plugins.sh --uninstall   remove exactly what it installs
#
#   VASHORN_BUILD_DIR    the build folder (default build/)
#   VST3_PATH_OVERRIDE   the VST3 folder (default ~/.vst3)
#   LV2_PATH_OVERRIDE    the LV2 folder (default ~/.lv2)
#   VASHORN_BIN_DIR      the programs' folder (default ~/.local/bin)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build}
artefacts=$build_dir/VashOrn_artefacts/Release
vst3_dir=${VST3_PATH_OVERRIDE:-$HOME/.vst3}
lv2_dir=${LV2_PATH_OVERRIDE:-$HOME/.lv2}
bin_dir=${VASHORN_BIN_DIR:-$HOME/.local/bin}

installed=("$vst3_dir/VASH ORN.vst3" "$lv2_dir/VASH ORN.lv2" "$bin_dir/vashorn-render")

if [ "${1:-}" = --uninstall ]; then
    for path in "${installed[@]}"; do
        if [ -e "$path" ]; then
            rm -rf "$path"
            echo "removed: $path"
        fi
    done
    exit 0
fi

[ $# -eq 0 ] || { echo "usage: $0 [--uninstall]" >&2; exit 2; }

for built in "$artefacts/VST3/VASH ORN.vst3" "$artefacts/LV2/VASH ORN.lv2" "$build_dir/vashorn-render"; do
    [ -e "$built" ] || { echo "install-plugins.sh: $built is missing: build first (scripts/build.sh)" >&2; exit 1; }
done

mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir"
rm -rf "${installed[@]}"
cp -R "$artefacts/VST3/VASH ORN.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/VASH ORN.lv2" "$lv2_dir/"
cp "$build_dir/vashorn-render" "$bin_dir/vashorn-render"

for path in "${installed[@]}"; do
    echo "installed: $path"
done

# The guides call vashorn-render by name. Debian's .profile adds ~/.local/bin to the PATH at the
# next login once the folder exists, but not root's, nor another folder's.
if [ "$(command -v vashorn-render 2> /dev/null)" != "$bin_dir/vashorn-render" ]; then
    echo "note: $bin_dir is not on your PATH: call the renderer as $bin_dir/vashorn-render, or put the"
    echo "  folder on the PATH (add: PATH=\"$bin_dir:\$PATH\" to ~/.profile, and log in again) to call it by name"
fi
