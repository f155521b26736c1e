#!/usr/bin/env bash
# Prints one value of the plug-in's identity as cmake/Identity.cmake, the one place that holds it,
# sets it: `bash scripts/identity.sh VASHORN_LV2_URI` prints the LV2 URI. Fails for a name that
# file does not set.
set -euo pipefail

name=${1:?usage: scripts/identity.sh VASHORN_NAME}
identity=$(dirname "$0")/../cmake/Identity.cmake
value=$(sed -n "s/^set ($name \"\\([^\"]*\\)\").*/\\1/p" "$identity")

if [ -z "$value" ]; then
    echo "identity.sh: $identity sets no $name" >&2
    exit 1
fi

echo "$value"
