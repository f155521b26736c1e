#!/usr/bin/env bash
# Ctrl-C (SIGINT) while a learned setting's correction is being rendered: nothing may be left under
# a final name, the first render's included, and no temporary file either; the status is 130. One
# file at a time and two at once (--jobs 2). The fixture is espeak-ng's default voice, whose
# render misses the search's prediction, so that the threshold is corrected and the file rendered
# again; a correction is known to be running when a second temporary file of the output appears
# (each render writes its own).
# usage: interrupt_test.sh RENDERER
set -euo pipefail
renderer=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
shopt -s nullglob dotglob

espeak-ng -v en-us -s 150 -w speech-22k.wav \
    "She sells sea shells by the sea shore, and the shells she sells are surely sea shells.
     Six slick, slim saplings stood still as the summer sun set."
# About 50 s, so that each render lasts long enough to be caught, and is corrected three times.
sox speech-22k.wav -b 24 a.wav rate -v 48000 norm -1 repeat 4
cp a.wav b.wav

failures=0

# Starts a render into out/ and sends SIGINT once any output has a second temporary file.
interrupt_during_a_correction() {
    local name=$1
    shift
    rm -rf out
    "$renderer" "$@" -o out/ > stdout.txt 2> stderr.txt &
    local pid=$! first=() seen="" caught=""

    for _ in $(seq 6000); do
        for part in out/.*.part-*; do
            local output=${part%%.part-*}
            case " $seen " in
                *" $part "*) ;;
                *)
                    seen="$seen $part"
                    if [[ " ${first[*]} " == *" $output "* ]]; then
                        caught=$part
                    else
                        first+=("$output")
                    fi
                    ;;
            esac
        done

        [ -n "$caught" ] && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.01
    done

    if [ -z "$caught" ]; then
        wait "$pid" || true
        echo "FAILED  $name: no correction was rendered (the fixture no longer makes the check correct?)"
        cat stdout.txt stderr.txt
        failures=$((failures + 1))
        return
    fi

    kill -INT "$pid"
    local status=0
    wait "$pid" || status=$?
    local left=(out/*)

    if [ "$status" -eq 130 ] && [ ${#left[@]} -eq 0 ] && grep -q ": interrupted$" stderr.txt; then
        echo "ok      $name: stopped during a correction (${caught#out/}), status 130, nothing left"
    else
        echo "FAILED  $name: status $status, left: ${left[*]:-nothing}"
        cat stderr.txt
        failures=$((failures + 1))
    fi
}

interrupt_during_a_correction "one file, with its delta" a.wav --delta out/removed.wav
interrupt_during_a_correction "two at once" --jobs 2 a.wav b.wav

[ "$failures" -eq 0 ]
