#!/usr/bin/env bash
# --jobs by default: one per CPU the process may use, as the report's "jobs" shows. Under taskset
# the affinity mask decides; in a cgroup with a CPU quota (made here where the system lets root
# make one) the quota does, rounded up to whole CPUs. The help names no number, so that the man
# page made from it says nothing of the machine it was built on.
# usage: jobs_test.sh RENDERER
set -euo pipefail
renderer=$1

work=$(mktemp -d)
cgroup=
cleanup() {
    [ -n "$cgroup" ] && rmdir "$cgroup" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

for name in a b c d; do sox -n -r 48000 -c 1 -b 16 "$name.wav" synth 0.5 pinknoise; done

failures=0
# The "jobs" a run's report gives, the run started by the command given.
jobs_under() {
    rm -rf out report.json
    "$@" "$renderer" -q --preset L a.wav b.wav c.wav d.wav -o out/ --report report.json
    sed -n 's/^  "jobs": \([0-9]*\),$/\1/p' report.json
}
expect() { # description, expected, actual
    if [ "$2" = "$3" ]; then
        echo "ok      $1: $3"
    else
        echo "FAILED  $1: $3, expected $2"
        failures=$((failures + 1))
    fi
}

# The CPUs this test may run on ("0-3,8" becomes 0 1 2 3 8), the first two of them for taskset.
allowed=()
IFS=, read -r -a ranges <<< "$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)"
for range in "${ranges[@]}"; do
    for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do allowed+=("$cpu"); done
done
first=${allowed[0]}
cpus=${#allowed[@]}

expect "taskset -c $first" 1 "$(jobs_under taskset -c "$first")"
if [ "$cpus" -ge 2 ]; then
    expect "taskset -c $first,${allowed[1]}" 2 "$(jobs_under taskset -c "$first,${allowed[1]}")"
else
    echo "skipped two CPUs under taskset: one CPU here"
fi

# The help text is the same whatever the process may use, and names no count.
help_all=$("$renderer" --help)
help_one=$(taskset -c "$first" "$renderer" --help)
expect "--help under taskset -c $first and without" same "$([ "$help_all" = "$help_one" ] && echo same || echo different)"
expect "--help says how the default is chosen" yes \
    "$(grep -q "default: one per CPU this process may use)" <<< "$help_all" && echo yes || echo no)"

# A CPU quota of 1.5 CPUs on a cgroup of the test's own, with cgroup v1's cpu controller or v2's.
# The renderer starts inside it through a shell that moves itself there first.
run_in_cgroup() {
    local procs=$1
    shift
    bash -c 'echo $$ > "$1" && shift && exec "$@"' _ "$procs" "$@"
}

v1=/sys/fs/cgroup/cpu
v2=$(awk '$3 == "cgroup2" { print $2; exit }' /proc/self/mounts)
if [ -w "$v1" ] && mkdir "$v1/vashorn-jobs-test-$$" 2> /dev/null; then
    cgroup=$v1/vashorn-jobs-test-$$
    echo 100000 > "$cgroup/cpu.cfs_period_us"
    echo 150000 > "$cgroup/cpu.cfs_quota_us"
    procs=$cgroup/tasks
elif [ -n "$v2" ] && grep -qw cpu "$v2/cgroup.subtree_control" 2> /dev/null &&
    mkdir "$v2/vashorn-jobs-test-$$" 2> /dev/null; then
    cgroup=$v2/vashorn-jobs-test-$$
    echo "150000 100000" > "$cgroup/cpu.max"
    procs=$cgroup/cgroup.procs
else
    echo "skipped the cgroup quota: this system lets no cgroup with a CPU quota be made here"
fi

if [ -n "$cgroup" ]; then
    if [ "$cpus" -ge 2 ]; then
        expect "a quota of 1.5 CPUs" 2 "$(jobs_under run_in_cgroup "$procs")"
    fi
    expect "a quota of 1.5 CPUs under taskset -c $first" 1 \
        "$(jobs_under run_in_cgroup "$procs" taskset -c "$first")"
fi

[ "$failures" -eq 0 ]
