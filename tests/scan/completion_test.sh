#!/usr/bin/env bash
# Drives zorvek-scan's bash completion as bash does (COMP_WORDS, COMP_CWORD)
# and checks the candidates it leaves in COMPREPLY; then checks that every
# option the command's --help lists is offered by the completion and
# described in the man page.
# Usage: completion_test.sh COMPLETION MAN_PAGE ZORVEK_SCAN
set -u
completion=$1
page=$(realpath "$2")
binary=$(realpath "$3")
source "$completion"

completion_function=_zorvek_scan
source "$(dirname "$0")/../support/completion.sh"

[ "$(complete -p zorvek-scan)" = "complete -F _zorvek_scan zorvek-scan" ] || {
  echo "FAIL: no completion registered for zorvek-scan"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir mirror
touch mine.jsonl mirror.csv

expect "mine.jsonl mirror mirror.csv" zorvek-scan mi
expect "merge mine.jsonl mirror mirror.csv" zorvek-scan m
expect "report" zorvek-scan r
expect "mine.jsonl mirror mirror.csv" zorvek-scan -L mi
expect "--max-container-bytes --max-depth --max-member-bytes --max-members --max-records --max-seconds" \
  zorvek-scan --max
expect "--no-progress --null" zorvek-scan --n
expect "csv droid jsonl text" zorvek-scan -f ""
expect "jsonl" zorvek-scan --format j
expect "md5 sha1 sha256" zorvek-scan --hash ""
expect "mine.jsonl" zorvek-scan --resume mine
expect "" zorvek-scan --shard ""
expect "" zorvek-scan --exclude mi
expect "--help --output --partial -h -o" zorvek-scan merge -
expect "--help --output -h -o" zorvek-scan report -
expect "mine.jsonl" zorvek-scan report mine
expect "mine.jsonl mirror mirror.csv" zorvek-scan merge mine.jsonl mi

# Every long option of the command, from its own --help.
options=$("$binary" --help | grep -oE -- '--[a-z][a-z0-9-]+' | LC_ALL=C sort -u)
[ -n "$options" ] || {
  echo "FAIL: no options in $binary --help"
  failures=$((failures + 1))
}
offered=" $(complete_words zorvek-scan --) "
text=$(groff -t -man -T ascii -P -cbu "$page" 2>/dev/null)
for option in $options; do
  if [[ $offered != *" $option "* ]]; then
    echo "FAIL: the completion does not offer $option"
    failures=$((failures + 1))
  fi
  if ! grep -qE -- "(^|[ ,])$option( |,|$)" <<<"$text"; then
    echo "FAIL: the man page does not describe $option"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "completion: all cases hold"
