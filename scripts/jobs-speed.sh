#!/usr/bin/env bash
# What --jobs buys on this machine: a folder of FILES episodes (the spoken example, looped to
# MINUTES each, a different stretch per file) de-essed with every setting learned, one file at a
# time (--jobs 1) and one per CPU it may use (the default), timed in the same run, alternating; with each
# run's peak memory (GNU time's maximum resident set size) and whether the outputs are the same,
# byte for byte.
#
# usage: scripts/jobs-speed.sh [FILES [MINUTES [REPEATS]]]     (default 8 files, 2 minutes, 1 repeat)
# Needs a build (scripts/build.sh) and the example tools (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

files=${1:-8}
minutes=${2:-2}
repeats=${3:-1}
build_dir=${VASHORN_BUILD_DIR:-build}
renderer=$build_dir/vashorn-render
work=$build_dir/jobs-speed
[ -x "$renderer" ] || { echo "no $renderer: run scripts/build.sh first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (Debian package time)" >&2; exit 1; }

mkdir -p "$work/in"
trap 'rm -rf "$work/out-"*' EXIT

if [ ! -s "$work/example.wav" ]; then
    bash scripts/make-example.sh "$work/example.wav" > /dev/null
fi

for n in $(seq "$files"); do
    input=$work/in/episode-$n.wav
    [ -s "$input" ] || sox "$work/example.wav" "$input" trim "$((n % 5))" repeat $((minutes * 60 / 20 + 1)) \
        trim 0 $((minutes * 60))
done

echo "inputs: $files files of $minutes min, $(nproc) cores"
echo "load before: $(uptime | sed 's/.*load average/load average/')"

# run JOBS: one timed run into out-JOBS; prints "seconds peak-MB".
run() {
    rm -rf "$work/out-$1"
    /usr/bin/time -f '%e %M' -o "$work/time-$1" \
        "$renderer" --quiet --jobs "$1" "$work"/in/*.wav -o "$work/out-$1/"
    awk '{ printf "%s %.0f\n", $1, $2 / 1024 }' "$work/time-$1"
}

printf '%-8s %14s %14s %10s %14s %14s\n' repeat "--jobs 1" "--jobs $(nproc)" ratio "memory 1" "memory $(nproc)"
for repeat in $(seq "$repeats"); do
    read -r one one_mb < <(run 1)
    read -r many many_mb < <(run "$(nproc)")
    printf '%-8s %13ss %13ss %10s %11s MB %11s MB\n' "$repeat" "$one" "$many" \
        "$(awk -v a="$many" -v b="$one" 'BEGIN { printf "%.2f", a / b }')" "$one_mb" "$many_mb"
done

(cd "$work/out-1" && sha256sum -- *) > "$work/sums-1"
(cd "$work/out-$(nproc)" && sha256sum -- *) > "$work/sums-many"
if cmp -s "$work/sums-1" "$work/sums-many"; then
    echo "outputs: the same, byte for byte ($files files)"
else
    echo "outputs: DIFFERENT"
    diff "$work/sums-1" "$work/sums-many" || true
    exit 1
fi
echo "load after: $(uptime | sed 's/.*load average/load average/')"
