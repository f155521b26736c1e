#!/usr/bin/env bash
# Checks that a plug-in binary exports exactly its format's entry points: the dynamic symbols it
# defines, as a host's dynamic loader sees them, are the names given and no others.
#
# usage: exports.sh BINARY SYMBOL...
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 BINARY SYMBOL..." >&2; exit 2; }
binary=$1
shift

[ -f "$binary" ] || { echo "FAIL: no binary at $binary: build first" >&2; exit 1; }

mapfile -t exported < <(nm --dynamic --defined-only --extern-only --format=just-symbols "$binary" | sort -u)
mapfile -t expected < <(printf '%s\n' "$@" | sort -u)

echo "${#exported[@]} symbols exported by $binary (the first 20):"
printf '  %s\n' "${exported[@]:0:20}"

if [ "${exported[*]}" != "${expected[*]}" ]; then
    echo "FAIL: expected exactly: ${expected[*]}" >&2
    exit 1
fi
echo "PASS: only the entry points are exported"
