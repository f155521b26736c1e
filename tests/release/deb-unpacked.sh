#!/usr/bin/env bash
# The .deb's files unpacked into a folder of their own and used from there, as installed:
#
#   - lilv (lv2ls, lv2info) finds the LV2 plug-in under usr/lib/lv2, with its four presets;
#   - our VST3 host loads the VST3 from usr/lib/vst3 and renders the example at preset L exactly as
#     the package's own vashorn-render --preset L does;
#   - the package's vashorn-render --version names the release's version.
#
# usage: deb-unpacked.sh DIST_DIR VST3HOST WORK_DIR
set -euo pipefail
# shellcheck source=tests/release/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 3 ] || fail "usage: $0 DIST_DIR VST3HOST WORK_DIR"
deb=$(package "$1" "$deb_file")
host=$2
work=$3

require_command lv2info lilv-utils
require_command sox sox
[ -x "$host" ] || fail "no VST3 host at $host: build first"
fresh_dir "$work"
use_scratch_home "$work"

root=$work/root
dpkg-deb -x "$deb" "$root"
render=$root/usr/bin/vashorn-render

echo "== vashorn-render --version"
"$render" --version | tee "$work/version.txt"
[ "$(cat "$work/version.txt")" = "vashorn-render $version" ] || fail "the package's renderer does not say version $version"

echo "== the LV2 through lilv, from usr/lib/lv2 alone"
export LV2_PATH=$root/usr/lib/lv2
[ "$(lv2ls)" = "$lv2_uri" ] || fail "lilv lists '$(lv2ls)' under usr/lib/lv2, not $lv2_uri"
lv2info "$lv2_uri" > "$work/lv2info.txt" || fail "lv2info cannot describe $lv2_uri"
grep -F "Bundle:" "$work/lv2info.txt"
grep -qF "file://$root/usr/lib/lv2/" "$work/lv2info.txt" || fail "lilv found the plug-in somewhere else"
presets=$(awk '/^\tPresets:/ { listing = 1; next } listing && /^\t\t? +[^ ]/ { print $1; next } { listing = 0 }' \
              "$work/lv2info.txt" | sort | tr '\n' ' ')
echo "presets: $presets"
[ "$presets" = "H HM L LM " ] || fail "lilv lists the presets '$presets', not the four H, HM, L, LM"

echo "== the VST3 from usr/lib/vst3 in our VST3 host, at preset L"
bash "$release_source_dir/scripts/make-example.sh" "$work/speech.wav" > /dev/null
"$render" --quiet --preset L --save-state "$work/L.state" "$work/speech.wav" -o "$work/render-L.wav" \
    || fail "the package's vashorn-render cannot render preset L"
"$host" render "$root/usr/lib/vst3/$product.vst3" "$work/L.state" "$work/speech.wav" "$work/host-L.wav" \
    || fail "our VST3 host cannot render with the package's VST3"
difference=$(peak_difference_db "$work/render-L.wav" "$work/host-L.wav")
echo "preset L: peak difference VST3 in the host - vashorn-render: $difference dBFS"
at_most "$difference" -120 || fail "the VST3's render differs from vashorn-render's by more than 1e-6"

echo "PASS: the unpacked package's LV2, VST3 and renderer work from where it installs them"
