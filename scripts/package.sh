#!/usr/bin/env bash
# Makes VASH ORN's release packages into dist/, from the Linux build (build/) and the Windows cross
# build (build-windows/), building whatever is missing or out of date first:
#
#   vash-orn_VERSION-1_amd64.deb               Debian 12 and its descendants
#   VASH-ORN-VERSION-linux-x86_64.tar.gz       other Linux distributions: install.sh per user
#   VASH-ORN-VERSION-windows-x64-setup.exe     the Windows setup program (NSIS)
#   VASH-ORN-VERSION-windows-x64.zip           the same files without an installer
#   SHA256SUMS                                 the checksums of all of them
#
# The version is the CMake project's (CMakeLists.txt); CHANGELOG.md must have its entry. The
# packages are reproducible: every file in them carries the time SOURCE_DATE_EPOCH gives (by
# default the last commit's, as in the builds), archives list their entries sorted with fixed
# owners, so the same commit gives the same .deb, .tar.gz and .zip byte for byte.
#
#   VASHORN_WINDOWS=0          the Linux packages only
#   VASHORN_DIST_DIR=DIR       write them there instead of dist/
#   VASHORN_BUILD_DIR, VASHORN_WINDOWS_BUILD_DIR   the build folders (build/, build-windows/)
set -euo pipefail
shopt -s inherit_errexit # a failure inside $(...) fails the script too
cd "$(dirname "$0")/.."
repo=$PWD

# shellcheck source=scripts/release-layout.sh
source scripts/release-layout.sh

build_dir=${VASHORN_BUILD_DIR:-build}
windows_build_dir=${VASHORN_WINDOWS_BUILD_DIR:-build-windows}
dist=${VASHORN_DIST_DIR:-dist}
with_windows=${VASHORN_WINDOWS:-1}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2> /dev/null) \
        || { echo "package.sh: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

log() { echo "package.sh: $*"; }
fail() { echo "package.sh: $*" >&2; exit 1; }

release_date=$(sed -n "s/^## $version (\([0-9-]*\))\$/\1/p" CHANGELOG.md)
[ -n "$release_date" ] || fail "CHANGELOG.md has no entry \"## $version (YYYY-MM-DD)\" for the version CMakeLists.txt gives"

for tool in dpkg-deb dpkg-shlibdeps zip makensis; do
    command -v "$tool" > /dev/null || fail "$tool is missing: run scripts/setup.sh"
done

# ---------------------------------------------------------------------------------------------
# The builds

log "building the Linux release targets in $build_dir/"
VASHORN_BUILD_DIR=$build_dir VASHORN_TARGETS="VashOrn_VST3 VashOrn_LV2 VashOrn_Standalone vashorn-render vashorn-render-manual" \
    bash scripts/build.sh > /dev/null

linux_artefacts=$build_dir/VashOrn_artefacts/Release
windows_artefacts=$windows_build_dir/VashOrn_artefacts/Release

if [ "$with_windows" != 0 ]; then
    log "building the Windows release targets in $windows_build_dir/"
    VASHORN_BUILD_DIR=$windows_build_dir VASHORN_TARGETS="VashOrn_VST3 VashOrn_Standalone vashorn-render" \
        bash scripts/build-windows.sh > /dev/null
fi

rendered_version=$("$build_dir/vashorn-render" --version)
[ "$rendered_version" = "vashorn-render $version" ] \
    || fail "the build says \"$rendered_version\", not version $version: rebuild $build_dir/"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------------------------------------
# Helpers

# normalise DIR: the same permissions and times on every file under DIR, whoever built it when.
normalise ()
{
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -exec chmod 0644 {} +
    find "$1" -type f \( -path '*/bin/*' -o -name '*.exe' -o -name install.sh \) -exec chmod 0755 {} +
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# strip_elf FILE...: no symbols beyond those a shared object exports, no comments or notes.
strip_elf ()
{
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$@"
}

# compressed SOURCE TARGET: gzip at its best, with no name or time inside.
compressed ()
{
    gzip -9n < "$1" > "$2"
}

# windows_text SOURCE TARGET: a text file with Windows line ends.
windows_text ()
{
    sed 's/$/\r/' "$1" > "$2"
}

# The man pages: the renderer's made from the same option declarations as its --help, so that it
# always lists the options the program has.
make_man_pages ()
{
    local out=$1
    mkdir -p "$out"
    "$build_dir/vashorn-render-manual" "$version" "$release_date" > "$out/vashorn-render.1"
    sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$release_date/g" -e "s/@EMAIL@/$maintainer_email/g" \
        packaging/linux/vash-orn.1.in > "$out/vash-orn.1"
}

# linux_files ROOT BIN LIB SHARE: the programs, the two plug-in bundles and the desktop files,
# placed under ROOT in the given folders.
linux_files ()
{
    local root=$1 bin=$1/$2 lib=$1/$3 share=$1/$4
    mkdir -p "$bin" "$lib/vst3" "$lib/lv2" "$share/applications" "$share/metainfo"

    cp "$linux_artefacts/Standalone/$product" "$bin/vash-orn"
    cp "$build_dir/vashorn-render" "$bin/vashorn-render"
    cp -R "$linux_artefacts/VST3/$product.vst3" "$lib/vst3/"
    cp -R "$linux_artefacts/LV2/$product.lv2" "$lib/lv2/"
    strip_elf "$bin/vash-orn" "$bin/vashorn-render" "$lib/vst3/$product.vst3"/Contents/*/*.so \
        "$lib/lv2/$product.lv2"/*.so

    cp "packaging/linux/$app_id.desktop" "$share/applications/"
    sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$release_date/g" -e "s|@HOMEPAGE@|$homepage|g" \
        "packaging/linux/$app_id.metainfo.xml.in" > "$share/metainfo/$app_id.metainfo.xml"

    for icon in resources/icons/icon-*.png; do
        local size=${icon##*/icon-}
        size=${size%.png}
        mkdir -p "$share/icons/hicolor/${size}x$size/apps"
        cp "$icon" "$share/icons/hicolor/${size}x$size/apps/$app_id.png"
    done

    make_man_pages "$share/man/man1"
}

# ---------------------------------------------------------------------------------------------
# The Debian package

make_deb ()
{
    local root=$work/deb package=$deb_name
    log "making $deb_file"
    linux_files "$root" usr/bin usr/lib usr/share

    for page in "$root"/usr/share/man/man1/*.1; do
        compressed "$page" "$page.gz"
        rm "$page"
    done

    local doc=$root/usr/share/doc/$package
    mkdir -p "$doc" "$root/usr/share/lintian/overrides" "$root/DEBIAN"
    cp packaging/linux/copyright "$doc/copyright"
    compressed CHANGELOG.md "$doc/changelog.gz"
    compressed NOTICES.md "$doc/NOTICES.md.gz"
    {
        echo "$package ($version-$deb_revision) stable; urgency=medium"
        echo
        echo "  * Release $version: see /usr/share/doc/$package/changelog.gz."
        echo
        echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
    } > "$work/changelog.Debian"
    compressed "$work/changelog.Debian" "$doc/changelog.Debian.gz"
    cp packaging/linux/lintian-overrides "$root/usr/share/lintian/overrides/$package"

    normalise "$root"

    # The dependencies: from the ELF files' own needs, by dpkg-shlibdeps (which wants a
    # debian/control where it runs), and the libraries the framework opens at run time.
    mkdir -p "$work/shlibdeps/debian"
    printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" \
        > "$work/shlibdeps/debian/control"
    local shlibdeps_args=()
    while IFS= read -r -d '' file; do
        shlibdeps_args+=("-e$file")
    done < <(elf_files "$root/usr")

    local shlibs
    shlibs=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "${shlibdeps_args[@]}" 2> "$work/shlibdeps.log") \
        || { cat "$work/shlibdeps.log" >&2; fail "dpkg-shlibdeps failed"; }
    local depends=${shlibs#shlibs:Depends=}
    depends+=$(runtime_library_packages "$root")

    local installed_size
    installed_size=$(du -s -k --apparent-size "$root/usr" | cut -f1)

    sed -e "s/@VERSION@/$version-$deb_revision/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
        -e "s/@DEPENDS@/$depends/" -e "s|@HOMEPAGE@|$homepage|" -e "s/@MAINTAINER@/$maintainer/" \
        packaging/linux/control.in > "$root/DEBIAN/control"

    (cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
    normalise "$root/DEBIAN"
    # The four binaries share most of their code (the framework, the libraries linked into each):
    # xz's highest preset, whose 64 MiB window spans all four, keeps one copy of it where the
    # default 8 MiB window keeps four (4.7 MB against 8.5 MB).
    dpkg-deb --root-owner-group -Zxz -z9 --build "$root" "$dist/$deb_file" > /dev/null
}

# elf_files ROOT: the programs and plug-in binaries under ROOT, NUL-separated.
elf_files ()
{
    find "$1" -type f \( -name '*.so' -o -path '*/bin/*' \) -print0 | sort -z
}

# linked_libraries ROOT: the shared libraries the binaries under ROOT link (their NEEDED entries).
linked_libraries ()
{
    elf_files "$1" | xargs -0 objdump -p | awk '$1 == "NEEDED" { print $2 }' | LC_ALL=C sort -u
}

# opened_libraries ROOT: the libraries the binaries open by name at run time rather than link
# (the X11 libraries, which the framework opens for its windows): the library names in each
# binary's strings that are not among its NEEDED entries. JACK is left out: the Standalone uses it
# where it is installed and ALSA otherwise.
opened_libraries ()
{
    local file
    while IFS= read -r -d '' file; do
        LC_ALL=C comm -13 <(objdump -p "$file" | awk '$1 == "NEEDED" { print $2 }' | LC_ALL=C sort -u) \
            <(strings -a "$file" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | grep -v '^libjack' | LC_ALL=C sort -u)
    done < <(elf_files "$1") | LC_ALL=C sort -u
}

# runtime_library_packages ROOT: ", package" for each Debian package holding a library that the
# binaries open at run time (dpkg-shlibdeps sees only the linked ones).
runtime_library_packages ()
{
    local name package packages=()
    for name in $(opened_libraries "$1"); do
        package=$(library_package "$name")
        packages+=("$package")
    done
    mapfile -t packages < <(printf '%s\n' "${packages[@]}" | LC_ALL=C sort -u)
    [ ${#packages[@]} -eq 0 ] || printf ', %s' "${packages[@]}"
}

# library_package NAME: the Debian package holding the shared library NAME (libX11.so.6) for
# x86-64, or a failure when this machine has none.
library_package ()
{
    local package
    package=$(dpkg -S "x86_64-linux-gnu/$1" 2> /dev/null \
                  | awk -v suffix="x86_64-linux-gnu/$1" 'substr($NF, length($NF) - length(suffix) + 1) == suffix {
                                                            sub(/:.*/, "", $1); print $1; exit }')
    [ -n "$package" ] || fail "the binaries need $1, and no package of this machine holds it"
    echo "$package"
}

# ---------------------------------------------------------------------------------------------
# The archive for other Linux distributions

make_linux_archive ()
{
    local name=$linux_archive_name root=$work/tar/$linux_archive_name
    log "making $linux_archive_file"
    mkdir -p "$root"
    linux_files "$root" bin . share
    rm -rf "$root/share/metainfo"           # a per-user installation has no software centre
    cp packaging/linux/install.sh LICENSE NOTICES.md CHANGELOG.md "$root/"

    local linked opened
    linked=$(library_lines "$(linked_libraries "$root")")
    opened=$(library_lines "$(opened_libraries "$root")")
    sed -e "s/@VERSION@/$version/g" -e "s/@GLIBC@/$(needed_version "$root" GLIBC)/g" \
        -e "s/@GLIBCXX@/$(needed_version "$root" GLIBCXX)/g" packaging/linux/README.txt.in \
        | awk -v linked="$linked" -v opened="$opened" \
              '{ if ($0 == "@LINKED@") print linked; else if ($0 == "@OPENED@") print opened; else print }' \
        > "$root/README.txt"

    normalise "$work/tar"
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
        -C "$work/tar" -cf - "$name" | gzip -9n > "$dist/$linux_archive_file"
}

# needed_version ROOT NAME: the highest version of the symbol set NAME (GLIBC, GLIBCXX) that the
# binaries under ROOT require, from their version references (2.35 for GLIBC_2.35).
needed_version ()
{
    elf_files "$1" | xargs -0 objdump -p \
        | awk -v set="$2_" 'index($NF, set) == 1 && substr($NF, length(set) + 1) ~ /^[0-9.]+$/ {
                                print substr($NF, length(set) + 1) }' \
        | sort -uV | tail -n 1
}

# library_lines NAMES: one line per library name, with the Debian package that has it (other
# distributions name theirs alike).
library_lines ()
{
    local library package
    for library in $1; do
        package=$(library_package "$library")
        printf '    %-24s (%s)\n' "$library" "$package"
    done
}

# ---------------------------------------------------------------------------------------------
# Windows: the zip archive and the setup program

windows_files ()
{
    local root=$1
    mkdir -p "$root"
    cp -R "$windows_artefacts/VST3/$product.vst3" "$root/"
    cp "$windows_artefacts/Standalone/$product.exe" "$root/"
    cp "$windows_build_dir/vashorn-render.exe" "$root/"
    x86_64-w64-mingw32-strip --strip-unneeded "$root/$product.vst3"/Contents/x86_64-win/*.vst3 \
        "$root/$product.exe" "$root/vashorn-render.exe"
    windows_text LICENSE "$root/LICENSE.txt"
    windows_text NOTICES.md "$root/NOTICES.txt"
    windows_text CHANGELOG.md "$root/CHANGELOG.txt"
}

make_windows_packages ()
{
    local root=$work/zip/$windows_archive_name
    log "making $windows_zip_file"
    windows_files "$root"
    sed -e "s/@VERSION@/$version/g" packaging/windows/README.txt.in > "$work/README.txt"
    windows_text "$work/README.txt" "$root/README.txt"
    normalise "$work/zip"

    # zip stores local times: in UTC they are the same on every machine.
    (cd "$work/zip" && find "$windows_archive_name" | LC_ALL=C sort \
        | TZ=UTC zip -X -9 -q -@ "$repo/$dist/$windows_zip_file")

    log "making $windows_setup_file"
    makensis -V2 -DVERSION="$version" -DPUBLISHER="$publisher" -DWEBSITE="$homepage" -DSTAGE="$root" \
        -DOUTFILE="$repo/$dist/$windows_setup_file" \
        packaging/windows/setup.nsi > "$work/makensis.log" \
        || { cat "$work/makensis.log" >&2; fail "makensis failed"; }
}

# ---------------------------------------------------------------------------------------------

rm -rf "$dist"
mkdir -p "$dist"

make_deb
make_linux_archive

if [ "$with_windows" != 0 ]; then
    make_windows_packages
fi

(cd "$dist" && sha256sum -- *) > "$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$dist/SHA256SUMS"

log "in $dist/:"
find "$dist" -type f -printf '  %10s  %f\n' | sort -k2
