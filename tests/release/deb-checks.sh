#!/usr/bin/env bash
# Debian's own checks of the .deb that scripts/package.sh made, one CHECK a run:
#
#   lintian   lintian finds no error and no warning; every override the package ships says why,
#             in a comment above it
#   desktop   desktop-file-validate on its desktop entry, appstreamcli validate on its AppStream
#             metainfo, and an icon at every size the metainfo's desktop needs
#   apt       apt-get install --simulate of the .deb resolves every dependency on this system
#   trixie    the same on an empty Debian 13, from deb.debian.org's package lists (a private apt
#             state): every dependency resolves there too, ALSA's through libasound2t64, which
#             provides libasound2 with its own version, as Ubuntu 24.04's does
#
# usage: deb-checks.sh CHECK DIST_DIR WORK_DIR
set -euo pipefail
# shellcheck source=tests/release/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 3 ] || fail "usage: $0 lintian|desktop|apt|trixie DIST_DIR WORK_DIR"
check=$1
deb=$(package "$2" "$deb_file")
work=$3
fresh_dir "$work"

case $check in
    lintian)
        require_command lintian lintian
        # Every override is explained: the line above it is a comment.
        dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/lintian/overrides/$deb_name" > "$work/overrides" \
            || fail "the package ships no lintian overrides file"
        awk '!/^#/ && NF && previous !~ /^#/ { print "unexplained override: " $0; bad = 1 } { previous = $0 }
             END { exit bad }' "$work/overrides" || fail "an override has no reason above it"

        # The verdict is read from the tags shown: with the overrides shown as well (for the log),
        # lintian's own --fail-on counts the overridden ones too.
        lintian --fail-on none --display-info --show-overrides --tag-display-limit 0 "$deb" 2>&1 \
            | tee "$work/lintian.txt" || fail "lintian could not check $deb_file"
        if grep -q '^[EW]: ' "$work/lintian.txt"; then
            fail "lintian finds errors or warnings in $deb_file"
        fi
        echo "PASS: lintian finds no error and no warning; $(grep -c '^O: ' "$work/lintian.txt" || true) overridden, each with its reason"
        ;;

    desktop)
        require_command desktop-file-validate desktop-file-utils
        require_command appstreamcli appstream
        dpkg-deb -x "$deb" "$work/root"
        desktop_entry=$work/root/usr/share/applications/$app_id.desktop
        metainfo=$work/root/usr/share/metainfo/$app_id.metainfo.xml
        desktop-file-validate "$desktop_entry" || fail "desktop-file-validate rejects $(basename "$desktop_entry")"
        # No network here: the URLs are not fetched.
        appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli rejects $(basename "$metainfo")"

        # The entry names the icon, and the icon theme has it from 16 to 256 pixels.
        grep -qx "Icon=$app_id" "$desktop_entry" || fail "the desktop entry does not name the icon $app_id"
        for size in 16 32 48 64 128 256; do
            icon=$work/root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
            [ -f "$icon" ] || fail "no ${size}x$size icon"
            file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not a $size x $size PNG"
        done
        echo "PASS: the desktop entry, the AppStream metainfo and the icons are valid"
        ;;

    apt)
        # The simulation reads the machine's package lists and installs nothing (--reinstall: the same
        # answer where the package is installed already).
        apt-get install --simulate --reinstall --no-install-recommends "$deb" > "$work/apt.txt" 2>&1 \
            || { cat "$work/apt.txt"; fail "apt cannot resolve the dependencies of $deb_file"; }
        cat "$work/apt.txt"
        grep -q "^Inst $deb_name " "$work/apt.txt" || fail "apt's simulation does not install $deb_name"
        echo "PASS: apt resolves every dependency of $deb_file"
        ;;

    trixie)
        mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial"
        echo "deb [arch=amd64] http://deb.debian.org/debian trixie main" > "$work/apt/sources.list"
        apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
                     -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt" -o Dir::State::Status=/dev/null
                     -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts=/dev/null
                     -o APT::Sandbox::User=root -o Acquire::Languages=none)
        apt-get "${apt_options[@]}" -qq update > "$work/update.txt" 2>&1 \
            || { cat "$work/update.txt"; fail "cannot read Debian 13's package lists from deb.debian.org"; }
        apt-get "${apt_options[@]}" install --simulate --no-install-recommends "$deb" > "$work/apt.txt" 2>&1 \
            || { cat "$work/apt.txt"; fail "apt cannot resolve the dependencies of $deb_file on Debian 13"; }
        grep '^Inst ' "$work/apt.txt"
        grep -q "^Inst $deb_name " "$work/apt.txt" || fail "apt's simulation does not install $deb_name on Debian 13"
        grep -q '^Inst libasound2t64 ' "$work/apt.txt" || fail "ALSA's library does not come from libasound2t64 on Debian 13"
        echo "PASS: apt resolves every dependency of $deb_file on an empty Debian 13"
        ;;

    *) fail "unknown check $check" ;;
esac
