#!/usr/bin/env bash
# The Linux packages on a bare system: a minimal Debian 12 made afresh by debootstrap
# (--variant=minbase, from deb.debian.org) with nothing added but the packages the README's install
# section names as what a system needs. Each run is one STEP; ctest runs them as a fixture (make
# first, remove last):
#
#   make        makes the root (timed), installs the .deb in it with dpkg, which refuses it if a
#               dependency is missing, and the archive with its install.sh as a user would
#               (into /root); copies in our two hosts, each with those of its own libraries the
#               root lacks (the LV2 host's: lilv and libsndfile, under /opt/hosts/lib)
#   libraries   every installed program and plug-in binary, from the .deb and from the archive,
#               finds all the libraries it links in the root alone, and the X11 libraries the
#               framework opens are there; both renderers name the release's version
#   render      the archive's vashorn-render de-esses the example as the demo does
#               (tests/renderer/example_test.sh), run inside the root
#   lv2         lilv (lv2ls) lists exactly the archive's LV2 in ~/.lv2, and lv2bench runs it at
#               preset L on the example, as vashorn-render --preset L renders it (1e-6)
#   vst3        our VST3 host loads the archive's VST3 from ~/.vst3 and renders the example at
#               preset L as vashorn-render --preset L does (1e-6); the host needs no library
#               beyond the root's
#   remove      removes the root (the steps' renders and logs stay in WORK_DIR/shared)
#
# Needs root (debootstrap, chroot, mounts in a namespace of its own) and deb.debian.org; without
# root it is skipped (exit 77).
#
# usage: bare-root.sh STEP DIST_DIR VST3HOST LV2BENCH WORK_DIR
set -euo pipefail
# shellcheck source=tests/release/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 5 ] || fail "usage: $0 make|libraries|render|lv2|vst3|remove DIST_DIR VST3HOST LV2BENCH WORK_DIR"
step=$1
dist=$2
vst3host=$3
lv2bench=$4
work=$5

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: a root folder of its own needs root (debootstrap, chroot, mounts)"
    exit 77
fi

root=$work/root
shared=$work/shared
mirror=http://deb.debian.org/debian
in_root=$(dirname "$0")/in-root.sh

# inside [NAME=VALUE]... COMMAND...: runs COMMAND inside the root (tests/release/in-root.sh).
inside ()
{
    bash "$in_root" "$root" "$shared" "$@"
}

# copy_host PROGRAM: copies PROGRAM into the root's /opt/hosts/bin, and the shared libraries it
# loads on this machine that the root lacks into /opt/hosts/lib; prints what it copied.
copy_host ()
{
    local program=$1 library copied=()
    mkdir -p "$root/opt/hosts/bin" "$root/opt/hosts/lib"
    cp "$program" "$root/opt/hosts/bin/"
    while read -r library; do
        [ -e "$root/usr/lib/x86_64-linux-gnu/$(basename "$library")" ] && continue
        cp -L "$library" "$root/opt/hosts/lib/"
        copied+=("$(basename "$library")")
    done < <(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
    if [ ${#copied[@]} -eq 0 ]; then
        echo "$(basename "$program"): needs no library beyond the root's own"
    else
        echo "$(basename "$program"): with ${copied[*]}"
    fi
}

# installed_binaries: the program and plug-in binaries the .deb and the archive installed, inside
# the root's paths, one a line.
installed_binaries ()
{
    (cd "$root" && find usr/bin/vash-orn usr/bin/vashorn-render usr/lib/vst3 usr/lib/lv2 root/.local/bin \
                        root/.vst3 root/.lv2 -type f \( -name '*.so' -o -path '*/bin/*' \) | sed 's|^|/|' | sort)
}

require_root_made ()
{
    [ -x "$root/usr/bin/vashorn-render" ] || fail "no root at $root: the make step did not run or failed"
}

# reference_render WORK IN.wav OUT.wav: the archive's vashorn-render at preset L inside the root,
# saving its state to WORK/L.state.
reference_render ()
{
    inside vashorn-render --quiet --preset L --save-state "$1/L.state" "$2" -o "$3" \
        || fail "the archive's vashorn-render cannot render preset L inside the root"
}

case $step in
    make)
        deb=$(package "$dist" "$deb_file")
        archive=$(package "$dist" "$linux_archive_file")
        require_command debootstrap debootstrap
        require_command sox sox
        [ -x "$vst3host" ] || fail "no VST3 host at $vst3host: build first"
        [ -x "$lv2bench" ] || fail "no lv2bench at $lv2bench: build first"
        [ -x /usr/bin/lv2ls ] || fail "no /usr/bin/lv2ls (Debian package lilv-utils): run scripts/setup.sh"
        fresh_dir "$work"
        mkdir -p "$root" "$shared"

        mapfile -t packages < <(readme_packages)
        [ ${#packages[@]} -gt 0 ] || fail "README.md's install section names no package"
        include=$(IFS=,; echo "${packages[*]}")
        echo "== debootstrap --variant=minbase bookworm, with: ${packages[*]}"
        started=$SECONDS
        # In a mount namespace of its own, so that nothing it mounts inside the root stays mounted
        # if it fails half-way (the remove step deletes the folder).
        if ! unshare --mount --propagation private -- \
                debootstrap --variant=minbase --include="$include" bookworm "$root" "$mirror" > "$work/debootstrap.log" 2>&1; then
            tail -n 30 "$work/debootstrap.log"
            fail "debootstrap could not make the root from $mirror"
        fi
        echo "made in $((SECONDS - started)) s: $(du -sm "$root" | cut -f1) MB, $(chroot "$root" dpkg-query -W | wc -l) packages"

        echo "== the .deb, installed with dpkg"
        cp "$deb" "$shared/"
        inside dpkg -i "$shared/$deb_file" > "$work/dpkg.log" 2>&1 \
            || { cat "$work/dpkg.log"; fail "dpkg refuses the .deb on a root holding only the packages the README names"; }
        inside dpkg-query -W "$deb_name"

        echo "== the archive, installed with its install.sh"
        tar -xzf "$archive" -C "$shared"
        inside "$shared/$linux_archive_name/install.sh" > "$work/install.log" 2>&1 \
            || { cat "$work/install.log"; fail "the archive's install.sh fails inside the root"; }
        grep -q '^VASH ORN installed' "$work/install.log" || { cat "$work/install.log"; fail "install.sh did not say it installed"; }

        echo "== the hosts"
        copy_host "$vst3host"
        copy_host "$lv2bench"
        copy_host /usr/bin/lv2ls

        echo "== the example, made on this machine"
        bash "$release_source_dir/scripts/make-example.sh" "$shared/speech.wav"
        sox "$shared/speech.wav" -c 2 "$shared/speech-stereo.wav"
        echo "PASS: a minimal Debian 12 root holds the packages, installed, in $((SECONDS - started)) s"
        ;;

    libraries)
        require_root_made
        bad=0
        while read -r binary; do
            # The loader lists what a binary loads, as it resolves it, and "not found" for a library
            # that the root lacks; no library path is set, so only the root's own count.
            listing=$(inside /lib64/ld-linux-x86-64.so.2 --list "$binary" 2>&1) || true
            echo "$binary:"
            echo "$listing"
            if grep -q 'not found' <<< "$listing" || ! grep -q 'libc.so.6 => /' <<< "$listing"; then
                bad=1
            fi
            for library in $(strings -a "$root$binary" | grep -E '^libX[A-Za-z0-9]*\.so\.[0-9]+$' | sort -u); do
                [ -e "$root/usr/lib/x86_64-linux-gnu/$library" ] || { echo "  opens $library: not in the root"; bad=1; }
            done
        done < <(installed_binaries)
        [ "$(installed_binaries | wc -l)" -eq 8 ] || fail "expected 8 installed binaries: $(installed_binaries | tr '\n' ' ')"
        [ "$bad" = 0 ] || fail "a binary needs a library that the root, with the README's packages, lacks"

        for render in /usr/bin/vashorn-render /root/.local/bin/vashorn-render; do
            [ "$(inside "$render" --version)" = "vashorn-render $version" ] || fail "$render does not run, or names another version"
        done
        echo "PASS: every binary of both packages finds its libraries in the root; both renderers run"
        ;;

    render)
        require_root_made
        fresh_dir "$shared/render"
        mkdir -p "$shared/render/tmp"
        # The example test, with the renderer started inside the root; its files are made in a
        # temporary folder under the shared folder, where the root sees them at the same paths.
        cat > "$shared/render/vashorn-render" <<SCRIPT
#!/bin/sh
exec bash '$in_root' '$root' '$shared' /root/.local/bin/vashorn-render "\$@"
SCRIPT
        chmod +x "$shared/render/vashorn-render"
        TMPDIR=$shared/render/tmp bash "$release_source_dir/tests/renderer/example_test.sh" "$release_source_dir" \
            "$shared/render/vashorn-render" || fail "the archive's vashorn-render does not de-ess the example inside the root"
        echo "PASS: the archive's vashorn-render de-esses the example on a bare Debian 12"
        ;;

    lv2)
        require_root_made
        out=$shared/lv2
        fresh_dir "$out"
        host_env=(LD_LIBRARY_PATH=/opt/hosts/lib LV2_PATH=/root/.lv2)
        listed=$(inside "${host_env[@]}" /opt/hosts/bin/lv2ls) || fail "lv2ls does not run inside the root"
        echo "lv2ls: $listed"
        [ "$listed" = "$lv2_uri" ] || fail "lilv lists '$listed' in ~/.lv2, not $lv2_uri"

        reference_render "$out" "$shared/speech-stereo.wav" "$out/render-L.wav"
        inside "${host_env[@]}" /opt/hosts/bin/lv2bench -b 512 -n 1 -p L -o "$out/lv2-L.wav" "$lv2_uri" \
            "$shared/speech-stereo.wav" > "$out/lv2bench.log" 2>&1 \
            || { cat "$out/lv2bench.log"; fail "lv2bench cannot run the archive's LV2 inside the root"; }
        cat "$out/lv2bench.log"
        difference=$(peak_difference_db "$out/render-L.wav" "$out/lv2-L.wav")
        echo "preset L: peak difference LV2 in lv2bench - vashorn-render: $difference dBFS"
        at_most "$difference" -120 || fail "the LV2's render differs from vashorn-render's by more than 1e-6"
        echo "PASS: the archive's LV2 is listed by lilv and renders in lv2bench on a bare Debian 12"
        ;;

    vst3)
        require_root_made
        out=$shared/vst3
        fresh_dir "$out"
        reference_render "$out" "$shared/speech.wav" "$out/render-L.wav"
        # No library path: the host loads the plug-in with nothing but the root's libraries.
        inside /opt/hosts/bin/vashorn-vst3host render "/root/.vst3/$product.vst3" "$out/L.state" "$shared/speech.wav" \
            "$out/host-L.wav" > "$out/vst3host.log" 2>&1 \
            || { cat "$out/vst3host.log"; fail "our VST3 host cannot render with the archive's VST3 inside the root"; }
        difference=$(peak_difference_db "$out/render-L.wav" "$out/host-L.wav")
        echo "preset L: peak difference VST3 in the host - vashorn-render: $difference dBFS"
        at_most "$difference" -120 || fail "the VST3's render differs from vashorn-render's by more than 1e-6"
        echo "PASS: the archive's VST3 loads and renders in our VST3 host on a bare Debian 12"
        ;;

    remove)
        [ -d "$root" ] || { echo "no root to remove"; exit 0; }
        # Every mount made for the root lived in a namespace of its own; refuse to delete through
        # one that is somehow still there.
        if findmnt -rn -o TARGET | grep -q "^$root"; then
            fail "something is still mounted under $root: $(findmnt -rn -o TARGET | grep "^$root" | tr '\n' ' ')"
        fi
        rm -rf --one-file-system "$root"
        echo "PASS: the root is removed"
        ;;

    *) fail "unknown step $step" ;;
esac
