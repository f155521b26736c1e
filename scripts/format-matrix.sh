#!/usr/bin/env bash
# Prints, as a Markdown table, what the renderer does with each format users have: whether it reads
# it (or why not), what it writes it back as (from its summary), whether the tags, cover art and
# chapters are kept (read back with ffprobe), and the seconds the whole run took, each file rendered
# as a user renders it: `vashorn-render FILE -o out/ --preset L`. The files, a third of a second of
# speech each, are made by ffmpeg and sox (tests/media/make_fixtures.sh).
#
#   scripts/format-matrix.sh [build folder]     (default build/; builds vashorn-render if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-${VASHORN_BUILD_DIR:-build}}
renderer=$build_dir/vashorn-render

if [ ! -x "$renderer" ]; then
    VASHORN_BUILD_DIR=$build_dir VASHORN_TARGETS=vashorn-render bash scripts/build.sh > /dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash tests/media/make_fixtures.sh "$work/in" > /dev/null
mkdir -p "$work/out"

python3 - "$renderer" "$work/in" "$work/out" <<'PYTHON'
import json, os, subprocess, sys, time

renderer, inputs, outputs = sys.argv[1:4]
rows = [
    ("WAV 16-bit (LIST/INFO, bext)", "wav-16bit.wav"), ("WAV 24-bit", "wav-24bit.wav"),
    ("WAV 32-bit float", "wav-float.wav"), ("WAV 64-bit float", "wav-64bit-float.wav"), ("WAV A-law", "wav-alaw.wav"),
    ("WAV µ-law", "wav-mulaw.wav"), ("WAV IMA ADPCM", "wav-ima-adpcm.wav"), ("WAV Microsoft ADPCM", "wav-ms-adpcm.wav"),
    ("Wave64", "w64.w64"), ("AIFF", "aiff.aiff"), ("AIFF-C (.aifc, float)", "aiff-c.aifc"), ("CAF", "caf.caf"),
    ("FLAC (tags, cover)", "flac.flac"), ("Apple Lossless (.m4a)", "alac.m4a"),
    ("MP3 (ID3v2.3, cover, chapters)", "mp3.mp3"), ("M4A AAC (tags, cover, chapters)", "m4a.m4a"),
    ("AAC (ADTS .aac)", "aac.aac"), ("Opus (.opus, tags, chapters)", "opus.opus"), ("Opus (.webm)", "opus.webm"),
    ("Ogg Vorbis (tags)", "vorbis.ogg"), ("WMA", "wma.wma"), ("MP4 video (H.264 + AAC, tags, chapters)", "video.mp4"),
    ("MOV video (H.264 + AAC)", "video.mov"), ("MKV video (H.264 + Opus, cover attached)", "video.mkv"),
    ("WebM video (VP8 + Opus)", "video.webm"), ("WAV, 6 channels", "refuse-6-channels.wav"),
    ("WAV at 4 kHz", "refuse-4kHz.wav"), ("text named .wav", "refuse-text.wav"), ("WAV cut short", "cut-short.wav"),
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
    pictures = sum(1 for s in d.get("streams", []) if s.get("disposition", {}).get("attached_pic")
                   or s.get("codec_type") == "attachment")
    return tags, pictures, len(d.get("chapters", []))


def summary_field(text, name):
    return next((line.split(name, 1)[1].strip() for line in text.splitlines() if line.startswith("  " + name)), "")


print("| format | read | written back as | tags, cover, chapters kept | seconds |")
print("|---|---|---|---|---|")
for label, name in rows:
    source = os.path.join(inputs, name)
    folder = os.path.join(outputs, name)
    report = folder + ".json"
    started = time.monotonic()
    result = subprocess.run([renderer, source, "-o", folder + "/", "--preset", "L", "--report", report],
                            capture_output=True, text=True)
    seconds = time.monotonic() - started
    if result.returncode != 0:
        reason = result.stderr.strip().split(": ", 2)[-1]
        print(f"| {label} | no: \"{reason}\" | | | |")
        continue
    entry = json.load(open(report))["files"][0]
    output = os.path.join(os.getcwd(), entry["output"])
    duration = summary_field(result.stdout, "duration")
    read_as = duration[duration.find("(") + 1:duration.rfind(")")]
    written = summary_field(result.stdout, "written as")
    written_as = (written.split(": ", 1)[0] + " (encoded again)" if "encoded again" in written
                  else written.split(": ", 1)[0] if written else f"{read_as}, as it came")
    written_as += f", {os.path.basename(output)}"
    (tags_in, pictures_in, chapters_in), (tags_out, pictures_out, chapters_out) = described(probe(source)), \
        described(probe(output))
    kept = sum(1 for k, v in tags_in.items() if tags_out.get(k) == v)
    extra = len(set(tags_out) - set(tags_in))
    keeps = (f"{kept}/{len(tags_in)} tags" if tags_in else "no tags") + (f", {extra} added" if extra else "")
    if pictures_in:
        keeps += f", cover {pictures_out}/{pictures_in}"
    if chapters_in:
        keeps += f", chapters {chapters_out}/{chapters_in}"
    note = summary_field(result.stdout, "note")
    read = f"yes: {read_as}" + (f" ({note})" if note and "sibilants lost" not in note else "")
    print(f"| {label} | {read} | {written_as} | {keeps} | {seconds:.2f} |")
PYTHON
