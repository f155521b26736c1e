#!/usr/bin/env bash
# Prints, as a Markdown table, what the media library does with each format: whether it reads it,
# the frames it reads (the recording has 13230 at 44.1 kHz, 14400 at Opus's 48 kHz), what it
# writes it back as and the frames that holds, whether the tags, cover art and chapters are kept
# (read back with ffprobe), and the seconds the read and write took. The files are made by ffmpeg
# and sox (tests/media/make_fixtures.sh); the library is driven by its command line, vashorn-media,
# as the renderer will drive it, with nothing turned down.
#
#   scripts/format-matrix.sh [build folder]     (default build/; builds vashorn-media if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-${VASHORN_BUILD_DIR:-build}}
tool=$build_dir/vashorn-media

if [ ! -x "$tool" ]; then
    VASHORN_BUILD_DIR=$build_dir VASHORN_TARGETS=vashorn-media bash scripts/build.sh > /dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash tests/media/make_fixtures.sh "$work/in" > /dev/null
mkdir -p "$work/out"

python3 - "$tool" "$work/in" "$work/out" <<'PYTHON'
import json, os, subprocess, sys

tool, inputs, outputs = sys.argv[1:4]
rows = [
    ("WAV 16-bit (tags, bext)", "wav-16bit.wav"), ("WAV 24-bit", "wav-24bit.wav"), ("WAV 32-bit float", "wav-float.wav"),
    ("WAV 64-bit float", "wav-64bit-float.wav"), ("WAV A-law", "wav-alaw.wav"), ("WAV µ-law", "wav-mulaw.wav"),
    ("WAV IMA ADPCM", "wav-ima-adpcm.wav"), ("WAV Microsoft ADPCM", "wav-ms-adpcm.wav"), ("Wave64", "w64.w64"),
    ("AIFF", "aiff.aiff"), ("AIFF-C (.aifc, float)", "aiff-c.aifc"), ("CAF", "caf.caf"),
    ("FLAC (tags, cover)", "flac.flac"), ("Apple Lossless (.m4a)", "alac.m4a"),
    ("MP3 (ID3v2.3, cover, chapters)", "mp3.mp3"), ("M4A AAC (tags, cover, chapters)", "m4a.m4a"),
    ("AAC (ADTS .aac)", "aac.aac"), ("Opus (.opus, tags, chapters)", "opus.opus"), ("Opus (.webm)", "opus.webm"),
    ("Ogg Vorbis (tags)", "vorbis.ogg"), ("WMA", "wma.wma"), ("MP4 video (H.264 + AAC, tags, chapters)", "video.mp4"),
    ("MOV video (H.264 + AAC)", "video.mov"), ("MKV video (H.264 + Opus)", "video.mkv"),
    ("WebM video (VP8 + Opus)", "video.webm"), ("WAV, 6 channels", "refuse-6-channels.wav"),
    ("WAV at 4 kHz", "refuse-4kHz.wav"), ("WAV cut short", "cut-short.wav"),
]
STRUCTURAL = {"major_brand", "minor_version", "compatible_brands", "handler_name", "vendor_id", "language",
              "time_reference", "encoded_by", "encoder"}


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_format", "-show_streams", "-show_chapters", "-of", "json",
                          path], capture_output=True, text=True).stdout
    return json.loads(out or "{}")


def described(d):
    tags = {k.lower(): v for k, v in d.get("format", {}).get("tags", {}).items()}
    if d.get("format", {}).get("format_name") == "ogg":
        for s in d["streams"]:
            tags.update({k.lower(): v for k, v in s.get("tags", {}).items()})
    tags = {k: v for k, v in tags.items() if k not in STRUCTURAL}
    pictures = sum(1 for s in d.get("streams", []) if s.get("disposition", {}).get("attached_pic"))
    return tags, pictures, len(d.get("chapters", []))


def field(text, name):
    return next((line.split(": ", 1)[1] for line in text.splitlines() if line.startswith(name + ": ")), "")


print("| format | read | frames read | written back as | frames written | tags, cover, chapters kept | seconds |")
print("|---|---|---|---|---|---|---|")
for label, name in rows:
    source = os.path.join(inputs, name)
    folder = os.path.join(outputs, name)
    os.makedirs(folder)
    result = subprocess.run([tool, "convert", source, folder + "/"], capture_output=True, text=True)
    if result.returncode != 0:
        reason = result.stderr.strip().split(": ", 1)[-1]
        print(f"| {label} | no: {reason} | | | | | |")
        continue
    output = field(result.stdout, "output")
    written = subprocess.run([tool, "info", output], capture_output=True, text=True).stdout
    (tags_in, pictures_in, chapters_in), (tags_out, pictures_out, chapters_out) = described(probe(source)), described(probe(output))
    kept = sum(1 for k, v in tags_in.items() if tags_out.get(k) == v)
    extra = len(set(tags_out) - set(tags_in))
    keeps = f"{kept}/{len(tags_in)} tags" + (f", {extra} added" if extra else "")
    if pictures_in:
        keeps += f", cover {pictures_out}/{pictures_in}"
    if chapters_in:
        keeps += f", chapters {chapters_out}/{chapters_in}"
    note = field(result.stdout, "note")
    read = "yes" + (f" ({note})" if note else "")
    print(f"| {label} | {read} | {field(result.stdout, 'frames read')} | {field(result.stdout, 'written as')} "
          f"| {field(written, 'frames')} | {keeps} | {field(result.stdout, 'seconds')} |")
PYTHON
