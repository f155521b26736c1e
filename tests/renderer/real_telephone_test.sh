#!/usr/bin/env bash
# Real recorded speech on the telephone: KLettres' English letters and words, spoken by a native
# speaker (Debian's klettres-data, fetched with apt-get download into a cache folder and never
# installed), joined into one recording, then band-limited to 300-3400 Hz and resampled to 8 kHz
# as a telephone line carries it. At 8 kHz nothing lies above 4 kHz, where sibilants do:
#
#   - the full-band recording is de-essed (the s sounds softer), so the voice has sibilants to
#     find where the band holds them;
#   - the telephone recording, with every setting to be learned, is left as it came: the same
#     samples in a WAV, the delta silent, and the summary's first line says why in plain words,
#     never of settings that were not given;
#   - as an MP3, it is re-encoded as the MP3 it was, and the summary says so.
#
# Exits 77 (skipped) when the package cannot be fetched (no Debian archive to reach).
# usage: real_telephone_test.sh RENDERER CACHE_FOLDER
set -euo pipefail
renderer=$1
cache=$2

for tool in sox apt-get dpkg-deb ffmpeg; do
    command -v "$tool" > /dev/null || { echo "FAIL: no $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

speech=$cache/klettres-en.wav

if [ ! -s "$speech" ]; then
    if ! ls "$cache"/klettres-data_*.deb > /dev/null 2>&1; then
        (cd "$cache" && apt-get download klettres-data > /dev/null 2>&1) \
            || { echo "SKIP: apt-get download klettres-data failed"; exit 77; }
    fi

    dpkg-deb -x "$cache"/klettres-data_*.deb "$work/unpacked"
    mapfile -t words < <(find "$work/unpacked/usr/share/klettres/en" -name '*.ogg' | sort)
    [ "${#words[@]}" -gt 10 ] || fail "klettres-data holds no English recordings"
    n=0

    for word in "${words[@]}"; do
        n=$((n + 1))
        sox -q "$word" -b 24 "$work/$(printf '%05d' "$n").wav" remix - rate -v 48000 pad 0 0.3
    done

    sox -q "$work"/0*.wav -b 24 "$work/joined.wav"
    mv "$work/joined.wav" "$speech"
fi

sox "$speech" -b 16 "$work/telephone.wav" sinc 300-3400 rate -v 8000
ffmpeg -nostdin -v error -i "$work/telephone.wav" -c:a libmp3lame -b:a 32k "$work/telephone.mp3"
cd "$work"

# The summary's verdict: the line after the file's own.
verdict() { awk -v file="$1" 'found { print; exit } index($0, file " -> ") == 1 { found = 1 }' "$2"; }

echo "== the full-band recording"
"$renderer" "$speech" -o full-out.wav > full.txt || { cat full.txt; fail "vashorn-render failed"; }
cat full.txt
verdict "$speech" full.txt | grep -q "^  the s sounds [0-9.]* dB softer" \
    || fail "the full-band recording of real speech was not de-essed"

echo "== the telephone recording, as a WAV"
"$renderer" telephone.wav -o out.wav --delta removed.wav > telephone.txt \
    || { cat telephone.txt; fail "vashorn-render failed"; }
cat telephone.txt
[ "$(verdict telephone.wav telephone.txt)" = "  a telephone-band recording (8000 Hz: nothing above 4 kHz, where s sounds lie): nothing to de-ess, left as it came (the same samples)" ] \
    || fail "the verdict on the telephone recording is not the plain one"
! grep -q "given settings" telephone.txt || fail "the summary speaks of settings that were not given"
sox telephone.wav -t raw in.raw
sox out.wav -t raw out.raw
cmp in.raw out.raw || fail "the telephone recording's samples were changed"
[ "$(soxi -b out.wav) $(soxi -r out.wav)" = "16 8000" ] || fail "the output is not a 16-bit 8 kHz WAV"
peak=$(sox removed.wav -n stats 2>&1 | awk '$1 == "Pk" && $2 == "lev" { print $4 }')
[ "$peak" = "-inf" ] || fail "the delta is not silent: peak $peak dBFS"

echo "== the telephone recording, as an MP3"
"$renderer" telephone.mp3 -o out.mp3 > mp3.txt || { cat mp3.txt; fail "vashorn-render failed"; }
cat mp3.txt
verdict telephone.mp3 mp3.txt | grep -q "nothing to de-ess, left as it came (nothing taken off; re-encoded as 8000 Hz, 1 ch, MP3 32 kb/s)$" \
    || fail "the verdict on the MP3 does not say it was re-encoded as it came"

echo "PASS: real telephone speech is left as it came, and said so plainly"
