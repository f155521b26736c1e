#!/usr/bin/env bash
# Runs a command inside a root folder made by debootstrap, as on a system of its own: chrooted, in a
# private mount namespace (whatever is mounted for it ends with it and never shows outside) with
# /proc mounted, and with one folder of this machine, SHARED, mounted at the same path inside for
# the files that go in and come out. The environment is emptied but for HOME (/root), PATH and
# LANG; NAME=VALUE words before the command add to it. Needs root.
#
# usage: in-root.sh ROOT SHARED [NAME=VALUE]... COMMAND [ARGUMENT]...
set -euo pipefail

[ $# -ge 3 ] || { echo "usage: $0 ROOT SHARED [NAME=VALUE]... COMMAND [ARGUMENT]..." >&2; exit 2; }
root=$(cd "$1" && pwd)
shared=$(cd "$2" && pwd)
shift 2

# shellcheck disable=SC2016 # the script's variables are its own arguments
exec unshare --mount --propagation private -- /bin/sh -c '
    set -e
    root=$1 shared=$2
    shift 2
    mount -t proc proc "$root/proc"
    mkdir -p "$root$shared"
    mount --bind "$shared" "$root$shared"
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/root/.local/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 "$@"
' in-root "$root" "$shared" "$@"
