#!/usr/bin/env bash
# Makes the README's two pictures in docs/ with the project's own tools:
#   docs/editor.png        the editor as it opens in the Standalone, in a private X display
#                          (Xvfb), cut out of a screenshot to its 400 x 400 pixels
#   docs/example-plot.png  vashorn-render's plot of the spoken example, de-essed as the demo does
#                          it (learned threshold and crossover, "Highpass")
# Builds what it needs first (the Standalone, the renderer and the editor probe of the host tests).
#
# usage: scripts/make-docs-pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tests/hosts/common.sh
source tests/hosts/common.sh

build_dir=${VASHORN_BUILD_DIR:-build}
VASHORN_TARGETS="VashOrn_Standalone vashorn-render EditorProbe" bash scripts/build.sh > /dev/null

standalone="$build_dir/VashOrn_artefacts/Release/Standalone/VASH ORN"
probe=$build_dir/tests/EditorProbe
renderer=$build_dir/vashorn-render
work=$PWD/$build_dir/docs-pictures
mkdir -p docs

# The editor: the Standalone under its own Xvfb, the pointer off the window so that no readout
# shows, and time for the opening sweep (0.5 s) and the glow's swell (0.9 s) to finish.
fresh_dir "$work"
use_scratch_home "$work"
start_standalone_under_xvfb "$standalone" "$work" --live
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove 2 2
sleep 2
screenshot "$probe" "$work" screen.png
convert "$work/screen.png" -crop "400x400+$editor_x+$editor_y" +repage -strip docs/editor.png
stop_standalone_and_xvfb
trap - EXIT
echo "docs/editor.png: the editor at $editor_x,$editor_y of the screenshot"

# The example, de-essed the recommended way, and its plot.
bash scripts/make-example.sh "$work/speech.wav"
"$renderer" --auto --filter-mode auto --quiet \
    "$work/speech.wav" -o "$work/de-essed/" --plot docs/example-plot.png
echo "docs/example-plot.png: the renderer's plot of the example"
