#!/usr/bin/env bash
# Checks that each Windows binary given imports system DLLs only: nothing of the compiler's runtime
# (libstdc++, libgcc, winpthread) and no other library that would have to be shipped beside it.
# Prints each binary's imports.
#
# usage: imports.sh BINARY...
set -euo pipefail

# DLLs that every Windows installation has in its system folder, in lower case. (bcrypt.dll, Windows'
# cryptography since Vista, gives FFmpeg's libavutil its random numbers.)
system_dlls=(
    advapi32.dll avrt.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll dsound.dll dwmapi.dll dxgi.dll gdi32.dll
    imm32.dll iphlpapi.dll kernel32.dll ksuser.dll msimg32.dll msvcrt.dll ole32.dll oleaut32.dll
    opengl32.dll rpcrt4.dll setupapi.dll shell32.dll shlwapi.dll user32.dll uuid.dll version.dll
    winhttp.dll wininet.dll winmm.dll ws2_32.dll wsock32.dll
)

is_system_dll() {
    local wanted known
    wanted=$(echo "$1" | tr '[:upper:]' '[:lower:]')
    for known in "${system_dlls[@]}"; do
        [ "$known" = "$wanted" ] && return 0
    done
    return 1
}

status=0
for binary in "$@"; do
    mapfile -t dlls < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | sort -uf)

    if [ ${#dlls[@]} -eq 0 ]; then
        echo "FAIL: $binary has no import table (not a Windows binary?)"
        status=1
        continue
    fi

    echo "$(basename "$binary"): ${dlls[*]}"

    for dll in "${dlls[@]}"; do
        if ! is_system_dll "$dll"; then
            echo "FAIL: $(basename "$binary") imports $dll, which is not a system DLL"
            status=1
        fi
    done
done

exit $status
