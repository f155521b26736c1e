#!/usr/bin/env python3
"""What vashorn-render writes, read back with ffprobe (an independent reader), for the files users
publish: an MP3 (ID3v2.3, cover, chapters), an M4A (AAC, cover, chapters), a FLAC (Vorbis comments,
cover), a WAV with LIST/INFO and bext, and an MP4 with video (tags, chapters). Each de-essed with a
preset comes back in its own container and codec, with the same streams, the same length to the
sample, the same tags, cover art and chapters and none added, a WAV with the very chunks it had
(every byte but the audio's the same), a video's packets the same bit for bit; the report names the
codec and the bit rate ffprobe finds. In another format (--format), what it can hold is kept. A
second audio track asked for (--stream) is the one de-essed, the rest copied.

    tags_test.py <vashorn-render> <source folder> <scratch folder>
"""
import json
import os
import shutil
import struct
import subprocess
import sys

renderer, source_dir, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
fixtures = os.path.join(work, "in")
subprocess.run(["bash", os.path.join(source_dir, "tests/media/make_fixtures.sh"), fixtures], check=True,
               stdout=subprocess.DEVNULL)

# Tags a demuxer makes from a file's structure, not its tags.
STRUCTURAL = {"major_brand", "minor_version", "compatible_brands", "handler_name", "vendor_id", "language",
              "time_reference", "encoded_by", "encoder"}
failures = []


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_format", "-show_streams", "-show_chapters", "-of", "json",
                          path], capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def tags_of(d):
    return {k.lower(): v for k, v in d["format"].get("tags", {}).items()}


def streams_of(d):
    return [(s["codec_type"], s["codec_name"], bool(s.get("disposition", {}).get("attached_pic")),
             s.get("sample_rate"), s.get("channels")) for s in d["streams"]]


def audio_length(d):
    """The audio stream's length as its container states it, in its own time base's units."""
    audio = next(s for s in d["streams"] if s["codec_type"] == "audio")
    return audio.get("duration_ts"), audio.get("time_base")


def chapters(d):
    return [(round(float(c["start_time"]), 2), c.get("tags", {}).get("title")) for c in d["chapters"]]


def video_packets(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "V", "-show_entries",
                          "packet=pts,dts,duration,size,flags,data_hash", "-show_data_hash", "MD5", "-of", "compact",
                          path], capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def wav_chunks(path):
    """A WAV's chunks, each with its bytes, but the audio's."""
    data = open(path, "rb").read()
    chunks, i = [], 12
    while i + 8 <= len(data):
        size = struct.unpack("<I", data[i + 4:i + 8])[0]
        name = data[i:i + 4].decode("latin-1")
        chunks.append((name, size if name == "data" else data[i + 8:i + 8 + size]))
        i += 8 + size + (size & 1)
    return chunks


def render(name, *options):
    folder = os.path.join(work, name + "".join(options))
    report = folder + ".json"
    result = subprocess.run([renderer, "--preset", "L", os.path.join(fixtures, name), "-o", folder + "/", "--report",
                             report, *options], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append(f"{name} {options}: vashorn-render failed: {result.stderr.strip()}")
        return None, None
    entry = json.load(open(report))["files"][0]
    return os.path.join(os.getcwd(), entry["output"]), entry


def check_own_format(name):
    output, entry = render(name)
    if output is None:
        return
    source_path = os.path.join(fixtures, name)
    source, written = probe(source_path), probe(output)

    if os.path.basename(output) != name:
        failures.append(f"{name}: written as {os.path.basename(output)}")
    if written["format"]["format_name"] != source["format"]["format_name"]:
        failures.append(f"{name}: container {source['format']['format_name']} written as "
                        f"{written['format']['format_name']}")
    if streams_of(written) != streams_of(source):
        failures.append(f"{name}: streams {streams_of(source)} written as {streams_of(written)}")
    if audio_length(written) != audio_length(source):
        failures.append(f"{name}: the audio lasts {audio_length(written)}, the input's {audio_length(source)}")

    tags_in, tags_out = tags_of(source), tags_of(written)
    if {k: v for k, v in tags_in.items() if k not in STRUCTURAL} != {k: v for k, v in tags_out.items()
                                                                      if k not in STRUCTURAL}:
        failures.append(f"{name}: tags {tags_in} written as {tags_out}")
    if chapters(written) != chapters(source):
        failures.append(f"{name}: chapters {chapters(source)} written as {chapters(written)}")
    if any(s[0] == "video" and not s[2] for s in streams_of(source)) and video_packets(output) != video_packets(
            source_path):
        failures.append(f"{name}: the video's packets are not the input's")
    if name.endswith(".wav") and wav_chunks(output) != wav_chunks(source_path):
        failures.append(f"{name}: chunks {[c[0] for c in wav_chunks(source_path)]} written as "
                        f"{[c[0] for c in wav_chunks(output)]}, or with other bytes")

    # The report describes the file written: its codec, and its bit rate or its bit depth.
    audio = next(s for s in written["streams"] if s["codec_type"] == "audio")
    if entry["codec"] != audio["codec_name"]:
        failures.append(f"{name}: the report's codec {entry['codec']}, ffprobe's {audio['codec_name']}")
    if "bitRateKbps" in entry and "bit_rate" in audio and abs(entry["bitRateKbps"] - int(audio["bit_rate"]) / 1000) > 16:
        failures.append(f"{name}: the report's bit rate {entry['bitRateKbps']} kb/s, ffprobe's {audio['bit_rate']}")
    if "bitsPerSample" in entry and audio.get("bits_per_raw_sample", audio.get("bits_per_sample")) not in (
            str(entry["bitsPerSample"]), entry["bitsPerSample"]):
        failures.append(f"{name}: the report's {entry['bitsPerSample']} bits, ffprobe's {audio}")
    print(f"ok  {name}: {streams_of(written)}, {len(tags_out)} tags, chapters {len(chapters(written))}")


def check_other_format(name, format_name, keeps_pictures, keeps_chapters):
    output, _ = render(name, "--format", format_name)
    if output is None:
        return
    source, written = probe(os.path.join(fixtures, name)), probe(output)
    lost = {k: v for k, v in tags_of(source).items() if k not in STRUCTURAL and tags_of(written).get(k) != v}
    added = set(tags_of(written)) - set(tags_of(source)) - STRUCTURAL
    pictures = [s for s in streams_of(written) if s[2]]
    if lost or added:
        failures.append(f"{name} as {format_name}: tags lost {lost}, added {added}")
    if bool(pictures) != keeps_pictures or bool(chapters(written)) != keeps_chapters:
        failures.append(f"{name} as {format_name}: pictures {pictures}, chapters {chapters(written)}")
    print(f"ok  {name} as {format_name}: {os.path.basename(output)}")


def packets(path, stream):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", str(stream), "-show_entries",
                          "packet=pts,size,data_hash", "-show_data_hash", "MD5", "-of", "compact", path],
                         capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def check_stream_asked_for():
    """A video with two audio tracks, the second de-essed (--stream 2, ffprobe's number): the video and
    the first track come back packet for packet, the second encoded again in its own codec."""
    name = "two-tracks.mkv"
    source = os.path.join(fixtures, name)
    clip = os.path.join(fixtures, "clip.wav")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=s=64x48:r=25:d=0.3", "-i", clip,
                    "-i", clip, "-map", "0:v", "-map", "1:a", "-map", "2:a", "-shortest", "-c:v", "libx264", "-preset",
                    "ultrafast", "-c:a:0", "aac", "-c:a:1", "libopus", "-bitexact", source], check=True)
    output, _ = render(name, "--stream", "2")
    if output is None:
        return
    if streams_of(probe(output)) != streams_of(probe(source)):
        failures.append(f"{name} --stream 2: streams {streams_of(probe(source))} written as {streams_of(probe(output))}")
    for stream, same in ((0, True), (1, True), (2, False)):
        if (packets(output, stream) == packets(source, stream)) != same:
            failures.append(f"{name} --stream 2: stream {stream} " + ("changed" if same else "is not de-essed"))
    print(f"ok  {name} --stream 2: {streams_of(probe(output))}")


for name in ["mp3.mp3", "m4a.m4a", "flac.flac", "wav-16bit.wav", "video.mp4"]:
    check_own_format(name)

check_other_format("mp3.mp3", "flac", keeps_pictures=True, keeps_chapters=False)
check_other_format("m4a.m4a", "mp3", keeps_pictures=True, keeps_chapters=True)
check_stream_asked_for()

for failure in failures:
    print("FAIL", failure)
print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
