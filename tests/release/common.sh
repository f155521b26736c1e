# shellcheck shell=bash
# Shared by the tests of the release packages (sourced): the hosts' helpers, the release's names
# (scripts/release-layout.sh) and the packages in the dist folder.

# shellcheck source=tests/hosts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../hosts/common.sh"
# shellcheck source=scripts/release-layout.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/release-layout.sh"

# package DIST FILE: the path of a package that scripts/package.sh made, or a failure saying how
# to make it.
package ()
{
    [ -f "$1/$2" ] || fail "no $2 in $1: run scripts/package.sh first"
    echo "$1/$2"
}
