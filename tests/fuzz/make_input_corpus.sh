#!/usr/bin/env bash
# Writes the seed corpus of the input fuzzer (input-corpus/ beside this script): a tenth of a second
# of speech from the machine's own synthesiser, as the encoders podcasters and studios use write it
# (sox: WAV at 16 and 24 bits and in floating point, AIFF, FLAC, MP3, Ogg Vorbis; ffmpeg: MP3
# with an encoder tag), and the
# malformed files the renderer once believed, each named for what it does wrong. The regression
# inputs the fuzzer finds are added by hand (regression-*).
set -euo pipefail
cd "$(dirname "$0")"
out=input-corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

espeak-ng -v en-us+klatt -w "$work/speech.wav" "sister"
sox "$work/speech.wav" -r 48000 "$work/clip.wav" trim 0.15 0.1 norm -1

sox "$work/clip.wav" -b 16 "$out/seed-16bit-mono.wav"
sox "$work/clip.wav" -b 24 -c 2 "$out/seed-24bit-stereo.wav"
sox "$work/clip.wav" -e floating-point -b 32 "$out/seed-float.wav"
sox "$work/clip.wav" -b 16 "$out/seed-16bit.aiff"
sox "$work/clip.wav" -b 24 "$out/seed-24bit.flac"
# sox's MP3 has no encoder tag, so its length counts whole frames; ffmpeg's (as LAME's own) has
# one, with the encoder's delay and padding that a gapless decoder leaves out.
sox "$work/clip.wav" -r 44100 "$out/seed-untagged.mp3"
ffmpeg -v error -i "$work/clip.wav" -ar 44100 -c:a libmp3lame -b:a 64k -bitexact "$out/seed.mp3"
sox "$work/clip.wav" "$out/seed.ogg"

# The malformed WAVs: 16-bit mono, each with one field that lies about the file.
python3 - "$out" <<'PYTHON'
import math, struct, sys
out = sys.argv[1]

def wav(name, channels=1, rate=48000, bits=16, frames=200, data_claim=None, fmt_claim=16):
    block = (channels * bits // 8) & 0xffff
    data = b"".join(struct.pack("<h", int(3000 * math.sin(i / 5.0))) for i in range(frames))
    fmt = struct.pack("<HHIIHH", 1, channels & 0xffff, rate, (rate * block) & 0xffffffff, block, bits)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", fmt_claim) + fmt + b"data"
            + struct.pack("<I", len(data) if data_claim is None else data_claim) + data)
    open(f"{out}/{name}", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)

wav("malformed-data-claims-4GB.wav", data_claim=0xfffffff0)
wav("malformed-format-claims-2GB.wav", fmt_claim=0x80000000)
wav("malformed-65535-channels.wav", channels=65535, frames=0)
wav("malformed-rate-1Hz.wav", rate=1)
PYTHON
ls -l "$out"
