#!/bin/sh
# Installs VASH ORN for the current user, from the folder this script is in:
#
#   ~/.vst3/VASH ORN.vst3                 the VST3 plug-in
#   ~/.lv2/VASH ORN.lv2                   the LV2 plug-in
#   ~/.local/bin/vash-orn                 the stand-alone application
#   ~/.local/bin/vashorn-render           the command-line renderer
#   ~/.local/share/applications/...       the stand-alone application's desktop entry and icons,
#   ~/.local/share/icons/hicolor/...      and the two programs' manual pages
#   ~/.local/share/man/man1/...
#
#   ./install.sh               installs (over an earlier installation by this script, which it
#                              removes first)
#   ./install.sh --uninstall   removes exactly what the installation put there: its files, and the
#                              folders it had to create, so every folder is as it was before
#
# What was installed is listed in ~/.local/share/vash-orn/installed (one path a line; the folders
# the installation created end with /). Nothing outside the home folder is touched, and no root
# rights are needed. An existing plug-in of the same name (from an earlier build of the sources,
# say) is replaced, and then removed by --uninstall.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
record_dir=$data_home/vash-orn
record=$record_dir/installed
vst3_dir=$HOME/.vst3
lv2_dir=$HOME/.lv2
bin_dir=$HOME/.local/bin

say() { printf '%s\n' "$*"; }
fail() { printf 'install.sh: %s\n' "$*" >&2; exit 1; }

# make_dir DIR: creates DIR and each missing parent, recording each one it creates.
make_dir() {
    [ -d "$1" ] && return 0
    make_dir "$(dirname "$1")"
    mkdir "$1"
    printf '%s/\n' "$1" >> "$new_record"
}

# put SOURCE TARGET MODE: copies a file, or a bundle folder with everything in it, recording
# every file.
put() {
    make_dir "$(dirname "$2")"
    if [ -d "$1" ]; then
        make_dir "$2"
        (cd "$1" && find . -mindepth 1 -type d | sort) | while IFS= read -r dir; do
            make_dir "$2/${dir#./}"
        done
        (cd "$1" && find . -type f | sort) | while IFS= read -r file; do
            put "$1/${file#./}" "$2/${file#./}" "$3"
        done
    else
        cp "$1" "$2"
        chmod "$3" "$2"
        printf '%s\n' "$2" >> "$new_record"
    fi
}

# uninstall: removes what the record lists, the files first, then the folders the installation
# created, deepest first and each only if it is empty (one that has since received other files
# stays). Returns 1 when there is no record.
uninstall() {
    [ -f "$record" ] || return 1
    listed=$(mktemp)
    mv "$record" "$listed"
    grep -v '/$' "$listed" | while IFS= read -r path; do
        rm -f "$path"
    done
    grep '/$' "$listed" | sort -r | while IFS= read -r dir; do
        rmdir "$dir" 2> /dev/null || true
    done
    rm -f "$listed"
}

case ${1:-} in
    --uninstall)
        if uninstall; then
            say "VASH ORN removed from $HOME"
        else
            say "nothing to remove: VASH ORN was not installed here by this script ($record is missing)"
        fi
        exit 0
        ;;
    "") ;;
    *) fail "usage: install.sh [--uninstall]" ;;
esac

[ -d "$here/vst3/VASH ORN.vst3" ] || fail "no vst3/VASH ORN.vst3 beside this script: run the script from the unpacked archive"

if uninstall; then
    say "removed the earlier installation"
fi

# The record is gathered in a temporary file and put in place last, in a folder that is itself
# recorded if the installation creates it.
new_record=$(mktemp)

put "$here/vst3/VASH ORN.vst3" "$vst3_dir/VASH ORN.vst3" 644
put "$here/lv2/VASH ORN.lv2" "$lv2_dir/VASH ORN.lv2" 644
put "$here/bin/vash-orn" "$bin_dir/vash-orn" 755
put "$here/bin/vashorn-render" "$bin_dir/vashorn-render" 755

# The desktop entry starts the program by its full path: ~/.local/bin is not on every session's PATH.
desktop_entry=$data_home/applications/com.vashaudio.vashorn.desktop
make_dir "$(dirname "$desktop_entry")"
sed "s|^Exec=.*|Exec=\"$bin_dir/vash-orn\" %F|" "$here/share/applications/com.vashaudio.vashorn.desktop" > "$desktop_entry"
printf '%s\n' "$desktop_entry" >> "$new_record"

for icon in "$here"/share/icons/hicolor/*/apps/com.vashaudio.vashorn.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    put "$icon" "$data_home/icons/hicolor/$size/apps/com.vashaudio.vashorn.png" 644
done

for page in "$here"/share/man/man1/*.1; do
    put "$page" "$data_home/man/man1/$(basename "$page")" 644
done

make_dir "$record_dir"
chmod 644 "$new_record"
mv "$new_record" "$record"

say "VASH ORN installed for ${USER:-$(id -un)}:"
say "  VST3      $vst3_dir/VASH ORN.vst3"
say "  LV2       $lv2_dir/VASH ORN.lv2"
say "  programs  $bin_dir/vash-orn, $bin_dir/vashorn-render"
case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) say "  note: $bin_dir is not on your PATH; add it to start the programs by name" ;;
esac
say "Remove it with: $here/install.sh --uninstall"
