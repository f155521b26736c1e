#!/usr/bin/env bash
# Ardour 7 (headless, ardour7-lua) describes the LV2's patch parameters, which its generic plug-in
# window shows, by their units: it prints a value with the format it takes from the parameter's unit
# (units:unit, and that unit's units:render), so Threshold shows in dB, Frequency in Hz, Attack and
# Release in ms and Ratio as "8.0:1" (the bundle's own unit); Bypass is a toggle, Filter Mode a
# plain number (Ardour reads no named values for a parameter).
#
# usage: ardour-lv2-parameters.sh LV2_BUNDLE LV2_URI WORK_DIR
set -euo pipefail
# shellcheck source=tests/hosts/ardour-common.sh
source "$(dirname "$0")/ardour-common.sh"

[ $# -eq 3 ] || fail "usage: $0 LV2_BUNDLE LV2_URI WORK_DIR"
bundle=$1
export VASHORN_LV2_URI=$2
work=$3

require_command ardour7-lua ardour
[ -f "$bundle/manifest.ttl" ] || fail "no LV2 bundle at $bundle: build first"
units_spec=/usr/lib/lv2/units.lv2
[ -d "$units_spec" ] || fail "$units_spec is missing (Debian package lv2-dev): run scripts/setup.sh"

fresh_dir "$work"
use_scratch_home "$work"

# Our bundle alone, and the units vocabulary, where the standard units' formats are written.
mkdir -p "$work/specs"
ln -s "$units_spec" "$work/specs/units.lv2"
export LV2_PATH
LV2_PATH="$(dirname "$bundle"):$work/specs"

VASHORN_SESSION_DIR="$work/session" VASHORN_SESSION_NAME=parameters \
    run_lua lv2-parameters.lua "$work/parameters.log" "$work/session"
grep '^parameter ' "$work/parameters.log" || fail "Ardour describes no parameters of the LV2"

# expect LABEL DEFAULT SHOWN: Ardour shows the parameter LABEL's DEFAULT value as text ending in
# SHOWN (its own choice of decimals before the unit), or, with SHOWN "toggle", as a toggle.
expect ()
{
    local line format kind shown
    line=$(grep -m1 "^parameter $1|" "$work/parameters.log") || fail "Ardour does not describe $1"
    IFS='|' read -r _ format kind <<< "$line"
    if [ "$3" = toggle ]; then
        [ "$kind" = toggle ] || fail "Ardour does not show $1 as a toggle"
        return 0
    fi
    [ -n "$format" ] || fail "Ardour has no format for $1: it found no unit"
    # shellcheck disable=SC2059 # the format is Ardour's, the point of the check
    shown=$(printf "$format" "$2")
    echo "$1 at its default: \"$shown\""
    [[ $shown == *"$3" ]] || fail "Ardour shows $1's default as \"$shown\", not ending in \"$3\""
}

expect Threshold -38 " dB"
expect Frequency 12000 " Hz"
expect Attack 1 " ms"
expect Release 50 " ms"
expect Ratio 8 "8.0:1"
expect Bypass 0 toggle

echo "PASS: Ardour shows the LV2's parameters in their units"
