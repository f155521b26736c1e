# shellcheck shell=bash
# Shared by the Windows build's tests (sourced): Wine in the build folder's private prefix.

# shellcheck source=tests/hosts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../hosts/common.sh"

# use_wine_prefix DIR: the private prefix every Windows program of the test runs in (made by the
# first program that starts; Wine's own diagnostics off; no Mono or Gecko installer asked for).
# No display: a test that needs one starts its own X server afterwards.
use_wine_prefix ()
{
    unset DISPLAY
    export WINEPREFIX=$1
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # Wine converts arguments and file names through the locale's character set: a clean
    # environment's C locale (a CI machine's, with no LANG) would turn "Übung" into "Cbung".
    if [ "$(locale charmap 2> /dev/null)" != UTF-8 ]; then
        export LC_ALL=C.UTF-8
    fi
    [ -x /usr/lib/wine/wine64 ] || fail "/usr/lib/wine/wine64 is missing (Debian package wine64): run scripts/setup.sh"
}

# wine PROGRAM ARGS...: runs a Windows program (Debian's wine64 has no `wine` wrapper).
wine ()
{
    /usr/lib/wine/wine64 "$@"
}

# windows_path PATH: the Windows name of a Linux path (Wine maps / to drive Z:).
windows_path ()
{
    wine winepath -w "$1" | tr -d '\r'
}
