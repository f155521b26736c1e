#!/usr/bin/env bash
# What the Linux packages' binaries need of a system, against what every current desktop
# distribution ships under the same names:
#
#   - every program and plug-in binary in the .deb and in the archive links (ELF NEEDED) only glibc,
#     GCC's C++ runtime, FreeType, ALSA and zlib, and opens at run time (dlopen) only the X11
#     client libraries; the .deb's and the archive's binaries are the same files;
#   - their versioned symbols need at most glibc 2.35 and the C++ runtime of GCC 12 (GLIBCXX_3.4.30,
#     CXXABI_1.3.13), which Ubuntu 22.04, the oldest distribution aimed at, has;
#   - the .deb depends only on packages that Debian 12, Ubuntu 22.04 and Ubuntu 24.04 all have;
#   - the README's install section names each of those packages in its table (and nothing that
#     one of those distributions lacks), and the glibc version needed.
#
# usage: libraries.sh DIST_DIR WORK_DIR
set -euo pipefail
# shellcheck source=tests/release/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 2 ] || fail "usage: $0 DIST_DIR WORK_DIR"
deb=$(package "$1" "$deb_file")
archive=$(package "$1" "$linux_archive_file")
work=$2
fresh_dir "$work"

# The shared libraries a binary may link: glibc's (libc, libm, the loader, and the libraries merged
# into libc since glibc 2.34), GCC's C++ runtime, FreeType, ALSA and zlib.
allowed_linked="libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-x86-64.so.2
                libstdc++.so.6 libgcc_s.so.1 libfreetype.so.6 libasound.so.2 libz.so.1"

# The packages the .deb may depend on: each has this name in Debian 12, Ubuntu 22.04 and 24.04.
# (Ubuntu 24.04's ALSA package is libasound2t64, which provides libasound2 with its own version,
# so a versioned dependency on libasound2 is met by it, as it is in Debian 13.)
allowed_packages="libc6 libstdc++6 libgcc-s1 libfreetype6 libasound2 zlib1g
                  libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2 libxss1"

# The highest versions Ubuntu 22.04 has: glibc 2.35, and GCC 12's libstdc++ and libgcc_s.
declare -A highest=([GLIBC]=2.35 [GLIBCXX]=3.4.30 [CXXABI]=1.3.13 [GCC]=12.0.0)

dpkg-deb -x "$deb" "$work/deb"
mkdir -p "$work/archive"
tar -xzf "$archive" -C "$work/archive"

mapfile -d '' binaries < <(find "$work/deb" "$work/archive" -type f \( -name '*.so' -o -path '*/bin/*' \) -print0 | sort -z)
[ ${#binaries[@]} -eq 8 ] || fail "expected 8 binaries (4 in each package), found ${#binaries[@]}: ${binaries[*]}"

# in_list WORD LIST: whether WORD is one of the words of LIST.
in_list ()
{
    [[ " ${2//$'\n'/ } " == *" $1 "* ]]
}

bad=0
for binary in "${binaries[@]}"; do
    name=${binary#"$work"/}
    linked=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]/\1/p')
    [ -n "$linked" ] || fail "$name links no library at all: not a dynamically linked binary?"
    echo "$name: links ${linked//$'\n'/ }"
    for library in $linked; do
        in_list "$library" "$allowed_linked" || { echo "  NOT ALLOWED: $library"; bad=1; }
    done

    # What the framework opens by name at run time (the X11 client libraries), from its strings;
    # JACK is optional (the Standalone falls back to ALSA).
    opened=$(strings -a "$binary" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | grep -v '^libjack' | sort -u)
    for library in $opened; do
        in_list "$library" "$linked" && continue
        [[ $library =~ ^libX[A-Za-z0-9]*\.so\.[0-9]+$ ]] || { echo "  OPENS, NOT ALLOWED: $library"; bad=1; }
    done

    for set in "${!highest[@]}"; do
        needed=$(objdump -p "$binary" | awk -v set="${set}_" 'index($NF, set) == 1 { print substr($NF, length(set) + 1) }' \
                     | grep -E '^[0-9.]+$' | sort -uV | tail -n 1)
        [ -n "$needed" ] || continue
        if [ "$(printf '%s\n%s\n' "$needed" "${highest[$set]}" | sort -V | tail -n 1)" != "${highest[$set]}" ]; then
            echo "  NEEDS ${set}_$needed, newer than ${set}_${highest[$set]}"
            bad=1
        fi
        echo "  needs ${set}_$needed"
    done
done
[ "$bad" = 0 ] || fail "a binary needs a library or a version outside what every current distribution ships"

echo "== the .deb's and the archive's binaries are the same files"
for binary in "${binaries[@]}"; do
    case $binary in "$work/deb/"*) continue ;; esac
    file=${binary#"$work/archive/$linux_archive_name/"}
    case $file in
        bin/*) twin=$work/deb/usr/$file ;;
        *) twin=$work/deb/usr/lib/$file ;;
    esac
    cmp "$binary" "$twin" || fail "the archive's $file differs from the .deb's"
done

echo "== the .deb's dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
packages=$(echo "$depends" | sed 's/[,|]/\n/g' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
for package in $packages; do
    in_list "$package" "$allowed_packages" || { echo "  NOT ALLOWED: $package"; bad=1; }
done
[ "$bad" = 0 ] || fail "the .deb depends on a package that Debian 12, Ubuntu 22.04 or Ubuntu 24.04 lacks"

echo "== the README's install section"
readme=$(readme_packages)
[ -n "$readme" ] || fail "README.md's install section has no table of the packages a system needs"
echo "the README names: ${readme//$'\n'/ }"
for package in $packages; do
    in_list "$package" "$readme" || { echo "  not named: $package"; bad=1; }
done
for package in $readme; do
    in_list "$package" "$allowed_packages" || { echo "  named, but not in every distribution: $package"; bad=1; }
done
glibc=$(for binary in "${binaries[@]}"; do objdump -p "$binary"; done \
            | awk 'index($NF, "GLIBC_") == 1 { print substr($NF, 7) }' | grep -E '^[0-9.]+$' | sort -uV | tail -n 1)
echo "the binaries need glibc $glibc"
awk '/^## / { inside = ($0 == "## Install") } inside' "$release_source_dir/README.md" | grep -qF "glibc $glibc or later" \
    || { echo "  not named: glibc $glibc or later"; bad=1; }
[ "$bad" = 0 ] || fail "README.md's install section does not name every package the .deb depends on, or the glibc version"

echo "PASS: the binaries link and open only what every current distribution ships, and the README names it"
