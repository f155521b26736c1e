#!/usr/bin/env bash
# The examples of --help, run as written, from a shell, on spoken recordings of the names they
# use: each must end with status 0 (every command of a pipe), and write what it names (-o, --delta,
# --save-preset, the file at the end of a pipe).
# usage: help_examples_test.sh RENDERER
set -euo pipefail
renderer=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The program by its own name, as the examples call it.
mkdir bin
ln -s "$renderer" bin/vashorn-render
export PATH=$work/bin:$PATH

speak() {
    espeak-ng -v en-us -s 150 -w spoken.wav "$2"
    sox spoken.wav -r 48000 "$1" norm -1
}
speak interview.wav "She sells sea shells by the sea shore, she says."
speak take.wav "Six slick, slim saplings stood still in the mist."
speak take1.wav "Sister Susie is sewing shirts for soldiers."
speak take2.flac "Sixty-six sick chicks, so she sighs."
speak speech.flac "Some say that summer sun is sweetest."
mkdir episodes
speak episodes/first.wav "Sam's slippers sat on the stairs."
speak episodes/second.flac "Seven sleek swans swam swiftly south."
rm spoken.wav

# The commands: the lines under "examples:" indented by four spaces; one that ends with "|" goes
# on in the next line.
mapfile -t commands < <(vashorn-render --help | awk '
    /^examples:/ { inside = 1; next }
    inside && /^$/ { exit }
    inside && /^    / {
        line = $0
        sub(/^ +/, "", line)
        pending = pending (pending == "" ? "" : " ") line
        if (pending !~ /\|$/) { print pending; pending = "" }
    }')

[ "${#commands[@]}" -gt 0 ] || { echo "FAILED  --help shows no examples"; exit 1; }

failures=0
for command in "${commands[@]}"; do
    problems=()
    status=0
    bash -o pipefail -c "$command" > stdout.txt 2> stderr.txt || status=$?
    [ "$status" -eq 0 ] || problems+=("status $status ($(tail -n 1 stderr.txt))")

    # What it names to write: the value of -o, --delta and --save-preset, and the last word of a pipe.
    read -r -a words <<< "$command"
    written=()
    for ((i = 0; i + 1 < ${#words[@]}; i++)); do
        case ${words[i]} in
            -o | --delta | --save-preset) [ "${words[i + 1]}" != - ] && written+=("${words[i + 1]}") ;;
        esac
    done
    [[ $command == *"|"* ]] && written+=("${words[-1]}")

    for path in "${written[@]}"; do
        if [ -d "$path" ]; then
            [ -n "$(ls -A "$path")" ] || problems+=("$path is empty")
        elif [ ! -s "$path" ]; then
            problems+=("no $path")
        fi
    done

    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok      $command (${written[*]})"
    else
        echo "FAILED  $command: ${problems[*]}"
        failures=$((failures + 1))
    fi
done

exit $((failures > 0))
