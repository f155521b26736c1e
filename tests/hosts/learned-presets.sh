#!/usr/bin/env bash
# The presets vashorn-render writes for a learned setting, loaded the way hosts load presets:
#
#   - the .vstpreset's component state is byte for byte what the plug-in's own VST3 saves once the
#     same setting is loaded into it (in our VST3 host, the framework's VST3 hosting), and the VST3
#     loaded from the .vstpreset (the framework's preset-file reader, as a host's preset browser)
#     renders the example exactly as vashorn-render --state does with the saved state;
#   - lilv (in lv2bench, as jalv, Ardour and Carla list presets) and jalv itself (its console's
#     "presets" command, on a dummy JACK server) list the LV2 preset bundle's preset by the
#     recording's name, and the LV2 with it applied renders as vashorn-render --state;
#   - --install-presets puts both where the hosts look (~/.vst3/presets/<maker>/<product>, ~/.lv2),
#     and run again never replaces them: the second pair takes the name "speech (2)", and says so.
#
# usage: learned-presets.sh RENDER VST3HOST VST3_BUNDLE LV2BENCH LV2_BUNDLE LV2_URI WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 7 ] || fail "usage: $0 RENDER VST3HOST VST3_BUNDLE LV2BENCH LV2_BUNDLE LV2_URI WORK_DIR"
render=$1
host=$2
vst3_bundle=$3
lv2bench=$4
lv2_bundle=$5
uri=$6
work=$7

require_command sox sox
require_command jalv jalv
require_jack_tools
fresh_dir "$work"
use_scratch_home "$work"

jack_pid=""
stop_jack ()
{
    [ -z "$jack_pid" ] || kill -TERM "$jack_pid" 2> /dev/null || true
    wait 2> /dev/null || true
    remove_jack_semaphores
}
trap stop_jack EXIT

# The example in stereo (lv2bench takes two channels), learned from as a user would.
bash "$(dirname "$0")/../../scripts/make-example.sh" "$work/mono.wav" > /dev/null
sox "$work/mono.wav" -c 2 "$work/speech.wav"
"$render" --quiet --auto --save-state "$work/learned.state" --save-preset "$work/presets" \
    "$work/speech.wav" -o "$work/learned.wav" || fail "vashorn-render cannot learn and save the presets"
"$render" --quiet --state "$work/learned.state" "$work/speech.wav" -o "$work/reference.wav" \
    || fail "vashorn-render cannot render the saved state"

vstpreset=$work/presets/vst3/speech.vstpreset
lv2_preset_bundle="$work/presets/lv2/VASH ORN - speech.preset.lv2"
[ -f "$vstpreset" ] || fail "no $vstpreset"
[ -f "$lv2_preset_bundle/manifest.ttl" ] || fail "no LV2 preset bundle at $lv2_preset_bundle"
[ -f "$lv2_preset_bundle/speech.ttl" ] || fail "the LV2 preset bundle holds no speech.ttl: $(ls "$lv2_preset_bundle")"

echo "== the .vstpreset's component state against the plug-in's own"
python3 - "$vstpreset" "$work/preset-component.bin" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"VST3", "not a VST3 preset"
version, class_id, list_offset = struct.unpack_from("<i32sq", data, 4)
assert data[list_offset:list_offset + 4] == b"List", "no chunk list where the header says"
count, = struct.unpack_from("<i", data, list_offset + 4)
chunks = {}
for i in range(count):
    chunk_id, offset, size = struct.unpack_from("<4sqq", data, list_offset + 8 + 20 * i)
    chunks[chunk_id] = data[offset:offset + size]
print("version", version, "class", class_id.decode(), "chunks", sorted(c.decode() for c in chunks))
open(sys.argv[2], "wb").write(chunks[b"Comp"])
PYTHON
"$host" component-state "$vst3_bundle" "$work/learned.state" "$work/plugin-component.bin" \
    || fail "our VST3 host cannot load the saved state"
"$host" component-state "$vst3_bundle" "$vstpreset" "$work/reloaded-component.bin" \
    || fail "our VST3 host cannot load the .vstpreset"
cmp "$work/preset-component.bin" "$work/plugin-component.bin" \
    || fail "the .vstpreset's component state is not what the plug-in's VST3 saves for the setting"
cmp "$work/preset-component.bin" "$work/reloaded-component.bin" \
    || fail "the plug-in loaded from the .vstpreset saves another state"

echo "== the VST3 loaded from the .vstpreset"
"$host" render "$vst3_bundle" "$vstpreset" "$work/speech.wav" "$work/vst3.wav" \
    || fail "our VST3 host cannot render with the .vstpreset"
difference=$(peak_difference_db "$work/reference.wav" "$work/vst3.wav")
echo "peak difference VST3 with the .vstpreset - vashorn-render --state: $difference dBFS"
at_most "$difference" -120 || fail "the VST3 with the .vstpreset renders other than the saved state"

echo "== the LV2 preset through lilv"
export LV2_PATH
LV2_PATH="$(dirname "$lv2_bundle"):$work/presets/lv2"
"$lv2bench" -l "$uri" > "$work/presets.txt" || fail "lv2bench cannot list the presets"
cat "$work/presets.txt"
cut -f3 "$work/presets.txt" | grep -qx speech || fail "lilv does not list the preset \"speech\""
start_dummy_jack "$work"
# jalv's console reads commands from its input: "presets" prints each preset's URI and label.
(sleep 3; echo presets; sleep 2) | timeout -k 5 30 jalv -n "vashorn-presets-$$" "$uri" > "$work/jalv.txt" 2>&1 \
    || { cat "$work/jalv.txt"; fail "jalv cannot run the LV2"; }
grep -E '\((speech|H|L)\)$' "$work/jalv.txt"
grep -q ' (speech)$' "$work/jalv.txt" || { cat "$work/jalv.txt"; fail "jalv does not list the preset \"speech\""; }
timeout -k 5 60 "$lv2bench" -b 512 -n 1 -p speech -o "$work/lv2.wav" "$uri" "$work/speech.wav" \
    > "$work/lv2bench.log" 2>&1 || { cat "$work/lv2bench.log"; fail "lv2bench cannot apply the preset"; }
difference=$(peak_difference_db "$work/reference.wav" "$work/lv2.wav")
echo "peak difference LV2 with the preset - vashorn-render --state: $difference dBFS"
at_most "$difference" -120 || fail "the LV2 with the preset renders other than the saved state"

echo "== --install-presets, twice"
for run in first second; do
    "$render" --auto --install-presets "$work/speech.wav" -o "$work/installed-$run.wav" > "$work/install-$run.txt" \
        || { cat "$work/install-$run.txt"; fail "vashorn-render --install-presets failed"; }
    grep -E '^  (VST3 preset|LV2 preset|note)' "$work/install-$run.txt"
done
installed_vst3="$HOME/.vst3/presets/Vash Audio/VASH ORN"
installed_lv2=$HOME/.lv2
for name in "speech" "speech (2)"; do
    [ -f "$installed_vst3/$name.vstpreset" ] || fail "no VST3 preset \"$name\" in $installed_vst3"
    [ -d "$installed_lv2/VASH ORN - $name.preset.lv2" ] || fail "no LV2 preset bundle \"$name\" in $installed_lv2"
done
grep -q 'a preset named "speech" exists already: this one is saved as "speech (2)"' "$work/install-second.txt" \
    || fail "the second run does not say that it saved under another name"
cmp "$installed_vst3/speech.vstpreset" "$vstpreset" || fail "the second run changed the first preset"
LV2_PATH="$(dirname "$lv2_bundle"):$installed_lv2" "$lv2bench" -l "$uri" | cut -f3 | grep -qx 'speech (2)' \
    || fail "lilv does not list the installed preset \"speech (2)\""

echo "PASS: the VST3 and LV2 presets load as hosts load them and render as the saved state; installing never replaces one"
