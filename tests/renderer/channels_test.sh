#!/usr/bin/env bash
# A stereo file's two channels, on real recorded speech (KLettres' letters and syllables spoken by
# an English and a French native speaker, fetched with apt-get download from Debian): an interview
# (one speaker on each channel, the guest 10 dB down, half a minute) is learned and rendered apart, each channel
# to the very samples, figures and saved state of that channel rendered alone as a mono file, with
# a setting per channel; one voice in both channels (a spaced pair: the same recording 0.7 ms late
# and 4 dB down on the right; a panned voice; a voice on one channel only) stays together, to the
# same bytes as --channels together; --channels forces either way and refuses anything else.
# usage: channels_test.sh RENDERER CACHE_FOLDER   (skipped, 77, when the package cannot be fetched;
#        real_voices.sh makes the recordings there)
set -euo pipefail
renderer=$1
cache=$2

status=0
bash "$(dirname "$0")/real_voices.sh" "$cache" || status=$?
[ "$status" = 0 ] || exit "$status"
english=$cache/en.wav
french=$cache/fr.wav

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Half a minute of each shows it.
sox "$english" host.wav trim 0 30
sox "$french" guest.wav trim 0 30 gain -10
sox -M host.wav guest.wav interview.wav
sox host.wav late.wav gain -4 pad 0.0007 0 trim 0 30 2> /dev/null
sox -M host.wav late.wav pair.wav
sox host.wav panned.wav remix 1v0.87 1v0.35
sox host.wav -c 1 silent.wav gain -200
sox -M host.wav silent.wav one-sided.wav

failures=0
check() { # description, then a command that succeeds when it holds
    local what=$1
    shift
    if "$@"; then
        echo "ok      $what"
    else
        echo "FAILED  $what"
        failures=$((failures + 1))
    fi
}

# One value of a report, by a path of keys and indices: files 0 apart 1 channel.
value() {
    python3 -c '
import json, sys
v = json.load(open(sys.argv[1]))
for key in sys.argv[2:]:
    v = v[int(key)] if isinstance(v, list) else v.get(key)
print("" if v is None else v)' "$@"
}

# A file's audio as raw samples, channel by channel: the same samples make the same bytes.
samples() { # file, channel (1 or 2, or "all")
    if [ "$2" = all ]; then
        ffmpeg -nostdin -v error -i "$1" -f s24le -c:a pcm_s24le -
    else
        ffmpeg -nostdin -v error -i "$1" -af "pan=mono|c0=c$(($2 - 1))" -f s24le -c:a pcm_s24le -
    fi
}
same_samples() { cmp -s <(samples "$1" "$2") <(samples "$3" "$4"); }

# How each kind of stereo goes by default, and what the summary says of it.
while read -r name decision; do
    "$renderer" --auto "$name.wav" -o "$name.out.wav" --report "$name.json" > "$name.txt" 2>&1
    check "$name: $decision" grep -q "^  channels          .*: $decision\$" "$name.txt"
done << 'EOF'
interview learned apart
pair learned together
panned learned together
one-sided learned together
EOF
check "interview: the decision names its different voices" grep -q "carry different voices" interview.txt
check "pair: the decision names one voice" grep -q "carry one voice" pair.txt

# The interview apart: every file of each channel as that channel's own mono render makes it.
mkdir alone
for channel in left right; do
    [ "$channel" = left ] && voice=host || voice=guest
    "$renderer" -q --auto "$voice.wav" -o "alone/$channel.wav" --delta "alone/$channel.delta.wav" \
        --save-state "alone/$channel.state" --report "alone/$channel.json"
done
"$renderer" --auto interview.wav -o apart.wav --delta apart.delta.wav --save-state apart.state \
    --save-preset presets --report apart.json > apart.txt 2>&1

for index in 0 1; do
    channel=$([ "$index" = 0 ] && echo left || echo right)
    number=$((index + 1))
    check "$channel: the output's channel is its mono render, sample for sample" \
        same_samples apart.wav "$number" "alone/$channel.wav" all
    check "$channel: the delta's channel is its mono render's delta" \
        same_samples apart.delta.wav "$number" "alone/$channel.delta.wav" all
    check "$channel: its saved state is its mono render's" cmp -s "apart.$channel.state" "alone/$channel.state"
    check "$channel: the report names it" [ "$(value apart.json files 0 apart "$index" channel)" = "$channel" ]

    for figure in sibilantMedianReductionDb speechP90ReductionDb speechPercentAbove1Db peakReductionDb; do
        check "$channel: $figure as rendered alone" \
            [ "$(value apart.json files 0 apart "$index" "$figure")" = "$(value "alone/$channel.json" files 0 "$figure")" ]
    done

    check "$channel: the learned setting as rendered alone" \
        [ "$(value apart.json files 0 apart "$index" learned pluginSettings)" = "$(value "alone/$channel.json" files 0 learned pluginSettings)" ]
    check "$channel: a VST3 preset of its own" [ -s "presets/vst3/interview.$channel.vstpreset" ]
    check "$channel: the summary tells a DAW a track of its own" \
        grep -q "^  $channel channel (as its own mono file; in a DAW, on a track of its own" apart.txt
done

check "the apart channels' settings differ (each learned from its own voice)" \
    [ "$(value apart.json files 0 apart 0 learned pluginSettings)" != "$(value apart.json files 0 apart 1 learned pluginSettings)" ]
check "no saved state for both channels at once" [ ! -e apart.state ]

# Staying together changes nothing: the same bytes and settings as forced together.
"$renderer" -q --auto --channels together pair.wav -o pair.together.wav --report pair.together.json
check "pair: the same bytes as --channels together" cmp -s pair.out.wav pair.together.wav
check "pair: the same learned setting as --channels together" \
    [ "$(value pair.json files 0 learned pluginSettings)" = "$(value pair.together.json files 0 learned pluginSettings)" ]
check "pair: no per-channel results" [ -z "$(value pair.json files 0 apart)" ]

# Forced either way.
"$renderer" --auto --channels together interview.wav -o forced-together.wav --report forced-together.json \
    > forced-together.txt 2>&1
check "--channels together: the interview goes together" [ -z "$(value forced-together.json files 0 apart)" ]
check "--channels together: says it was asked" \
    grep -q "^  channels          the two channels were asked to go together: learned together" forced-together.txt
"$renderer" -q --auto --channels apart panned.wav -o forced-apart.wav --report forced-apart.json
sox panned.wav panned-left.wav remix 1
"$renderer" -q --auto panned-left.wav -o panned-left.out.wav
check "--channels apart: the panned voice goes apart" [ "$(value forced-apart.json files 0 apart 1 channel)" = right ]
check "--channels apart: its left channel is that channel rendered alone" \
    same_samples forced-apart.wav 1 panned-left.out.wav all
if "$renderer" -q --channels sideways host.wav -o x.wav 2> refused.txt; then refused=0; else refused=1; fi
check "--channels sideways: refused" [ "$refused" = 1 ]
check "--channels sideways: with the allowed values" grep -q "together, apart" refused.txt

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
