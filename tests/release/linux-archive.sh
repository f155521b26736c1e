#!/usr/bin/env bash
# The archive for other Linux distributions, as a user takes it: unpacked, its install.sh run with
# HOME in a scratch folder, so nothing of the real home is touched.
#
#   - the archive holds one folder, with the install script, the licence and the notices;
#   - install.sh puts every file where the README says (~/.vst3, ~/.lv2, ~/.local/bin, the desktop
#     entry, the icons and the manual pages under ~/.local/share), and the programs run from there;
#   - lilv finds the LV2 in ~/.lv2;
#   - running install.sh again installs over the first installation;
#   - install.sh --uninstall leaves every folder as it was before: the folders the installation
#     created are gone, and a folder that was already there keeps what it held (a plug-in of
#     another maker in ~/.vst3, say).
#
# usage: linux-archive.sh DIST_DIR WORK_DIR
set -euo pipefail
# shellcheck source=tests/release/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 2 ] || fail "usage: $0 DIST_DIR WORK_DIR"
archive=$(package "$1" "$linux_archive_file")
work=$2

require_command lv2ls lilv-utils
fresh_dir "$work"
use_scratch_home "$work"
unset XDG_DATA_HOME # the script's default, ~/.local/share, is what the README names

echo "== the archive"
tar -tzf "$archive" > "$work/listing.txt"
[ "$(cut -d/ -f1 "$work/listing.txt" | sort -u)" = "$linux_archive_name" ] \
    || fail "the archive does not hold exactly one folder named $linux_archive_name"
for file in install.sh README.txt LICENSE NOTICES.md CHANGELOG.md; do
    grep -qx "$linux_archive_name/$file" "$work/listing.txt" || fail "the archive has no $file"
done
tar -xzf "$archive" -C "$work"
folder=$work/$linux_archive_name

# What the home holds before: one folder of its own in ~/.vst3 (another maker's plug-in) and an
# empty ~/.local; every other folder the installation needs is missing.
mkdir -p "$HOME/.vst3/Other.vst3" "$HOME/.local"
echo other > "$HOME/.vst3/Other.vst3/other.txt"
snapshot() { (cd "$HOME" && find . | LC_ALL=C sort); }
snapshot > "$work/before.txt"

echo "== install.sh"
(cd "$work" && "$folder/install.sh") | tee "$work/install.txt"

expected=(
    ".vst3/$product.vst3/Contents/x86_64-linux/$product.so"
    ".lv2/$product.lv2/manifest.ttl"
    ".lv2/$product.lv2/dsp.ttl"
    ".lv2/$product.lv2/lib$product.so"
    ".local/bin/vash-orn"
    ".local/bin/vashorn-render"
    ".local/share/applications/$app_id.desktop"
    ".local/share/icons/hicolor/48x48/apps/$app_id.png"
    ".local/share/icons/hicolor/256x256/apps/$app_id.png"
    ".local/share/man/man1/vash-orn.1"
    ".local/share/man/man1/vashorn-render.1"
)
for file in "${expected[@]}"; do
    [ -f "$HOME/$file" ] || fail "install.sh did not install ~/$file"
done
for program in vash-orn vashorn-render; do
    [ -x "$HOME/.local/bin/$program" ] || fail "$HOME/.local/bin/$program is not executable"
done
grep -qx "Exec=\"$HOME/.local/bin/vash-orn\" %F" "$HOME/.local/share/applications/$app_id.desktop" \
    || fail "the desktop entry does not start the installed program by its path"
[ "$("$HOME/.local/bin/vashorn-render" --version)" = "vashorn-render $version" ] \
    || fail "the installed renderer does not run, or names another version"

# Exactly the bundles' files: the installation copied every one.
for bundle in "vst3/$product.vst3" "lv2/$product.lv2"; do
    diff -r "$folder/$bundle" "$HOME/.${bundle}" > /dev/null || fail "$HOME/.$bundle differs from the archive's $bundle"
done

echo "== lilv finds the LV2 in ~/.lv2"
LV2_PATH=$HOME/.lv2 lv2ls | tee "$work/lv2ls.txt"
[ "$(cat "$work/lv2ls.txt")" = "$lv2_uri" ] || fail "lilv does not find $lv2_uri in ~/.lv2"

echo "== install.sh over the first installation"
(cd "$work" && "$folder/install.sh") > "$work/install-again.txt"
grep -q "removed the earlier installation" "$work/install-again.txt" || fail "the second run did not replace the first"
[ -f "$HOME/.lv2/$product.lv2/manifest.ttl" ] || fail "the second run left no LV2"

echo "== install.sh --uninstall"
"$folder/install.sh" --uninstall | tee "$work/uninstall.txt"
snapshot > "$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "--uninstall did not leave the home as it was before"
[ "$(cat "$HOME/.vst3/Other.vst3/other.txt")" = other ] || fail "--uninstall touched another plug-in"

echo "PASS: install.sh installs where the README says, lilv finds the LV2, --uninstall undoes it all"
