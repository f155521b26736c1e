#!/usr/bin/env bash
# The house style, checked over our own files (no third-party or generated code lives in them):
#   format  clang-format --dry-run -Werror with the repository's .clang-format over the C and C++
#           of source/, tests/, benchmarks/ and tools/ (to mend a file: clang-format -i FILE)
#   shell   shellcheck over every shell script: scripts/, tests/, packaging/, .ci/run
# The test command runs both as ctest tests (label lint); `scripts/lint.sh` alone runs both here.
#
# usage: scripts/lint.sh [format|shell]...
set -euo pipefail
cd "$(dirname "$0")/.."

check_format() {
    local files
    mapfile -t files < <(find source tests benchmarks tools -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)
    clang-format --dry-run -Werror "${files[@]}"
    echo "lint: ${#files[@]} C and C++ files formatted as .clang-format says"
}

check_shell() {
    local scripts executables=() libraries=()
    mapfile -t scripts < <({ find scripts tests packaging -type f -name '*.sh'; echo .ci/run; } | sort)

    # A file without a #! line is a library that other scripts source: the variables it sets are
    # read by them, which shellcheck cannot see when it checks the library on its own (SC2034).
    for f in "${scripts[@]}"; do
        if head -n 1 "$f" | grep -q '^#!'; then
            executables+=("$f")
        else
            libraries+=("$f")
        fi
    done

    shellcheck --external-sources "${executables[@]}"
    [ ${#libraries[@]} -eq 0 ] || shellcheck --external-sources --exclude=SC2034 "${libraries[@]}"
    echo "lint: ${#scripts[@]} shell scripts pass shellcheck"
}

checks=("$@")
[ ${#checks[@]} -gt 0 ] || checks=(format shell)

for check in "${checks[@]}"; do
    case $check in
        format) check_format ;;
        shell) check_shell ;;
        *) echo "usage: scripts/lint.sh [format|shell]..." >&2; exit 2 ;;
    esac
done
