#!/usr/bin/env python3
"""What a written file says about itself, read back with ffprobe (an independent reader): its tags,
cover art and chapters kept from the input and nothing added, a copied video's packets the same
bit for bit (ffmpeg's framemd5), a WAV's chunks the same as the input's (no smpl chunk appears) and
the length the input had. Each input is written back by `vashorn-media convert`, as a render that
changes nothing would write it.

    tags_test.py <fixtures folder> <scratch folder> <vashorn-media command...>

The command is vashorn-media's path, after the emulator that runs it where it is cross-compiled (Wine).
"""
import json
import os
import shutil
import struct
import subprocess
import sys

fixtures, work, tool = sys.argv[1], sys.argv[2], sys.argv[3:]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# Tags a demuxer makes from a file's structure, not its tags: an MP4's brands and its tracks'
# handler names, a WAV's bext time reference. They are compared as any other, but not required
# across containers.
STRUCTURAL = {"major_brand", "minor_version", "compatible_brands", "handler_name", "vendor_id", "language",
              "time_reference", "encoded_by", "encoder"}
failures = []


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_format", "-show_streams", "-show_chapters", "-of", "json",
                          path], capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def tags_of(d):
    """The file's tags, keys in lower case: an Ogg file's are its stream's."""
    tags = {k.lower(): v for k, v in d["format"].get("tags", {}).items()}
    if d["format"]["format_name"] == "ogg":
        for s in d["streams"]:
            tags.update({k.lower(): v for k, v in s.get("tags", {}).items()})
    return tags


def pictures(d):
    return [s["codec_name"] for s in d["streams"] if s.get("disposition", {}).get("attached_pic")]


def chapters(d):
    return [(round(float(c["start_time"]), 2), c.get("tags", {}).get("title")) for c in d["chapters"]]


def audio_duration(d):
    audio = [s for s in d["streams"] if s["codec_type"] == "audio"]
    return float(audio[0]["duration"]) if audio and "duration" in audio[0] else float(d["format"]["duration"])


def video_packets(path):
    """The video's packets as stored: timestamps, flags and each one's MD5."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "V", "-show_entries",
                          "packet=pts,dts,duration,size,flags,data_hash", "-show_data_hash", "MD5", "-of", "compact",
                          path], capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def video_side_data(path):
    """The video streams' side data as ffprobe shows it: a display matrix's rotation above all."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "V", "-show_entries", "stream_side_data",
                          "-of", "compact", path], capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def wav_chunks(path):
    data = open(path, "rb").read()
    ids, i = [], 12
    while i + 8 <= len(data):
        size = struct.unpack("<I", data[i + 4:i + 8])[0]
        ids.append(data[i:i + 4].decode("latin-1"))
        i += 8 + size + (size & 1)
    return ids


def convert(name, *options):
    folder = os.path.join(work, name + "-" + "-".join(o.strip("-") for o in options))
    os.makedirs(folder, exist_ok=True)
    result = subprocess.run([*tool, "convert", os.path.join(fixtures, name), folder + "/", *options],
                            capture_output=True, text=True)
    if result.returncode != 0:
        failures.append(f"{name} {options}: convert failed: {result.stderr.strip()}")
        return None
    return next(line.split(": ", 1)[1] for line in result.stdout.splitlines() if line.startswith("output: "))


def check(name, *options, keeps_pictures=True, keeps_chapters=True):
    """`name` written back (as `options` ask) keeps its tags, cover art and chapters, adds none, and
    keeps its length; a video's packets and a WAV's chunks are compared too."""
    output = convert(name, *options)
    if output is None:
        return
    source, written = probe(os.path.join(fixtures, name)), probe(output)
    what = f"{name} {' '.join(options)}".strip()
    tags_in, tags_out = tags_of(source), tags_of(written)

    lost = {k: v for k, v in tags_in.items() if k not in STRUCTURAL and tags_out.get(k) != v}
    added = {k: v for k, v in tags_out.items() if k not in tags_in and k not in STRUCTURAL}
    if lost:
        failures.append(f"{what}: tags lost or changed: {lost} (written: {tags_out})")
    if added:
        failures.append(f"{what}: tags the input did not have: {added}")
    if not options and tags_in != tags_out:
        failures.append(f"{what}: written back in its own format with other tags: {tags_in} -> {tags_out}")

    if pictures(written) != (pictures(source) if keeps_pictures else []):
        failures.append(f"{what}: cover art {pictures(source)} written as {pictures(written)}")
    if chapters(written) != (chapters(source) if keeps_chapters else []):
        failures.append(f"{what}: chapters {chapters(source)} written as {chapters(written)}")
    # In another format the stated length counts another codec's padding: MediaTests counts frames.
    if not options and abs(audio_duration(written) - audio_duration(source)) > 0.001:
        failures.append(f"{what}: lasts {audio_duration(written)} s, the input {audio_duration(source)} s")

    if any(s["codec_type"] == "video" and not s.get("disposition", {}).get("attached_pic") for s in source["streams"]):
        if video_packets(output) != video_packets(os.path.join(fixtures, name)):
            failures.append(f"{what}: the video's packets are not the input's")
        if video_side_data(output) != video_side_data(os.path.join(fixtures, name)):
            failures.append(f"{what}: the video's side data {video_side_data(os.path.join(fixtures, name))} "
                            f"written as {video_side_data(output)}")
    if name.endswith(".wav") and output.endswith(".wav"):
        added_chunks = set(wav_chunks(output)) - set(wav_chunks(os.path.join(fixtures, name)))
        if added_chunks:
            failures.append(f"{what}: chunks the input did not have: {sorted(added_chunks)}")
    print(f"ok  {what}: {len(tags_out)} tags, pictures {pictures(written)}, chapters {len(chapters(written))}")


# Each format written back as itself.
for name in ["wav-16bit.wav", "wav-24bit.wav", "wav-float.wav", "aiff.aiff", "flac.flac", "mp3.mp3", "m4a.m4a",
             "opus.opus", "vorbis.ogg", "alac.m4a", "video.mp4", "video.mov", "video.mkv", "video.webm"]:
    check(name)

# Into another format: what it can hold is kept.
check("mp3.mp3", "--format", "flac", keeps_chapters=False)
check("m4a.m4a", "--format", "mp3")
check("mp3.mp3", "--format", "m4a")
check("mp3.mp3", "--format", "wav", keeps_pictures=False, keeps_chapters=False)
check("opus.opus", "--format", "mp3")

# A 16-bit WAV with LIST/INFO tags and a bext chunk comes back byte for byte.
output = convert("wav-16bit.wav")
if output and open(output, "rb").read() != open(os.path.join(fixtures, "wav-16bit.wav"), "rb").read():
    failures.append("wav-16bit.wav: written back with other bytes")

for failure in failures:
    print("FAIL", failure)
print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
