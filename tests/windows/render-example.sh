#!/usr/bin/env bash
# vashorn-render.exe under Wine de-esses the example recording as the demo does (every setting
# learned from it, --auto --filter-mode auto), from and into folders whose names hold spaces and non-ASCII
# characters, and matches the Linux renderer's output on the same input to within -100 dBFS peak,
# with the same learned settings. FLAC, MP3, Ogg Vorbis, M4A and Opus copies of the recording and an
# MP4 with video, through the media library's FFmpeg built for Windows, come back in their own
# format as on Linux: the lossless one and each lossy one's result kept lossless (--format flac)
# with the Linux samples, each lossy one encoded again no further from Linux's than two encodings
# can be (twice as far as the encoder moves it from the lossless result), the video's packets as
# they were. And with --ride, the same threshold automation and samples.
#
# usage: render-example.sh SOURCE_DIR WINDOWS_RENDER NATIVE_RENDER WINE_PREFIX WORK_DIR
set -euo pipefail
# shellcheck source=tests/windows/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 5 ] || fail "usage: $0 SOURCE_DIR WINDOWS_RENDER NATIVE_RENDER WINE_PREFIX WORK_DIR"
source_dir=$1
windows_render=$2
native_render=$3
work=$5

require_command sox sox
require_command ffmpeg ffmpeg
[ -x "$native_render" ] || fail "no Linux renderer at $native_render: build it first (scripts/build.sh)"
use_wine_prefix "$4"
fresh_dir "$work"

# The names a Windows user's folders may well have.
inputs="$work/Aufnahmen Übung – 録音"
outputs="$work/Entesst é 録音"
mkdir -p "$inputs"
bash "$source_dir/scripts/make-example.sh" "$inputs/speech example.wav"

settings=(--auto --filter-mode auto)
"$native_render" "${settings[@]}" "$inputs/speech example.wav" -o "$work/linux/" > "$work/linux.txt"

wine "$windows_render" "${settings[@]}" "$(windows_path "$inputs/speech example.wav")" \
    -o "$(windows_path "$outputs")\\" > "$work/windows.txt" || { cat "$work/windows.txt"; fail "vashorn-render.exe failed"; }
tr -d '\r' < "$work/windows.txt" > "$work/windows-lf.txt"

[ -f "$outputs/speech example.wav" ] || { cat "$work/windows-lf.txt"; fail "no output in \"$outputs\""; }

linux_learned=$(grep '^ *learned ' "$work/linux.txt")
windows_learned=$(grep '^ *learned ' "$work/windows-lf.txt")
echo "Linux:   $linux_learned"
echo "Windows: $windows_learned"
[ "$linux_learned" = "$windows_learned" ] || fail "the two renderers learned different settings"

difference=$(peak_difference_db "$work/linux/speech example.wav" "$outputs/speech example.wav")
echo "peak difference Linux - Windows: $difference dBFS"
at_most "$difference" -100 || fail "the outputs differ by more than -100 dBFS"
# decoded_difference_db A B: the peak of A - B in dBFS, both decoded by ffmpeg (which reads every
# format written) to 32-bit float first.
decoded_difference_db() {
    ffmpeg -nostdin -v error -y -i "$1" -c:a pcm_f32le "$work/a.wav"
    ffmpeg -nostdin -v error -y -i "$2" -c:a pcm_f32le "$work/b.wav"
    peak_difference_db "$work/a.wav" "$work/b.wav"
}

codec_of() { ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$1"; }

# The same recording in each format, rendered with the learned settings' fixed counterpart (a
# preset) on both: each must come back in its own codec, as a file of its own name.
sox "$inputs/speech example.wav" "$inputs/speech example.flac"
sox "$inputs/speech example.wav" -C 128 "$inputs/speech example.mp3"
sox "$inputs/speech example.wav" "$inputs/speech example.ogg"
ffmpeg -nostdin -v error -i "$inputs/speech example.wav" -c:a aac -b:a 96k "$inputs/speech example.m4a"
ffmpeg -nostdin -v error -i "$inputs/speech example.wav" -c:a libopus -b:a 48k "$inputs/speech example.opus"
ffmpeg -nostdin -v error -f lavfi -i testsrc=s=64x48:r=25:d=5 -i "$inputs/speech example.wav" -map 0:v -map 1:a \
    -shortest -c:v libx264 -preset ultrafast -c:a aac -b:a 96k "$inputs/speech example.mp4"
for format in flac mp3 ogg m4a opus mp4; do
    input="$inputs/speech example.$format"
    for as in flac own; do
        [ "$format" = flac ] && [ "$as" = flac ] && continue
        options=(--quiet --preset L)
        [ "$as" = flac ] && options+=(--format flac)
        mkdir -p "$work/linux/$format-$as" "$outputs/$format-$as"
        "$native_render" "${options[@]}" "$input" -o "$work/linux/$format-$as/"
        wine "$windows_render" "${options[@]}" "$(windows_path "$input")" \
            -o "$(windows_path "$outputs/$format-$as")\\" || fail "vashorn-render.exe cannot render $format"
        name="speech example.$format"
        [ "$as" = flac ] && name="speech example.flac"
        linux_output="$work/linux/$format-$as/$name" windows_output="$outputs/$format-$as/$name"
        [ -f "$windows_output" ] || fail "the Windows renderer wrote no $name"
        [ "$(codec_of "$windows_output")" = "$(codec_of "$linux_output")" ] \
            || fail "the Windows renderer wrote $format as $(codec_of "$windows_output"), the Linux one as $(codec_of "$linux_output")"
        difference=$(decoded_difference_db "$linux_output" "$windows_output")
        # Lossless, the same samples. Encoded again, the platforms' C libraries round differently
        # and an encoder's choices follow: two encodings, each as far from the lossless result as
        # the encoder moves it (measured on Linux), are at most twice that far apart (+6 dB).
        limit=-100
        if [ "$as" = own ] && [ "$format" != flac ]; then
            encoder=$(decoded_difference_db "$linux_output" "$work/linux/$format-flac/speech example.flac")
            limit=$(awk -v e="$encoder" 'BEGIN { printf "%.2f", e + 6.02 }')
        fi
        echo "$format as $as ($(codec_of "$windows_output")), preset L: peak difference Linux - Windows: $difference dBFS (at most $limit)"
        at_most "$difference" "$limit" || fail "the outputs of $format as $as differ by more than $limit dBFS"
    done
done

video_packets() {
    ffprobe -v error -select_streams V -show_entries packet=pts,dts,size,flags,data_hash -show_data_hash MD5 \
        -of compact "$1"
}
[ "$(video_packets "$outputs/mp4-own/speech example.mp4")" = "$(video_packets "$inputs/speech example.mp4")" ] \
    || fail "the Windows renderer changed the video's packets"

# A ride (--ride): the same threshold automation, line for line, and the same samples.
ride_settings=(--quiet --auto --ride --filter-mode auto)
"$native_render" "${ride_settings[@]}" "$inputs/speech example.wav" -o "$work/linux/ridden.wav" \
    --save-state "$work/linux/ridden.state"
wine "$windows_render" "${ride_settings[@]}" "$(windows_path "$inputs/speech example.wav")" \
    -o "$(windows_path "$outputs/ridden.wav")" --save-state "$(windows_path "$outputs/ridden.state")" \
    || fail "vashorn-render.exe --ride failed"
[ -s "$outputs/ridden.ride.txt" ] || fail "the Windows renderer wrote no ride automation"
cmp -s "$work/linux/ridden.ride.txt" "$outputs/ridden.ride.txt" || fail "the two renderers rode differently"
difference=$(peak_difference_db "$work/linux/ridden.wav" "$outputs/ridden.wav")
echo "ride ($(grep -vc '^#' "$outputs/ridden.ride.txt") changes): peak difference Linux - Windows: $difference dBFS"
at_most "$difference" -100 || fail "the ridden outputs differ by more than -100 dBFS"

echo "PASS: vashorn-render.exe under Wine renders the example as the Linux renderer does, ridden too"
