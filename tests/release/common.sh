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

# readme_packages: the packages the README's install section says a Linux system needs, one a
# line: the names in the second column of its table of libraries, leaving out those in brackets
# (another distribution's name for the same package).
# shellcheck disable=SC2016 # the backquotes are the README's, not the shell's
readme_packages ()
{
    awk '/^## / { inside = ($0 == "## Install") } inside' "$release_source_dir/README.md" \
        | awk -F '|' '/^\| *Library *\|/ { table = 1; next } table && /^\|/ { print $3; next } { table = 0 }' \
        | sed 's/([^)]*)//g' | grep -o '`[^`]*`' | tr -d '`'
}
