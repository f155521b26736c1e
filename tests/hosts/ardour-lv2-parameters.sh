#!/usr/bin/env bash
# Ardour 7 (headless, ardour7-lua) and the LV2's parameters as its generic plug-in window shows
# them: the window is built from Ardour's controls for the plug-in, and shows each control's
# get_value (), which the Lua script reads through the same objects.
#
# 1. Each parameter has one control, and Ardour prints its value in its unit: the format comes
#    from the unit (units:unit, and that unit's units:render), so Threshold shows in dB, Frequency
#    in Hz, Attack and Release in ms and Ratio as "8.0:1" (the bundle's own unit); Bypass is a
#    toggle and Filter Mode a list of its named values.
# 2. The values shown are the plug-in's: its defaults on a fresh instance; after Ardour loads the
#    preset "L", the preset's; after Attack, Release and Ratio are set through the controls, those;
#    and after the session is saved, closed and opened again, what was saved, which is what the
#    plug-in's own saved state holds too.
#
# usage: ardour-lv2-parameters.sh LV2_BUNDLE LV2_URI EDITOR_PROBE WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/ardour-common.sh
source "$(dirname "$0")/ardour-common.sh"

[ $# -eq 4 ] || fail "usage: $0 LV2_BUNDLE LV2_URI EDITOR_PROBE WORK_DIR"
bundle=$1
export VASHORN_LV2_URI=$2
probe=$3
work=$4

require_command ardour7-lua ardour
[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle: build first"
[ -x "$probe" ] || fail "no EditorProbe at $probe: build first"
units_spec=/usr/lib/lv2/units.lv2
[ -d "$units_spec" ] || fail "$units_spec is missing (Debian package lv2-dev): run scripts/setup.sh"

fresh_dir "$work"
use_scratch_home "$work"

# Our bundle alone, and the units vocabulary, where the standard units' formats are written.
mkdir -p "$work/specs"
ln -s "$units_spec" "$work/specs/units.lv2"
export LV2_PATH
LV2_PATH="$(dirname "$bundle"):$work/specs"
export VASHORN_SESSION_DIR="$work/session" VASHORN_SESSION_NAME=parameters

VASHORN_STAGE=create run_lua lv2-parameters.lua "$work/create.log" "$work/session"
VASHORN_STAGE=reopen run_lua lv2-parameters.lua "$work/reopen.log"
grep -h '^parameter \|^value ' "$work/create.log" "$work/reopen.log" > "$work/shown.txt" \
    || fail "Ardour shows no controls for the LV2"
cat "$work/shown.txt"

# The parameters by label: ID, default, and the kind and unit Ardour shows them with (SHOWN: what
# the default printed in Ardour's format ends with, its own choice of decimals before the unit).
declare -A ids=([Threshold]=threshold [Frequency]=frequency [Attack]=attack [Release]=release
                [Ratio]=ratio [Bypass]=bypass ["Filter Mode"]=filterMode)
declare -A defaults=([Threshold]=-38 [Frequency]=12000 [Attack]=1 [Release]=50 [Ratio]=8 [Bypass]=0
                     ["Filter Mode"]=0)
declare -A shown_as=([Threshold]=" dB" [Frequency]=" Hz" [Attack]=" ms" [Release]=" ms" [Ratio]="8.0:1"
                     [Bypass]=toggle ["Filter Mode"]=enumeration)

# record WHAT: notes a difference in WORK_DIR/differences.txt; the test fails at the end, naming
# them all.
rm -f "$work/differences.txt"
record ()
{
    echo "$*" >> "$work/differences.txt"
}

for label in "${!ids[@]}"; do
    count=$(grep -c "^parameter $label|" "$work/shown.txt" || true)
    if [ "$count" -ne 1 ]; then
        record "Ardour has $count controls for $label, not one"
        continue
    fi
    IFS='|' read -r _ format kind _ < <(grep "^parameter $label|" "$work/shown.txt")
    case ${shown_as[$label]} in
        toggle | enumeration)
            [ "$kind" = "${shown_as[$label]}" ] || record "Ardour shows $label as $kind, not as ${shown_as[$label]}"
            ;;
        *)
            # shellcheck disable=SC2059 # the format is Ardour's, the point of the check
            text=$(printf "${format:-%s}" "${defaults[$label]}")
            echo "$label at its default: \"$text\""
            [[ $text == *"${shown_as[$label]}" ]] \
                || record "Ardour shows $label's default as \"$text\", not ending in \"${shown_as[$label]}\""
            ;;
    esac
done

# near VALUE EXPECTED: whether VALUE is EXPECTED within a thousandth of its size (and 1e-3).
near ()
{
    awk -v v="$1" -v e="$2" 'BEGIN { d = v - e; if (d < 0) d = -d; t = (e < 0 ? -e : e) / 1000; if (t < 1e-3) t = 1e-3
                                     exit (v != "" && d <= t) ? 0 : 1 }'
}

# expect_values STAGE LABEL=VALUE...: Ardour shows each parameter at STAGE with VALUE, and every
# other at its default.
expect_values ()
{
    local stage=$1 label value
    shift
    declare -A expected
    for label in "${!defaults[@]}"; do
        expected[$label]=${defaults[$label]}
    done
    for pair in "$@"; do
        expected[${pair%%=*}]=${pair#*=}
    done
    for label in "${!expected[@]}"; do
        value=$(sed -n "s/^value $stage|$label|//p" "$work/shown.txt")
        near "$value" "${expected[$label]}" \
            || record "$stage: Ardour shows $label as ${value:-nothing}, not ${expected[$label]}"
    done
}

expect_values fresh
# Preset L: 5500 Hz, -40 dB, every other parameter at its default.
expect_values preset-L Frequency=5500 Threshold=-40
expect_values edited Frequency=5500 Threshold=-40 Attack=15.5 Release=207 Ratio=7.3
expect_values reopened Frequency=5500 Threshold=-40 Attack=15.5 Release=207 Ratio=7.3

# What Ardour shows after the reopening is what the plug-in holds: its own saved state.
"$probe" ardour-state "$work/session/parameters.ardour" LV2 > "$work/saved-state.txt" \
    || fail "cannot read the LV2's saved state in $work/session"
for label in "${!ids[@]}"; do
    saved=$(sed -n "s/^${ids[$label]} //p" "$work/saved-state.txt")
    value=$(sed -n "s/^value reopened|$label|//p" "$work/shown.txt")
    near "$value" "$saved" \
        || record "reopened: Ardour shows $label as ${value:-nothing}, the plug-in's saved state holds $saved"
done

if [ -s "$work/differences.txt" ]; then
    sed 's/^/FAIL: /' "$work/differences.txt" >&2
    fail "$(wc -l < "$work/differences.txt") difference(s) between what Ardour shows for the LV2's parameters and" \
        "the plug-in's units and values"
fi
echo "PASS: Ardour shows the LV2's parameters in their units, at the plug-in's values: fresh, after a preset," \
    "after an edit and after the session is reopened"
