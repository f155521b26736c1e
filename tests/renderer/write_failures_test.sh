#!/usr/bin/env bash
# Every kind of file the renderer writes, each into a folder where writing it fails for real: a
# full disk (a small tmpfs, filled so that exactly the files written before it in that folder
# fit), a read-only folder (a tmpfs mounted read-only: root ignores permissions) and something in
# the way (a folder where the file goes; for the presets, a file where their folder goes). Each
# run must end with status 1 and a line naming the file and the system's reason, leave neither
# the file nor a temporary or empty file behind, and never name the file in its summary.
# usage: write_failures_test.sh RENDERER
set -euo pipefail
renderer=$1

work=$(mktemp -d)
cd "$work"
mounted=()
cleanup() {
    for point in "${mounted[@]}"; do umount "$point" 2> /dev/null || true; done
    cd / && rm -rf "$work"
}
trap cleanup EXIT

mkdir probe
if ! mount -t tmpfs -o size=4k tmpfs probe 2> /dev/null; then
    echo "SKIPPED: cannot mount a tmpfs here (needs root and the mount permission)"
    exit 77
fi
umount probe

# A spoken fixture whose learned setting rides the threshold, so that the ride's automation and
# the Ardour script are written too.
espeak-ng -v en-us -s 150 -w speech-22k.wav \
    "She sells sea shells by the sea shore. Six slick, slim saplings stood still."
sox speech-22k.wav -b 24 speech.wav rate -v 48000 norm -1

# The outputs as they come out where nothing fails: their sizes, in 4 KiB tmpfs pages.
"$renderer" -q --auto --ride speech.wav -o good/ --delta good/removed.wav --report good/report.json \
    --plot good/plot.png --save-state good/learned.state --save-preset good/presets
pages() { echo $((($(stat -c %s "good/$1") + 4095) / 4096)); }

# kind | options, DEST standing for the failing folder | the file | the files of the same folder
# written before it | what a read-only folder names | what is put in the way
cases=(
    "audio|-o DEST/|DEST/speech.wav|||"
    "delta|--delta DEST/|DEST/speech.wav|||"
    "report|--report DEST/report.json|DEST/report.json|||"
    "plot|--plot DEST/plot.png|DEST/plot.png|||"
    "state|--save-state DEST/learned.state|DEST/learned.state|||"
    "ride|--save-state DEST/learned.state|DEST/learned.ride.txt|learned.state|DEST/learned.state|"
    "Ardour script|--save-state DEST/learned.state|DEST/learned.ardour.lua|learned.state learned.ride.txt|DEST/learned.state|"
    "VST3 preset|--save-preset DEST/presets|DEST/presets/vst3/speech.vstpreset||DEST/presets/vst3|DEST/presets/vst3"
    "LV2 preset|--save-preset DEST/presets|DEST/presets/lv2/VASH ORN - speech.preset.lv2|presets/vst3/speech.vstpreset|DEST/presets/vst3|DEST/presets/lv2"
)

failures=0
run=0
for entry in "${cases[@]}"; do
    IFS='|' read -r kind options file before readOnlyNamed inTheWay <<< "$entry"

    for mode in full read-only in-the-way; do
        run=$((run + 1))
        dest=dest$run
        mkdir "$dest"
        named=${file//DEST/$dest}
        reason=

        case $mode in
            full)
                # Room for what comes before the file in its folder, and not a page more.
                room=0
                for earlier in $before; do room=$((room + $(pages "$earlier"))); done
                mount -t tmpfs -o size=$(((room + 1) * 4096)) tmpfs "$dest"
                mounted+=("$dest")
                dd if=/dev/zero of="$dest/filler" bs=4096 count=1 status=none
                reason="No space left on device"
                ;;
            read-only)
                mount -t tmpfs -o ro,size=64k tmpfs "$dest"
                mounted+=("$dest")
                [ -n "$readOnlyNamed" ] && named=${readOnlyNamed//DEST/$dest}
                reason="Read-only file system"
                ;;
            in-the-way)
                if [ -n "$inTheWay" ]; then
                    named=${inTheWay//DEST/$dest}
                    mkdir -p "$(dirname "$named")"
                    touch "$named"
                    reason="File exists"
                else
                    mkdir -p "$named"
                    reason="Is a directory"
                fi
                ;;
        esac

        # The other outputs go where writing works.
        args=(-o "out$run/")
        [ "$kind" = audio ] && args=()
        read -r -a extra <<< "${options//DEST/$dest}"
        set +e
        "$renderer" --auto --ride speech.wav "${args[@]}" "${extra[@]}" > stdout.txt 2> stderr.txt
        status=$?
        set -e

        problems=()
        [ "$status" -eq 1 ] || problems+=("exit status $status, not 1")
        grep -qF "$named: $reason" stderr.txt || problems+=("no line naming \"$named: $reason\"")
        if [ "$mode" = in-the-way ]; then
            { [ -e "$named" ] && { [ -f "$named" ] || [ -z "$(ls -A "$named")" ]; }; } ||
                problems+=("what was in the way changed")
        elif [ -e "${file//DEST/$dest}" ]; then
            problems+=("${file//DEST/$dest} was left")
        fi
        leftovers=$(find "$dest" \( -name '.*.part-*' -o \( -type f -empty ! -path "$named" \) \) -print)
        [ -z "$leftovers" ] || problems+=("left behind: $leftovers")
        ! grep -qF "${file//DEST/$dest}" stdout.txt || problems+=("the summary names it as written")

        if [ ${#problems[@]} -eq 0 ]; then
            echo "ok      $kind, $mode: $(tail -n 1 stderr.txt)"
        else
            echo "FAILED  $kind, $mode: ${problems[*]}"
            sed 's/^/        /' stderr.txt
            failures=$((failures + 1))
        fi
    done
done

[ "$failures" -eq 0 ]
