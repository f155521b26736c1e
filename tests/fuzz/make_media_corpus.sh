#!/usr/bin/env bash
# Writes the seed corpus of the media fuzzer (media-corpus/ beside this script): a twentieth of a
# second of speech from the machine's own synthesiser in every format the media library's tests
# read (tests/media/make_fixtures.sh), made by ffmpeg and sox as users' tools make them, most of
# them a kilobyte or two; and the malformed and regression WAV, AIFF, FLAC, MP3 and Ogg files of
# the input fuzzer's corpus, which the new reader must refuse or read within its budgets as well.
# Only these are written anew: the media fuzzer's own findings (the regression-* files that are not
# the input fuzzer's) are kept.
set -euo pipefail
cd "$(dirname "$0")"
out=media-corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/seed-* "$out"/malformed-*

ff() { ffmpeg -nostdin -v error -y "$@"; }

espeak-ng -v en-us+klatt -w "$work/speech.wav" "sister"
sox "$work/speech.wav" -r 22050 -c 1 -b 16 "$work/clip.wav" trim 0.15 0.05 norm -1
clip=$work/clip.wav

ff -f lavfi -i color=c=red:s=8x8:d=1 -frames:v 1 "$work/cover.png"
cover=(-i "$work/cover.png" -map 0:a -map 1 -c:v copy -disposition:v attached_pic -metadata title=Sister)

sox "$clip" "$out/seed-16bit.wav"
sox "$clip" -b 24 -c 2 "$out/seed-24bit-stereo.wav"
sox "$clip" -e floating-point -b 32 "$out/seed-float.wav"
ff -i "$clip" -c:a pcm_f64le -bitexact "$out/seed-64bit-float.wav"
ff -i "$clip" -c:a pcm_alaw -bitexact "$out/seed-alaw.wav"
ff -i "$clip" -c:a pcm_mulaw -bitexact "$out/seed-mulaw.wav"
ff -i "$clip" -c:a adpcm_ima_wav -bitexact "$out/seed-ima-adpcm.wav"
ff -i "$clip" -c:a adpcm_ms -bitexact "$out/seed-ms-adpcm.wav"
sox "$clip" "$out/seed.w64"
sox "$clip" "$out/seed.aiff"
ff -i "$clip" -c:a pcm_f32be -bitexact "$out/seed.aifc"
ff -i "$clip" -bitexact "$out/seed.caf"
ff -i "$clip" "${cover[@]}" -bitexact "$out/seed-cover.flac"
ff -i "$clip" -c:a alac -bitexact "$out/seed-alac.m4a"
ff -i "$clip" "${cover[@]}" -c:a libmp3lame -b:a 32k -bitexact "$out/seed-cover.mp3"
ff -i "$clip" "${cover[@]}" -c:a aac -b:a 32k -bitexact "$out/seed-cover.m4a"
ff -i "$clip" -c:a aac -b:a 32k -bitexact "$out/seed.aac"
ff -i "$clip" -c:a libopus -b:a 16k -bitexact "$out/seed.opus"
ff -i "$clip" -c:a libopus -b:a 16k -bitexact "$out/seed-audio.webm"
ff -i "$clip" -c:a libvorbis -bitexact "$out/seed.ogg"
ff -i "$clip" -c:a wmav2 -b:a 32k -bitexact "$out/seed.wma"

picture=(-f lavfi -i testsrc=s=16x16:r=10:d=0.05 -i "$clip" -map 0:v -map 1:a -shortest -bitexact)
ff "${picture[@]}" -c:v libx264 -preset ultrafast -c:a aac -b:a 32k "$out/seed-video.mp4"
ff "${picture[@]}" -c:v libx264 -preset ultrafast -c:a aac -b:a 32k "$out/seed-video.mov"
ff "${picture[@]}" -c:v libx264 -preset ultrafast -c:a libopus -b:a 16k "$out/seed-video.mkv"
ff "${picture[@]}" -c:v libvpx -deadline realtime -c:a libopus -b:a 16k "$out/seed-video.webm"

cp input-corpus/malformed-* input-corpus/regression-* "$out/"
ls -l "$out"
