#!/usr/bin/env bash
# Starts or stops Wine in the Windows build's private prefix around its tests (a ctest fixture).
#
# Every Windows program run under Wine needs Wine's server and its background programs (services,
# the desktop process). Started by a test's own program, they would linger a few seconds after it
# ends, holding its output open, and ctest would wait for them every time (about 4 s per test);
# started here, detached from any test's output and kept running, each test is over when its
# program is. `stop` ends them.
#
# usage: wine-server.sh start|stop WINE_PREFIX
set -euo pipefail
# shellcheck source=tests/windows/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 2 ] || fail "usage: $0 start|stop WINE_PREFIX"
use_wine_prefix "$2"

case $1 in
    start)
        # Persistent until stopped, or after ten idle minutes should the stop never come.
        /usr/lib/wine/wineserver -p600 < /dev/null > /dev/null 2>&1
        # wineboot makes the prefix when it is new (about 25 s) and starts the background programs.
        wine wineboot --init < /dev/null > "$WINEPREFIX.wineboot.log" 2>&1 \
            || { cat "$WINEPREFIX.wineboot.log"; fail "wineboot failed"; }
        echo "Wine runs in $WINEPREFIX"
        ;;
    stop)
        /usr/lib/wine/wineserver -k 2> /dev/null || true
        echo "Wine stopped in $WINEPREFIX"
        ;;
    *)
        fail "usage: $0 start|stop WINE_PREFIX"
        ;;
esac
