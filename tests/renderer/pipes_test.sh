#!/usr/bin/env bash
# The renderer in real pipelines: "-" as the input reads standard input, "-o -" writes the audio to
# standard output (the summary to standard error), between sox and ffmpeg as a user strings them
# together; /dev/stdin, a FIFO and a process substitution read the same way; what cannot work is
# refused with a reason. The copies kept of the streams go with the run, when it ends and when it
# is interrupted, and nothing else is left in the temporary folder.
# usage: pipes_test.sh RENDERER
set -euo pipefail
renderer=$1

work=$(mktemp -d)
writer=
cleanup() {
    [ -n "$writer" ] && kill "$writer" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir tmp
export TMPDIR=$work/tmp
shopt -s nullglob dotglob

# Three seconds of a low tone with bursts of hiss, and the same as FLAC, MP3 and M4A.
sox -n -r 48000 -c 1 -b 24 in.wav synth 3 sine 220 synth 3 pinknoise amod 0.4 2 norm -3
sox in.wav -b 16 in.flac
sox in.wav -C 192 in.mp3
ffmpeg -nostdin -v error -i in.wav -c:a aac -b:a 96k in.m4a
"$renderer" -q --preset L in.wav -o reference.wav

failures=0
check() { # description, then a command that succeeds when it holds
    local what=$1
    shift
    if "$@"; then
        echo "ok      $what"
    else
        echo "FAILED  $what"
        sed 's/^/        /' stderr.txt 2> /dev/null || true
        failures=$((failures + 1))
    fi
}
nothing_left_in_tmp() { local left=(tmp/*); [ ${#left[@]} -eq 0 ] || { echo "left in TMPDIR: ${left[*]}"; false; }; }
statuses() { [ "$1" = "$2" ] || { echo "exit statuses $1, expected $2"; false; }; }
# An exit status, the one expected, and a pattern its message must match in a file.
said() { [ "$1" -eq "$2" ] && grep -q "$3" "$4"; }

# The runs below are checked one by one, their failures counted.
set +e

# sox | vashorn-render - -o - | sox, every setting learned: learning reads the copy of standard
# input more than once.
sox in.wav -t wav - | "$renderer" - -o - 2> stderr.txt | sox -t wav - piped.wav
check "sox | vashorn-render - -o - | sox: all three succeed" statuses "${PIPESTATUS[*]}" "0 0 0"
check "  the summary is on standard error" grep -q "^standard input -> standard output$" stderr.txt
check "  the audio is whole: 3 s at 48 kHz" test "$(soxi -D piped.wav) $(soxi -r piped.wav)" = "3.000000 48000"
check "  nothing left in the temporary folder" nothing_left_in_tmp

# Standard output holds the very file a render to a file writes, and nothing else.
"$renderer" --preset L in.wav -o - > stdout.wav 2> stderr.txt
check "-o -: standard output holds the same bytes as -o FILE" cmp -s stdout.wav reference.wav
check "  and the summary goes to standard error" grep -q "^in.wav -> standard output$" stderr.txt

# ffmpeg writes a WAV to a pipe with its lengths left at 0xFFFFFFFF: all of it is read, with no
# note that it holds less than it claims.
ffmpeg -loglevel error -i in.wav -f wav - | "$renderer" --preset L - -o - 2> stderr.txt |
    ffmpeg -loglevel error -y -f wav -i - piped.flac
check "ffmpeg | vashorn-render - -o - | ffmpeg: all three succeed" statuses "${PIPESTATUS[*]}" "0 0 0"
check "  the audio is whole" test "$(soxi -s piped.flac)" = "$(soxi -s in.wav)"
check "  no note about the stream's lengths" bash -c '! grep -q "note" stderr.txt'

# Standard output in the format a file of the input's would come out in, where a pipe can take it:
# an M4A's index comes after its audio, so it comes out as WAV, and the summary says so.
"$renderer" -q --preset L - -o - < in.flac > out.flac 2> stderr.txt
check "a FLAC piped through comes out as FLAC" test "$(head -c 4 out.flac)" = "fLaC"
"$renderer" -q --preset L - -o - < in.mp3 > out-of-mp3 2> stderr.txt
check "an MP3 piped through comes out as MP3" test "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 out-of-mp3)" = mp3
"$renderer" --preset L - -o - < in.m4a 2> stderr.txt | ffmpeg -nostdin -v error -y -f wav -i - out-of-m4a.flac
check "an M4A piped through comes out as WAV, which ffmpeg reads from the pipe" statuses "${PIPESTATUS[*]}" "0 0"
check "  and the summary says why" grep -q "written as .* WAV: standard output cannot take M4A" stderr.txt
check "  the audio is whole" test "$(soxi -s out-of-m4a.flac)" = "$(ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 in.m4a)"

# Every other way a stream comes in: each read into a copy, its output named after it.
# shellcheck disable=SC2002 # a pipe, not the file, is what /dev/stdin is to be here
cat in.wav | "$renderer" -q --preset L /dev/stdin -o out-devstdin/ 2> stderr.txt
check "/dev/stdin on a pipe" test -s out-devstdin/stdin.wav
mkfifo take.fifo
cat in.wav > take.fifo &
"$renderer" -q --preset L take.fifo -o out-fifo/ 2> stderr.txt
check "a FIFO" test -s out-fifo/take.fifo.wav
"$renderer" -q --preset L <(cat in.flac) -o out-substituted/ 2> stderr.txt
substituted=(out-substituted/*.flac)
check "a process substitution" test ${#substituted[@]} -eq 1
check "  nothing left in the temporary folder" nothing_left_in_tmp

# What cannot work: each refused with its reason, nothing made.
"$renderer" in.wav in.flac -o - > /dev/null 2> stderr.txt
check "-o - with two inputs: status 2" test $? -eq 2
check "  with the reason" grep -q "writes one input's audio to standard output" stderr.txt
"$renderer" - -o out-empty/ < /dev/null 2> stderr.txt
check "empty standard input: status 1, said" said $? 1 "^vashorn-render: standard input: is empty$" stderr.txt
check "  no folder made" test ! -e out-empty
echo "not audio" | "$renderer" - -o out-text/ 2> stderr.txt
check "text on standard input: status 1, said" said $? 1 "standard input: is not an audio file" stderr.txt
check "  no folder made" test ! -e out-text
script -qec "$renderer in.wav -o -" /dev/null > terminal.txt 2>&1
check "-o - onto a terminal: status 2, said" said $? 2 "standard output is a terminal" terminal.txt

# A reader that goes away: the write fails with the system's reason, and the run cleans up.
"$renderer" -q --preset L - -o - < in.wav 2> stderr.txt | head -c 100 > /dev/null
check "a reader that stops early: status 1, Broken pipe" \
    said "${PIPESTATUS[0]}" 1 "cannot write to standard output: Broken pipe" stderr.txt
check "  nothing left in the temporary folder" nothing_left_in_tmp

# Interrupted while standard input is still coming in: status 130, the copy removed.
mkfifo slow.fifo
{
    head -c 100000 in.wav
    exec sleep 60 # the background job's own process, which the kill below ends
} > slow.fifo 2> /dev/null &
writer=$!
"$renderer" - -o out-interrupted/ < slow.fifo 2> stderr.txt &
renderer_pid=$!
for _ in $(seq 1000); do
    copies=(tmp/vashorn-render-*/input*/.copy.part-*)
    [ ${#copies[@]} -gt 0 ] && [ -s "${copies[0]}" ] && break
    sleep 0.01
done
kill -INT "$renderer_pid"
wait "$renderer_pid"
status=$?
kill "$writer" 2> /dev/null
writer=
check "interrupted reading standard input: status 130, said" \
    said "$status" 130 "^vashorn-render: standard input: interrupted$" stderr.txt
check "  nothing left in the temporary folder" nothing_left_in_tmp
check "  and no output folder made" test ! -e out-interrupted

[ "$failures" -eq 0 ]
