#!/usr/bin/env bash
# Makes the media library's test files into <folder>: one short recording (a third of a second of
# synthetic speech, 13230 frames of stereo at 44.1 kHz) in every format the tests read, made by
# ffmpeg and sox as users' own tools make them, some with tags, cover art and chapters. Also the
# files that must be refused or are cut short. Seconds to make, a few kilobytes each.
#
#   make_fixtures.sh <folder>
set -euo pipefail

out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -nostdin -v error -y "$@"; }

espeak-ng -v en-us+klatt -w speech.wav "sister sings"
sox speech.wav -r 44100 -c 2 -b 16 clip.wav trim 0.1 0.3 norm -1

# The tags, chapters and cover art the tagged files carry.
cat > meta.txt <<'META'
;FFMETADATA1
title=Sister sings
artist=Vash Test
album=Fixtures
date=2024
comment=a comment
[CHAPTER]
TIMEBASE=1/1000
START=0
END=150
title=One
[CHAPTER]
TIMEBASE=1/1000
START=150
END=300
title=Two
META
ff -f lavfi -i color=c=red:s=32x32:d=1 -frames:v 1 cover.png
tagged=(-i meta.txt -map_metadata 1 -map_chapters 1)
with_cover=(-i meta.txt -i cover.png -map 0:a -map 2 -map_metadata 1 -map_chapters 1 -c:v copy -disposition:v attached_pic)

# WAV in each of its encodings; the 16-bit one with LIST/INFO tags and a bext chunk.
ff -i clip.wav "${tagged[@]}" -write_bext 1 -metadata description="Take one" -metadata originator="Vash Test" \
    -c:a pcm_s16le -bitexact wav-16bit.wav
sox clip.wav -b 24 wav-24bit.wav
sox clip.wav -e floating-point -b 32 wav-float.wav
ff -i clip.wav -c:a pcm_f64le -bitexact wav-64bit-float.wav
ff -i clip.wav -c:a pcm_alaw -bitexact wav-alaw.wav
ff -i clip.wav -c:a pcm_mulaw -bitexact wav-mulaw.wav
ff -i clip.wav -c:a adpcm_ima_wav -bitexact wav-ima-adpcm.wav
ff -i clip.wav -c:a adpcm_ms -bitexact wav-ms-adpcm.wav
sox clip.wav w64.w64
sox clip.wav aiff.aiff
ff -i clip.wav -c:a pcm_f32be -bitexact aiff-c.aifc
ff -i clip.wav -bitexact caf.caf
ff -i clip.wav "${with_cover[@]}" -bitexact flac.flac
ff -i clip.wav -c:a alac -bitexact alac.m4a

# The lossy formats, as phones, players and encoders write them.
ff -i clip.wav "${with_cover[@]}" -c:a libmp3lame -b:a 96k -id3v2_version 3 -bitexact mp3.mp3
ff -i clip.wav "${with_cover[@]}" -c:a aac -b:a 96k -bitexact m4a.m4a
ff -i clip.wav -c:a aac -b:a 96k -bitexact aac.aac
ff -i clip.wav "${tagged[@]}" -c:a libopus -b:a 48k -bitexact opus.opus
ff -i clip.wav -c:a libopus -b:a 48k -bitexact opus.webm
ff -i clip.wav "${tagged[@]}" -c:a libvorbis -b:a 96k -bitexact vorbis.ogg
ff -i clip.wav -c:a wmav2 -b:a 96k -bitexact wma.wma

# Speech in a video: a few frames of a tiny picture beside the audio; the MKV with its cover art
# attached, as Matroska keeps it.
picture=(-f lavfi -i testsrc=s=64x48:r=25:d=0.3 -i clip.wav)
both=(-map 0:v -map 1:a -shortest -bitexact)
ff "${picture[@]}" -i meta.txt "${both[@]}" -map_metadata 2 -map_chapters 2 -c:v libx264 -preset ultrafast -c:a aac \
    -b:a 64k video.mp4
# The MOV as a phone held upright records it: the picture turned by the stream's display matrix.
ff "${picture[@]}" "${both[@]}" -c:v libx264 -preset ultrafast -c:a aac -b:a 64k upright.mov
ff -i upright.mov -map 0 -c copy -metadata:s:v:0 rotate=90 -bitexact video.mov
rm upright.mov
# The MKV with B-frames in a pyramid, as x264 and x265 write them by default: Matroska keeps no
# decode times.
ff "${picture[@]}" "${both[@]}" -c:v libx264 -preset veryfast -c:a libopus -b:a 48k -attach cover.png \
    -metadata:s:t mimetype=image/png video.mkv
ff "${picture[@]}" "${both[@]}" -c:v libvpx -deadline realtime -c:a libopus -b:a 48k video.webm

# What must be refused, and what is cut short.
sox -n -r 44100 -c 6 -b 16 refuse-6-channels.wav synth 0.05 sine 440
sox -n -r 4000 -c 1 -b 16 refuse-4kHz.wav synth 0.05 sine 440
echo "not a sound at all" > refuse-text.wav
head -c 20000 clip.wav > cut-short.wav
# A WAV whose data chunk claims 4 GB over 200 bytes: "hours in a few bytes".
python3 - <<'PYTHON'
import struct
data = bytes(400)
fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", 0xfffffff0) + data
open("claims-4GB.wav", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PYTHON

rm -f speech.wav meta.txt
