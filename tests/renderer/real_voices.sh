#!/usr/bin/env bash
# Two real speakers for the channel tests: KLettres' letters and syllables spoken by an English and
# a French native speaker (Debian's klettres-data, fetched with apt-get download, its files never
# installed), each joined into a 48 kHz 24-bit mono recording with short pauses, a minute long:
# CACHE_FOLDER/en.wav and CACHE_FOLDER/fr.wav, made once.
# usage: real_voices.sh CACHE_FOLDER   (exits 77 when the package cannot be fetched)
set -euo pipefail
cache=$1
mkdir -p "$cache/packages"
cache=$(cd "$cache" && pwd)

if ! ls "$cache"/packages/klettres-data_*.deb > /dev/null 2>&1; then
    (cd "$cache/packages" && apt-get download -qq klettres-data 2> /dev/null) || {
        echo "klettres-data cannot be fetched: skipped"
        exit 77
    }
fi

for language in en fr; do
    out=$cache/$language.wav
    [ -s "$out" ] && continue
    parts=$(mktemp -d)
    dpkg-deb --fsys-tarfile "$cache"/packages/klettres-data_*.deb |
        tar -x -C "$parts" --wildcards "./usr/share/klettres/$language/*"
    n=0
    while IFS= read -r file; do
        n=$((n + 1))
        sox -q "$file" -b 24 "$parts/$(printf '%05d' "$n").wav" remix - gain -3 rate -v 48000 pad 0 0.3
    done < <(find "$parts/usr/share/klettres/$language" -name '*.ogg' | sort)
    sox -q "$parts"/*.wav -b 24 "$out.part.wav" trim 0 60
    mv "$out.part.wav" "$out"
    rm -rf "$parts"
done
