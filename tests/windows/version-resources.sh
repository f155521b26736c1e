#!/usr/bin/env bash
# Checks that each Windows binary given carries a version resource naming the release: what
# Explorer's Properties and the list of installed programs show. The resource's strings are
# UTF-16; each of ProductName, ProductVersion and FileVersion must be followed by its value.
#
# usage: version-resources.sh VERSION PRODUCT BINARY...
set -euo pipefail

[ $# -ge 3 ] || { echo "usage: $0 VERSION PRODUCT BINARY..." >&2; exit 2; }
version=$1
product=$2
shift 2

status=0
for binary in "$@"; do
    # strings -el: the 16-bit little-endian strings, one a line; a version resource lists each
    # key and then its value.
    mapfile -t strings < <(strings -el "$binary")
    declare -A found=()
    for i in "${!strings[@]}"; do
        case ${strings[$i]} in
            ProductName | ProductVersion | FileVersion) found[${strings[$i]}]=${strings[$((i + 1))]:-} ;;
        esac
    done

    echo "$(basename "$binary"): ProductName '${found[ProductName]:-}', ProductVersion '${found[ProductVersion]:-}'," \
         "FileVersion '${found[FileVersion]:-}'"
    if [ "${found[ProductVersion]:-}" != "$version" ] || [ "${found[FileVersion]:-}" != "$version" ]; then
        echo "FAIL: $binary does not carry version $version in its version resource" >&2
        status=1
    fi
    case ${found[ProductName]:-} in
        "$product" | vashorn-render) ;;
        *) echo "FAIL: $binary names no product in its version resource" >&2; status=1 ;;
    esac
    unset found
done

exit $status
