#!/usr/bin/env bash
# The Windows setup program under Wine, in a fresh prefix of its own, as a user runs it:
#
#   - a silent install (/S) puts the VST3 bundle into C:\Program Files\Common Files\VST3, the
#     programs and texts into C:\Program Files\VASH ORN, a Start-menu entry for the Standalone, and
#     registers the uninstaller in the list of installed programs (read back from the registry:
#     name, version, publisher, uninstall command, size);
#   - what it installs is exactly what the zip archive holds;
#   - our VST3 host (the Windows build's) loads the installed bundle and renders the example at
#     preset L exactly as the installed vashorn-render.exe --preset L does;
#   - a second silent install over the first succeeds, in place;
#   - the silent uninstall removes every installed file, folder, shortcut and the registry entry:
#     Program Files and the Start menu are as they were before.
#
# usage: setup-program.sh DIST_DIR VST3HOST WORK_DIR
set -euo pipefail
# shellcheck source=tests/windows/common.sh
source "$(dirname "$0")/common.sh"
# shellcheck source=tests/release/common.sh
source "$(dirname "$0")/../release/common.sh"

[ $# -eq 3 ] || fail "usage: $0 DIST_DIR VST3HOST WORK_DIR"
setup=$(package "$1" "$windows_setup_file")
zip=$(package "$1" "$windows_zip_file")
host=$2
work=$3

require_command sox sox
require_command unzip unzip
[ -f "$host" ] || fail "no Windows VST3 host at $host: build first"
fresh_dir "$work"
use_wine_prefix "$work/prefix"

stop_wine () { /usr/lib/wine/wineserver -k 2> /dev/null || true; }
trap stop_wine EXIT

drive_c=$WINEPREFIX/drive_c
vst3_bundle="$drive_c/Program Files/Common Files/VST3/$product.vst3"
install_dir="$drive_c/Program Files/$product"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"

# What a user's system holds where the setup program installs: every path under Program Files and
# in the Start menu.
installed_places ()
{
    (cd "$drive_c" && find "Program Files" "ProgramData/Microsoft/Windows/Start Menu" | LC_ALL=C sort)
}

# run_setup WHAT PROGRAM ARGS...: runs a program under Wine and waits until it and every process
# it started are done (an uninstaller runs on from a copy of itself).
run_setup ()
{
    local what=$1
    shift
    wine "$@" > "$work/wine.log" 2>&1 || { cat "$work/wine.log"; fail "$what failed"; }
    /usr/lib/wine/wineserver -w
}

echo "== a fresh prefix"
wine wineboot --init > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot failed"; }
/usr/lib/wine/wineserver -w
installed_places > "$work/before.txt"

echo "== silent install"
run_setup "the silent install" "$setup" /S
[ -f "$vst3_bundle/Contents/x86_64-win/$product.vst3" ] || fail "no VST3 at C:\\Program Files\\Common Files\\VST3"
for file in "$product.exe" vashorn-render.exe Uninstall.exe LICENSE.txt NOTICES.txt CHANGELOG.txt; do
    [ -f "$install_dir/$file" ] || fail "no $file in C:\\Program Files\\$product"
done
[ -f "$shortcut" ] || fail "no Start-menu entry for the Standalone"

wine reg query "$uninstall_key" > "$work/registry.txt" 2>&1 || { cat "$work/registry.txt"; fail "no uninstall entry in the registry"; }
tr -d '\r' < "$work/registry.txt" | tee "$work/registry-lf.txt"
registry_value () { awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' "$work/registry-lf.txt"; }
[ "$(registry_value DisplayName)" = "$product" ] || fail "DisplayName is not $product"
[ "$(registry_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is not $version"
[ "$(registry_value Publisher)" = "$publisher" ] || fail "Publisher is not $publisher"
[ "$(registry_value UninstallString)" = "\"C:\\Program Files\\$product\\Uninstall.exe\"" ] \
    || fail "UninstallString does not name the installed uninstaller"
size_kb=$(( $(registry_value EstimatedSize) ))
actual_kb=$(( $(du -s -k --apparent-size "$install_dir" "$vst3_bundle" | awk '{ sum += $1 } END { print sum }') ))
echo "EstimatedSize: $size_kb KB (installed: $actual_kb KB)"
if [ "$size_kb" -lt $((actual_kb * 9 / 10)) ] || [ "$size_kb" -gt $((actual_kb * 11 / 10 + 8)) ]; then
    fail "EstimatedSize $size_kb KB is not the installed size, $actual_kb KB"
fi

echo "== the Standalone in Explorer's Open with"
app_key="HKLM\\Software\\Classes\\Applications\\$product.exe"
open_with_key () { printf '%s\n' "HKLM\\Software\\Classes\\$1\\OpenWithProgids"; }
wine reg query "$app_key\\SupportedTypes" 2>&1 | tr -d '\r' > "$work/supported-types.txt" || true
wine reg query "$app_key\\shell\\open\\command" 2>&1 | tr -d '\r' > "$work/open-command.txt" || true
grep -qF "\"C:\\Program Files\\$product\\$product.exe\" \"%1\"" "$work/open-command.txt" \
    || { cat "$work/open-command.txt"; fail "Applications\\$product.exe does not open a file with the installed program"; }
for extension in .wav .flac .mp3 .m4a .opus .mp4 .mkv; do
    grep -qE "^ +\\$extension " "$work/supported-types.txt" || fail "Applications\\$product.exe does not list $extension"
    wine reg query "$(open_with_key "$extension")" 2>&1 | tr -d '\r' | grep -q "VashAudio.VashOrn.Media" \
        || fail "$extension does not list the program among its OpenWithProgids"
done

echo "== the same files as the zip archive"
unzip -q "$zip" -d "$work/zip"
unzipped=$work/zip/$windows_archive_name
diff -r "$unzipped/$product.vst3" "$vst3_bundle" || fail "the installed VST3 differs from the zip's"
for file in "$product.exe" vashorn-render.exe LICENSE.txt NOTICES.txt CHANGELOG.txt; do
    cmp "$unzipped/$file" "$install_dir/$file" || fail "the installed $file differs from the zip's"
done

echo "== the installed VST3 in our VST3 host, at preset L"
bash "$release_source_dir/scripts/make-example.sh" "$work/speech.wav" > /dev/null
wine "$install_dir/vashorn-render.exe" --quiet --preset L --save-state "$work/L.state" "$work/speech.wav" \
    -o "$work/render-L.wav" 2>&1 | tr -d '\r' || fail "the installed vashorn-render.exe cannot render preset L"
wine "$host" render "$vst3_bundle" "$work/L.state" "$work/speech.wav" "$work/host-L.wav" 2>&1 | tr -d '\r' \
    || fail "our VST3 host cannot render with the installed VST3"
difference=$(peak_difference_db "$work/render-L.wav" "$work/host-L.wav")
echo "preset L: peak difference installed VST3 in the host - installed vashorn-render.exe: $difference dBFS"
at_most "$difference" -120 || fail "the installed VST3's render differs from the renderer's by more than 1e-6"

echo "== a second silent install, over the first"
installed_places > "$work/installed.txt"
run_setup "the second install" "$setup" /S
installed_places > "$work/installed-again.txt"
diff -u "$work/installed.txt" "$work/installed-again.txt" || fail "the second install changed what is installed"
[ "$(wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" 2>&1 | tr -d '\r' \
       | grep -c "Uninstall\\\\$product\$")" -eq 1 ] || fail "the second install left other than one uninstall entry"

echo "== silent uninstall"
run_setup "the silent uninstall" "$install_dir/Uninstall.exe" /S
installed_places > "$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "the uninstall left files, folders or shortcuts behind"
if wine reg query "$uninstall_key" > /dev/null 2>&1; then
    fail "the uninstall left its registry entry"
fi
if wine reg query "$app_key" > /dev/null 2>&1; then
    fail "the uninstall left Applications\\$product.exe"
fi
if wine reg query "$(open_with_key .wav)" 2>&1 | tr -d '\r' | grep -q "VashAudio.VashOrn.Media"; then
    fail "the uninstall left the program among .wav's OpenWithProgids"
fi

echo "PASS: the setup program installs, registers, installs again in place, and uninstalls to nothing"
