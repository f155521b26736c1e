#!/usr/bin/env bash
# vashorn-render.exe under Wine de-esses the example recording as the demo does (every setting
# learned from it, --auto --filter-mode auto), from and into folders whose names hold spaces and non-ASCII
# characters, and matches the Linux renderer's output on the same input to within -100 dBFS peak,
# with the same learned settings; the same for FLAC, MP3 and Ogg Vorbis copies of the recording;
# and with --ride, the same threshold automation and samples.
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
# FLAC, MP3 and Ogg Vorbis through the MinGW builds of libFLAC, libmpg123 and libvorbis: the same
# recording in each, rendered with the learned settings' fixed counterpart (a preset), must come
# out as FLAC (a lossy input's result is written losslessly) with the Linux samples.
sox "$inputs/speech example.wav" "$inputs/speech example.flac"
sox "$inputs/speech example.wav" -C 128 "$inputs/speech example.mp3"
sox "$inputs/speech example.wav" "$inputs/speech example.ogg"
for format in flac mp3 ogg; do
    input="$inputs/speech example.$format"
    mkdir -p "$work/linux/$format" "$outputs/$format"
    "$native_render" --quiet --preset L "$input" -o "$work/linux/$format/"
    wine "$windows_render" --quiet --preset L "$(windows_path "$input")" \
        -o "$(windows_path "$outputs/$format")\\" || fail "vashorn-render.exe cannot render $format"
    output="$outputs/$format/speech example.flac"
    [ "$(soxi -t "$output")" = flac ] || fail "the Windows renderer's output of $format is not FLAC"
    difference=$(peak_difference_db "$work/linux/$format/speech example.flac" "$output")
    echo "$format, preset L: peak difference Linux - Windows: $difference dBFS"
    at_most "$difference" -100 || fail "the outputs of $format differ by more than -100 dBFS"
done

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
