#!/usr/bin/env bash
# The renderer's manual page as the .deb installs it, read with man as a user reads it, 80 columns
# wide: man finds nothing to warn about; its sections come in the usual order; SYNOPSIS holds the
# usage lines of the package's own vashorn-render --help; every option that --help lists has a line
# of its own holding its names and value and nothing else (no option run into the text before or
# after it); EXIT STATUS names 0, 1, 2 and 130; and nothing of the machine that made the package
# is in it (its CPU count as a default, its host name, the source or build folders).
#
# usage: manual-page.sh DIST_DIR WORK_DIR
set -euo pipefail
# shellcheck source=tests/release/common.sh
source "$(dirname "$0")/common.sh"

[ $# -eq 2 ] || fail "usage: $0 DIST_DIR WORK_DIR"
deb=$(package "$1" "$deb_file")
work=$2

require_command man man-db
fresh_dir "$work"
root=$work/root
dpkg-deb -x "$deb" "$root"
page=$root/usr/share/man/man1/vashorn-render.1.gz
[ -f "$page" ] || fail "the .deb has no usr/share/man/man1/vashorn-render.1.gz"

MANWIDTH=80 man --warnings -l "$page" > "$work/page.txt" 2> "$work/warnings.txt"
[ -s "$work/warnings.txt" ] && fail "man warns about the page: $(head -n 3 "$work/warnings.txt")"
cat "$work/page.txt"
"$root/usr/bin/vashorn-render" --help > "$work/help.txt"

# section NAME: the section's lines, without their indentation.
section ()
{
    awk -v name="$1" '/^[A-Z][A-Z ]*$/ { inside = ($0 == name); next } inside' "$work/page.txt" | sed 's/^ *//'
}

echo "== the sections"
headings=$(grep -E '^[A-Z][A-Z ]*$' "$work/page.txt" | tr '\n' '|')
echo "$headings"
expected="NAME|SYNOPSIS|DESCRIPTION|OPTIONS|EXIT STATUS|EXAMPLES|FILES|"
[ "${headings:0:${#expected}}" = "$expected" ] || fail "the sections are $headings, not $expected..."

echo "== SYNOPSIS: the usage lines of --help"
while read -r usage; do
    section SYNOPSIS | grep -qxF "$usage" || fail "SYNOPSIS lacks \"$usage\""
done < <(sed -n -e 's/^usage: //p' -e 's/^ \{7\}\(vashorn-render \)/\1/p' "$work/help.txt")

echo "== OPTIONS: each option on a line of its own"
# An option's line in --help: two spaces, its names and value, then two spaces or nothing.
mapfile -t tags < <(sed -n 's/^  \(-[^ ]*\(, -[^ ]*\)\{0,1\}\( [^ ][^ ]*\)\{0,1\}\)\(  .*\)\{0,1\}$/\1/p' "$work/help.txt")
[ "${#tags[@]}" -gt 0 ] || fail "no option found in --help"
options=$(section OPTIONS)
for tag in "${tags[@]}"; do
    grep -qxF -- "$tag" <<< "$options" || fail "OPTIONS has no line \"$tag\" of its own: $(grep -F -- "$tag" <<< "$options")"
done
# A line that starts with an option and is not one of the tags runs it into some text.
while read -r line; do
    printf '%s\n' "${tags[@]}" | grep -qxF -- "$line" || fail "an option run into its text: \"$line\""
done < <(awk '/^[A-Z][A-Z ]*$/ { inside = ($0 == "OPTIONS"); next } inside && /^ {7}-/' "$work/page.txt" | sed 's/^ *//')
echo "${#tags[@]} options, each on a line of its own"

echo "== EXIT STATUS"
for status in 0 1 2 130; do
    section "EXIT STATUS" | grep -qE "^$status( |$)" || fail "EXIT STATUS does not name $status"
done

echo "== nothing of this machine"
cpus=$(nproc --all)
if grep -Eiw "$cpus (here|cores?|cpus?|threads?)|default:? $cpus\b" "$work/page.txt"; then
    fail "the page names this machine's $cpus CPUs"
fi
host=$(hostname)
if [ "${#host}" -ge 4 ] && grep -qiwF "$host" "$work/page.txt"; then
    fail "the page names this machine, $host"
fi
grep -qF "$release_source_dir" "$work/page.txt" && fail "the page names the source folder"
grep -qF "$(cd "$1" && pwd)" "$work/page.txt" && fail "the page names the packages' folder"
echo "ok"
