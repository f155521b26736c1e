#!/usr/bin/env bash
# End-to-end test of the LV2 presets in our own lilv host: lv2bench lists the built bundle's
# presets, and each of the editor's four, applied to a new instance through lilv's state API as a
# host's preset menu does, must process the test signal exactly as VASHORNAudioProcessor does at
# that preset's frequency and threshold with every other parameter at its default (HostReference).
#
# usage: lv2bench-presets.sh LV2BENCH LV2_BUNDLE LV2_URI HOST_REFERENCE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/common.sh
source "$(dirname "$0")/common.sh"

start_lv2bench_test "$@"

# The editor's presets: name, frequency in Hz, threshold in dB.
presets=("LM 6700 -44" "L 5500 -40" "H 12000 -42" "HM 7500 -43")

echo "== presets listed by lilv"
"$lv2bench" -l "$uri" > "$work/presets.txt" || fail "lv2bench cannot list the presets"
cat "$work/presets.txt"
listed=$(cut -f3 "$work/presets.txt" | sort | tr '\n' ' ')
wanted=$(for preset in "${presets[@]}"; do echo "${preset%% *}"; done | sort | tr '\n' ' ')
[ "$listed" = "$wanted" ] || fail "the presets listed are '$listed', not '$wanted'"

"$host_reference" generate "$work/input.wav" > /dev/null || fail "cannot write the test signal"

for preset in "${presets[@]}"; do
    read -r name frequency threshold <<< "$preset"
    echo "== preset $name: $frequency Hz, $threshold dB"
    run_lv2bench "$work/lv2bench-$name.log" "apply preset $name or run the plug-in" \
        -b 256 -n 1 -p "$name" -o "$work/$name.wav" "$uri" "$work/input.wav"
    grep '^preset=' "$work/lv2bench-$name.log"

    # The state restore hands the processor the state block the preset holds; the output should
    # match to the last bit, 1e-6 (-120 dBFS) leaves room for a rounding in the wrapper. The
    # settings must matter: the render differs from the processor's at its defaults.
    "$host_reference" check --input "$work/input.wav" --render "$work/$name.wav" \
        --set "frequency=$frequency" --set "threshold=$threshold" --settings-must-matter --tolerance 1e-6 \
        || fail "preset $name does not process as the processor at $frequency Hz, $threshold dB"
done

echo "PASS: the four presets are listed, and each processes as the processor at its settings"
