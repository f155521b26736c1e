# shellcheck shell=bash
# Shared by the host tests (sourced): failure messages, tool checks and a scratch home.

fail ()
{
    echo "FAIL: $*" >&2
    exit 1
}

# require_command NAME PACKAGE: fails with a hint when a host tool is missing.
require_command ()
{
    command -v "$1" > /dev/null 2>&1 || fail "$1 is missing (Debian package $2): run scripts/setup.sh"
}

# fresh_dir DIR: an empty folder, whatever an earlier run left there.
fresh_dir ()
{
    rm -rf "$1"
    mkdir -p "$1"
}

# use_scratch_home DIR: points HOME and the XDG folders into DIR, so that no host writes its
# settings, caches or sessions into the real home.
use_scratch_home ()
{
    export HOME="$1/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_CACHE_HOME="$HOME/.cache"
    export XDG_DATA_HOME="$HOME/.local/share"
    export XDG_STATE_HOME="$HOME/.local/state"
    export XDG_RUNTIME_DIR="$1/runtime"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}
