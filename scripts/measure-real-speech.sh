#!/usr/bin/env bash
# Measures what learned settings do to real recorded human speech: fetches spoken words and
# phrases that Debian packages ship (KLettres' letters and words spoken by native speakers in
# several languages, at 44.1 kHz; Fish Fillets' Dutch dialogue lines, at 22.05 kHz), decodes them
# with sox, joins each set into one 48 kHz mono recording with short pauses, de-esses every
# recording with --threshold auto --frequency auto in both filter modes, and prints the figures
# as a table. Nothing downloaded is kept in the repository: it all stays in the work folder.
#
# usage: scripts/measure-real-speech.sh [WORK_FOLDER]    (default build/real-speech)
# needs: a built build/vashorn-render, sox with Ogg Vorbis (libsox-fmt-all), apt-get, dpkg-deb
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build}
renderer=$build_dir/vashorn-render
work=${1:-$build_dir/real-speech}
[ -x "$renderer" ] || { echo "no $renderer: run scripts/build.sh first" >&2; exit 1; }

packages=(klettres-data fillets-ng-data-nl)
mkdir -p "$work/packages" "$work/unpacked" "$work/recordings"
work=$(cd "$work" && pwd)

# apt-get download writes into the current folder; the packages' own files are not installed.
for package in "${packages[@]}"; do
    if ! ls "$work/packages/${package}"_*.deb >/dev/null 2>&1; then
        (cd "$work/packages" && apt-get download "$package")
    fi
done

for deb in "$work"/packages/*.deb; do
    dpkg-deb -x "$deb" "$work/unpacked"
done

# Joins sound files into one recording: each decoded, mixed to mono, resampled to 48 kHz with
# sox's best filter and followed by 0.3 s of silence.
join_recording() {
    local out=$1
    shift

    if [ -s "$out" ]; then
        echo "$(basename "$out"): made before, $(soxi -D "$out") s"
        return
    fi

    local parts
    parts=$(mktemp -d)
    local n=0

    for file in "$@"; do
        n=$((n + 1))
        sox -q "$file" -b 24 "$parts/$(printf '%05d' "$n").wav" remix - gain -3 rate -v 48000 pad 0 0.3
    done

    sox -q "$parts"/*.wav -b 24 "$out"
    rm -rf "$parts"
    echo "$(basename "$out"): $n files, $(soxi -D "$out") s"
}

klettres=$work/unpacked/usr/share/klettres
for language in en de fr cs; do
    mapfile -t files < <(find "$klettres/$language" -name '*.ogg' | sort)
    join_recording "$work/recordings/klettres-$language.wav" "${files[@]}"
done

mapfile -t files < <(find "$work/unpacked/usr/share/games/fillets-ng/sound" -path '*/nl/*.ogg' | sort | head -n 120)
join_recording "$work/recordings/fillets-nl.wav" "${files[@]}"

# Reads one number of a report (the renderer writes one "name": value pair per line).
figure() { sed -n "s/.*\"$2\": \(-\{0,1\}[0-9][0-9.]*\).*/\1/p" "$1" | head -n 1; }

echo
echo "| recording | mode | learned threshold | learned frequency | sibilant frames | sibilants, median 4-12 kHz reduction | voice far from sibilants, 90th percentile | 0-3 kHz change |"
echo "|---|---|---|---|---|---|---|---|"

for recording in "$work"/recordings/*.wav; do
    name=$(basename "$recording" .wav)

    for mode in Highpass Bandpass; do
        report=$work/$name-$mode.json
        "$renderer" --quiet --threshold auto --frequency auto --filter-mode "$mode" "$recording" \
            -o "$work/de-essed/$mode/" --report "$report" --plot "$work/$name-$mode.png"
        printf '| %s | %s | %s dB | %s Hz | %s | %s dB | %s dB | %s dB |\n' "$name" "$mode" \
            "$(figure "$report" threshold)" "$(figure "$report" frequency)" \
            "$(figure "$report" sibilantFrames)" "$(figure "$report" sibilantMedianReductionDb)" \
            "$(figure "$report" speechP90ReductionDb)" "$(figure "$report" energyChange0To3kHzDb)"
    done
done
