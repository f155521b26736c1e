#!/usr/bin/env bash
# Measures an interview on real recorded speech: KLettres' letters and syllables (Debian's
# klettres-data, fetched with apt-get download) spoken by an English speaker (the host, on the
# left) and a French one (the guest, 10 dB down on the right), a minute each, learned with --auto
# with the channels together (linked, as before) and apart (the renderer's choice), each channel
# measured against its speaker's mono recording; and each speaker rendered alone. Then the decision
# line for the interview, a spaced pair (the host's recording again on the right, 0.7 ms late and
# 4 dB down) and the host's voice panned. Prints one table row per channel and render.
#
# usage: scripts/measure-channels.sh [WORK_FOLDER]   (default build/real-voices)
# needs: a built build/vashorn-render; sox, ffmpeg, apt-get, dpkg-deb
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${VASHORN_BUILD_DIR:-build}
renderer=$(cd "$build_dir" && pwd)/vashorn-render
work=${1:-$build_dir/real-voices}
[ -x "$renderer" ] || { echo "no $renderer: run scripts/build.sh first" >&2; exit 1; }
mkdir -p "$work/out"
work=$(cd "$work" && pwd)

# The two speakers' recordings, made once (the channel tests make the same ones).
bash tests/renderer/real_voices.sh "$work"

cd "$work/out"
sox ../en.wav host.wav
sox ../fr.wav guest.wav gain -10
sox -M host.wav guest.wav interview.wav
sox host.wav late.wav gain -4 pad 0.0007 0 trim 0 60 2> /dev/null
sox -M host.wav late.wav pair.wav
sox host.wav panned.wav remix 1v0.87 1v0.35

# A figure of a summary line: "sibilants" or "voice".
figure() { sed -n "s/^ *$2 *\(90 % of [0-9]* frames far from sibilants lose at most \)\{0,1\}\(-\{0,1\}[0-9.]*\) dB.*/\2/p" "$1" | head -n 1; }
learned() { sed -n 's/^ *learned *//p' "$1" | sed -n "${2}p"; }

"$renderer" --auto --channels together interview.wav -o together.wav > together.txt 2>&1
"$renderer" --auto interview.wav -o apart.wav > apart.txt 2>&1

echo
echo "| channel | render | sibilants, median | far voice, 90th pct | setting |"
echo "|---|---|---|---|---|"

for channel in left right; do
    if [ "$channel" = left ]; then voice=host number=1; else voice=guest number=2; fi
    "$renderer" --auto "$voice.wav" -o "$voice.alone.wav" > "$voice.alone.txt" 2>&1

    for render in together apart; do
        sox "$render.wav" "$render.$channel.wav" remix "$number"
        "$renderer" "$voice.wav" --compare "$render.$channel.wav" > "$render.$channel.txt" 2>&1
        if [ "$render" = together ]; then
            setting=$(learned together.txt 1)
        else
            setting=$(learned apart.txt "$number")
        fi
        printf '| %s (%s) | %s | %s dB | %s dB | %s |\n' "$channel" "$voice" "$render" \
            "$(figure "$render.$channel.txt" sibilants)" "$(figure "$render.$channel.txt" voice)" "$setting"
    done

    printf '| %s (%s) | %s alone, mono | %s dB | %s dB | %s |\n' "$channel" "$voice" "$voice" \
        "$(figure "$voice.alone.txt" sibilants)" "$(figure "$voice.alone.txt" voice)" "$(learned "$voice.alone.txt" 1)"
done

echo
for name in interview pair panned; do
    "$renderer" --auto "$name.wav" -o "$name.out.wav" 2>&1 | sed -n "s/^  channels *\(.*\)/$name: \1/p"
done
