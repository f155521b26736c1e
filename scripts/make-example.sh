#!/usr/bin/env bash
# Makes the example recording that the demo de-esses: sibilant-heavy sentences spoken by the
# machine's own speech synthesiser (espeak-ng), resampled to 48 kHz with sox and stored as a
# 24-bit mono WAV. Nothing is copied from elsewhere, so every run makes the same file afresh.
#
# usage: scripts/make-example.sh [OUT.wav]     (default build/example/speech.wav)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-${VASHORN_BUILD_DIR:-build}/example/speech.wav}
mkdir -p "$(dirname "$out")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Tongue-twisters full of s, sh, z, ch and t sounds: the consonants a de-esser exists for.
text="She sells sea shells by the sea shore, and the shells she sells are surely sea shells.
Six slick, slim saplings stood still as the summer sun set.
Sister Susie's sewing shirts for soldiers; such skill at sewing shirts my shy young sister Susie shows.
Chess champions choose sharp, precise, successive strikes.
The sixth sick sheik's sixth sheep's sick."

# The voice is espeak-ng's Klatt formant synthesiser: half its voiced frames hold less than
# -35 dB of their energy above 4 kHz, 6 dB less than the default voice's. The default voice's
# vowels, "z" and "v" carry so much hiss-like energy there that 6 dB off its sibilants would
# cost its voice more than the renderer's default budget; on this one the target is within
# reach. espeak-ng speaks at 22050 Hz; sox resamples it with its best filter, peaks it at -1 dBFS
# and writes 24 bits.
espeak-ng -v en-us+klatt -s 150 -w "$work/speech-22k.wav" "$text"
sox "$work/speech-22k.wav" -b 24 "$out" rate -v 48000 norm -1

echo "example: $out ($(printf '%.1f' "$(soxi -D "$out")") s, $(soxi -r "$out") Hz, $(soxi -b "$out")-bit)"
