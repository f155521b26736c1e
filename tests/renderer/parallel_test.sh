#!/usr/bin/env bash
# The commands docs/learning.md gives for a season with GNU parallel, run as they are written
# there (each block after its "tested:" marker), over a few short files, one of them broken: the
# run renders the others and logs the failure, the resumed run renders only the mended file, and
# the run across hosts (ssh stood in for by a script that runs each "host" in a folder of its own,
# through GNU parallel's PARALLEL_SSH) brings back the same files and leaves nothing on the hosts.
# usage: parallel_test.sh SOURCE_DIR RENDERER
set -euo pipefail
source_dir=$1
renderer=$2

for tool in parallel rsync; do
    command -v "$tool" > /dev/null || { echo "FAILED: $tool is missing: run scripts/setup.sh"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The block of shell after the marker "<!-- tested: NAME", as the reader copies it.
block() {
    awk -v name="tested: $1 " '
        index($0, "<!-- " name) { marked = 1; next }
        marked && /^```sh/ { inside = 1; next }
        inside && /^```/ { exit }
        inside { print }' "$source_dir/docs/learning.md"
}

mkdir bin
ln -s "$renderer" bin/vashorn-render
cat > bin/stand-in-ssh << 'EOF'
#!/usr/bin/env bash
# ssh [OPTIONS] HOST [--] COMMAND: runs COMMAND through a shell in a folder standing for HOST.
while [ $# -gt 0 ]; do
    case $1 in
        -l | -p | -o | -i | -F) shift 2 ;;
        -*) shift ;;
        *) break ;;
    esac
done
host=$1
shift
[ "${1:-}" = -- ] && shift
mkdir -p "$STAND_IN_HOSTS/$host"
cd "$STAND_IN_HOSTS/$host"
# sshd gives the login its shell in SHELL, which parallel's remote worker runs the job with; a
# clean CI environment may have none.
SHELL=$(getent passwd "$(id -u)" | cut -d: -f7)
export SHELL=${SHELL:-/bin/sh}
exec bash -c "$*"
EOF
chmod +x bin/stand-in-ssh
export PATH=$work/bin:$PATH

mkdir season
for name in a b c d; do
    sox -n -r 48000 -c 1 -b 16 "season/$name.flac" synth 1 sine 200 synth 1 pinknoise amod 0.3 3
done
cp season/d.flac good-d.flac
echo "not audio" > season/d.flac

failures=0
check() {
    local what=$1
    shift
    if "$@"; then echo "ok      $what"; else echo "FAILED  $what" && failures=$((failures + 1)); fi
}
# A joblog's exit values (its seventh column) by the input each job took, "a.flac:0 ...".
exit_values() {
    awk -F '\t' 'NR > 1 && match($9, /season\/[^ ]*/) { print substr($9, RSTART + 7, RLENGTH - 7) ":" $7 }' \
        de-essed/jobs.log | sort | tr '\n' ' '
}

set +e
bash -c "$(block "parallel run")" > run.txt 2>&1
status=$?
check "the run: parallel reports the one failed job" test "$status" -eq 1
check "  the other three rendered, with their reports" \
    test -s de-essed/a.flac -a -s de-essed/b.flac -a -s de-essed/c.flac -a -s de-essed/c.json
check "  nothing of the broken one" test ! -e de-essed/d.flac -a ! -e de-essed/d.json
check "  the log holds every job's exit status" test "$(exit_values)" = "a.flac:0 b.flac:0 c.flac:0 d.flac:1 "
check "  the broken one's reason was said" grep -q "d.flac: is not an audio file" run.txt

before=$(stat -c %Y.%y de-essed/a.flac de-essed/b.flac de-essed/c.flac)
cp good-d.flac season/d.flac
bash -c "$(block "parallel resume")" > resume.txt 2>&1
status=$?
check "the resumed run succeeds" test "$status" -eq 0
check "  and renders the mended file" test -s de-essed/d.flac -a -s de-essed/d.json
check "  and only it" test "$(stat -c %Y.%y de-essed/a.flac de-essed/b.flac de-essed/c.flac)" = "$before"

mkdir hosts
mv de-essed here
export PARALLEL_SSH=stand-in-ssh STAND_IN_HOSTS=$work/hosts
bash -c "$(block "parallel hosts")" > hosts.txt 2>&1
status=$?
check "across hosts: every job succeeds" test "$status" -eq 0
for name in a b c d; do
    check "  $name.flac comes back as it comes out here" cmp -s "de-essed/$name.flac" "here/$name.flac"
done
check "  the jobs went to the hosts" test -d hosts/render1 -o -d hosts/render2
check "  the hosts keep nothing" test -z "$(find hosts -type f)"
set -e

if [ "$failures" -ne 0 ]; then
    for log in run.txt resume.txt hosts.txt; do echo "--- $log" && cat "$log"; done
fi
[ "$failures" -eq 0 ]
