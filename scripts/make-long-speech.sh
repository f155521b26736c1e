#!/usr/bin/env bash
# Makes a long stereo recording of real human speech for the speed and memory measurements
# (scripts/renderer-speed.sh, scripts/renderer-memory.sh): the spoken words and dialogue that
# Debian packages ship (KLettres' letters and words, Fish Fillets' dialogue, KTuberling's words;
# about 68 minutes in all), fetched with apt-get download as scripts/measure-real-speech.sh
# does, each line decoded by sox, resampled to 48 kHz and followed by 0.3 s of silence, joined
# in one run, and written as 48 kHz 24-bit stereo: the right channel a millisecond late, as a
# spaced pair of microphones hears one voice. Nothing downloaded is kept in the repository.
#
# usage: scripts/make-long-speech.sh MINUTES OUTPUT.wav [WORK_FOLDER]
#          WORK_FOLDER  where the packages and the joined mono run are kept for the next call
#                       (default build/real-speech-long)
# needs: sox with Ogg Vorbis (scripts/setup.sh), apt-get and dpkg-deb
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:?usage: make-long-speech.sh MINUTES OUTPUT.wav [WORK_FOLDER]}
output=${2:?usage: make-long-speech.sh MINUTES OUTPUT.wav [WORK_FOLDER]}
work=${3:-${VASHORN_BUILD_DIR:-build}/real-speech-long}

if [ -s "$output" ]; then
    exit 0
fi

mkdir -p "$work/packages" "$work/unpacked"
work=$(cd "$work" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
joined=$work/all-speech-mono.wav

if [ ! -s "$joined" ]; then
    packages=(klettres-data fillets-ng-data fillets-ng-data-cs fillets-ng-data-nl ktuberling-data)

    # apt-get download writes into the current folder; the packages' own files are not installed.
    for package in "${packages[@]}"; do
        if ! ls "$work/packages/${package}"_*.deb > /dev/null 2>&1; then
            (cd "$work/packages" && apt-get download "$package")
        fi
    done

    for deb in "$work"/packages/*.deb; do
        dpkg-deb -x "$deb" "$work/unpacked"
    done

    # Every spoken line, in a fixed order: the sets one after another, sorted by path. Fish
    # Fillets' lines lie in a folder per language; its sound effects beside them are left out.
    mapfile -t lines < <( (find "$work/unpacked/usr/share/games/fillets-ng/sound" -path '*/[a-z][a-z]/*.ogg'
        find "$work/unpacked/usr/share/klettres" "$work/unpacked/usr/share/ktuberling/sounds" \
            \( -name '*.ogg' -o -name '*.wav' \)) | LC_ALL=C sort)
    parts=$scratch/parts
    mkdir -p "$parts"
    n=0

    for file in "${lines[@]}"; do
        n=$((n + 1))
        sox -q "$file" -b 24 "$parts/$(printf '%05d' "$n").wav" remix - gain -3 rate -v 48000 pad 0 0.3
    done

    # One sox call can open only so many files at once: joined in groups first.
    groups=()
    mapfile -t pieces < <(find "$parts" -name '[0-9]*.wav' | LC_ALL=C sort)
    for ((first = 0; first < ${#pieces[@]}; first += 500)); do
        group=$parts/group-$(printf '%05d' "$first").wav
        sox -q "${pieces[@]:first:500}" -b 24 "$group"
        groups+=("$group")
    done

    sox -q "${groups[@]}" -b 24 "$joined.part.wav"
    mv "$joined.part.wav" "$joined"
fi

available=$(soxi -D "$joined")
if awk -v a="$available" -v m="$minutes" 'BEGIN { exit !(a < m * 60) }'; then
    echo "make-long-speech.sh: only $available s of speech; at most $((${available%.*} / 60)) minutes" >&2
    exit 1
fi

late=$scratch/late.wav
sox -q "$joined" "$late" trim 0 $((minutes * 60)) delay 0.001 trim 0 $((minutes * 60))
sox -q -M "$joined" "$late" -b 24 "$output.part.wav" trim 0 $((minutes * 60))
mv "$output.part.wav" "$output"
