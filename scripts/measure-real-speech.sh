#!/usr/bin/env bash
# Measures learned settings on real recorded human speech, beside ffmpeg's deesser filter: fetches
# spoken words and dialogue that Debian packages ship (KLettres' letters, syllables and words
# spoken by native speakers, at 44.1 kHz; Fish Fillets' dialogue lines in Czech, Dutch and
# English, spoken by a man and a woman, at 22.05 kHz; KTuberling's names of toys, body parts and
# clothes in eleven languages, at 44.1 kHz), decodes them with sox, joins each set into one
# 48 kHz mono recording with short pauses, and de-esses every recording
#
#   - with --auto in both filter modes as a user gets it (every setting learned; target 6 dB, voice
#     budget 0.5 dB; the threshold ridden where one setting falls short and a ride comes closer),
#   - with --auto --no-ride in both modes (one setting, always),
#   - with --auto --ride in both modes (the threshold ridden phrase by phrase or syllable by
#     syllable, always),
#   - with the partial --threshold auto --frequency auto ("Highpass"), as before --auto,
#   - with ffmpeg's deesser at the intensity (0.1 steps) whose sibilant cut comes nearest to
#     --auto's "Highpass" one, measured by vashorn-render --compare on the same frames.
#
# The recordings come in two sets: "tuning", which the learner's searched values were chosen on,
# and "held-out", which they never were (KTuberling's were first measured after the learner was
# written, and never tuned on). Nothing downloaded is kept in the repository: it all stays
# in the work folder. Prints one table row per recording and setting.
#
# usage: scripts/measure-real-speech.sh [WORK_FOLDER [NAMES]]
#          WORK_FOLDER  default build/real-speech
#          NAMES        a shell pattern: only the recordings so named are measured (default *;
#                       e.g. 'ktuberling-*')
# needs: a built build/vashorn-render; sox with Ogg Vorbis and ffmpeg (scripts/setup.sh
#        --measurement installs both); apt-get and dpkg-deb
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build}
renderer=$build_dir/vashorn-render
work=${1:-$build_dir/real-speech}
names=${2:-*}
[ -x "$renderer" ] || { echo "no $renderer: run scripts/build.sh first" >&2; exit 1; }

for tool in sox soxi ffmpeg apt-get dpkg-deb; do
    command -v "$tool" > /dev/null || { echo "no $tool: run scripts/setup.sh --measurement" >&2; exit 1; }
done

packages=(klettres-data fillets-ng-data fillets-ng-data-cs fillets-ng-data-nl ktuberling-data)
mkdir -p "$work/packages" "$work/unpacked" "$work/recordings"
work=$(cd "$work" && pwd)

# apt-get download writes into the current folder; the packages' own files are not installed.
for package in "${packages[@]}"; do
    if ! ls "$work/packages/${package}"_*.deb > /dev/null 2>&1; then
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
}

# At most this many files of a set, spread evenly over it.
spread() { awk -v total="$1" -v most="$2" 'total <= most || (NR - 1) % int(total / most + 0.999) == 0'; }

klettres=$work/unpacked/usr/share/klettres
fillets=$work/unpacked/usr/share/games/fillets-ng/sound
ktuberling=$work/unpacked/usr/share/ktuberling/sounds

declare -A set_of=(
    [klettres-en]=tuning [klettres-de]=tuning [fillets-cs]=tuning
    [klettres-fr]=held-out [klettres-es]=held-out [klettres-it]=held-out [klettres-ru]=held-out
    [klettres-pt_BR]=held-out [klettres-cs]=held-out [fillets-nl]=held-out [fillets-en]=held-out
)
ktuberling_languages=(ca da de el en fr gl lt ru sl uk)
for language in "${ktuberling_languages[@]}"; do
    set_of[ktuberling-$language]=held-out
done

for language in en de fr es it ru pt_BR cs; do
    mapfile -t files < <(find "$klettres/$language" -name '*.ogg' | sort)
    join_recording "$work/recordings/klettres-$language.wav" "${files[@]}"
done

for language in cs nl en; do
    mapfile -t all < <(find "$fillets" -path "*/$language/*.ogg" | sort)
    mapfile -t files < <(printf '%s\n' "${all[@]}" | spread "${#all[@]}" 150)
    join_recording "$work/recordings/fillets-$language.wav" "${files[@]}"
done

# KTuberling's words: Ogg Vorbis, and WAV in French.
for language in "${ktuberling_languages[@]}"; do
    mapfile -t files < <(find "$ktuberling/$language" \( -name '*.ogg' -o -name '*.wav' \) | sort)
    join_recording "$work/recordings/ktuberling-$language.wav" "${files[@]}"
done

# Reads one number of a report (the renderer writes one "name": value pair per line): the file's
# measured figures come before the learned entry's predicted ones.
figure() { sed -n "s/.*\"$2\": \(-\{0,1\}[0-9][0-9.]*\).*/\1/p" "$1" | head -n 1; }
plugin_settings() { sed -n 's/.*"pluginSettings": "\(.*\)".*/\1/p' "$1" | head -n 1; }
ride_kept() { sed -n 's/.*"ride": "\([a-z]*\)".*/ridden by \1/p' "$1" | head -n 1 | grep . || echo "one setting"; }

row() {
    local name=$1 settings=$2 report=$3
    printf '| %s | %s | %s | %s | %s dB | %s dB | %s %% | %s dB |\n' "$name" "${set_of[$name]}" \
        "$(figure "$report" sibilantFrames)" "$settings" "$(figure "$report" sibilantMedianReductionDb)" \
        "$(figure "$report" speechP90ReductionDb)" "$(figure "$report" speechPercentAbove1Db)" \
        "$(figure "$report" energyChange0To3kHzDb)"
}

echo
echo "| recording | set | sibilant frames | settings | sibilants, median | far voice, 90th pct | voiced > 1 dB | 0-3 kHz |"
echo "|---|---|---|---|---|---|---|---|"

for recording in "$work"/recordings/$names.wav; do
    [ -e "$recording" ] || { echo "no recording named $names.wav in $work/recordings" >&2; exit 1; }
    name=$(basename "$recording" .wav)
    out=$work/out/$name
    mkdir -p "$out"

    for mode in Highpass Bandpass; do
        "$renderer" --quiet --auto --filter-mode "$mode" "$recording" -o "$out/auto-$mode.wav" \
            --report "$out/auto-$mode.json" --plot "$out/auto-$mode.png"
        row "$name" "--auto, $mode ($(ride_kept "$out/auto-$mode.json")): $(plugin_settings "$out/auto-$mode.json")" \
            "$out/auto-$mode.json"
        "$renderer" --quiet --auto --no-ride --filter-mode "$mode" "$recording" -o "$out/single-$mode.wav" \
            --report "$out/single-$mode.json"
        row "$name" "--auto --no-ride, $mode: $(plugin_settings "$out/single-$mode.json")" "$out/single-$mode.json"
        "$renderer" --quiet --auto --ride --filter-mode "$mode" "$recording" -o "$out/ride-$mode.wav" \
            --report "$out/ride-$mode.json" --save-state "$out/ride-$mode.state"
        row "$name" "--auto --ride, $mode: base $(plugin_settings "$out/ride-$mode.json")" "$out/ride-$mode.json"
    done

    "$renderer" --quiet --threshold auto --frequency auto --filter-mode Highpass "$recording" \
        -o "$out/partial.wav" --report "$out/partial.json"
    row "$name" "--threshold auto --frequency auto: $(plugin_settings "$out/partial.json")" "$out/partial.json"

    # ffmpeg's deesser at the intensity whose sibilant cut is nearest one "Highpass" setting's cut.
    wanted=$(figure "$out/single-Highpass.json" sibilantMedianReductionDb)
    best="" best_gap=""

    for intensity in 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0; do
        ffmpeg -loglevel error -y -i "$recording" -af "deesser=i=$intensity" -c:a pcm_s24le \
            "$out/ffmpeg-$intensity.wav"
        "$renderer" --quiet "$recording" --compare "$out/ffmpeg-$intensity.wav" --report "$out/ffmpeg-$intensity.json"
        cut=$(figure "$out/ffmpeg-$intensity.json" sibilantMedianReductionDb)
        gap=$(awk -v a="$cut" -v b="$wanted" 'BEGIN { d = a - b; print (d < 0 ? -d : d) }')

        if [ -z "$best" ] || awk -v a="$gap" -v b="$best_gap" 'BEGIN { exit !(a < b) }'; then
            best=$intensity best_gap=$gap
        fi
    done

    row "$name" "ffmpeg deesser, intensity $best" "$out/ffmpeg-$best.json"
done
