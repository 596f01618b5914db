#!/usr/bin/env bash
# Drives the bash completion function as bash does (COMP_WORDS, COMP_CWORD)
# and checks the candidates it leaves in COMPREPLY.
set -u
source "$1"

completion_function=_zorvek
source "$(dirname "$0")/../support/completion.sh"

expect_count() {
  local expected=$1
  shift
  local actual
  actual=$(complete_words "$@" | wc -w)
  if [ "$actual" -ne "$expected" ]; then
    echo "FAIL: zorvek ${*:2} -> $actual candidates, expected $expected"
    failures=$((failures + 1))
  fi
}

[ "$(complete -p zorvek)" = "complete -F _zorvek zorvek" ] || {
  echo "FAIL: no completion registered for zorvek"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub
touch hello.zip help.txt other.arj

# First parameter: file names.
expect "hello.zip help.txt" zorvek he
expect "hello.zip help.txt other.arj sub" zorvek ""
expect "" zorvek zip

# Second parameter: the 92 short names and /P, in the case typed.
expect_count 93 zorvek hello.zip ""
expect "ZAR ZET ZIP ZIP-X ZJR-X ZOO ZPK" zorvek hello.zip Z
expect "zar zet zip zip-x zjr-x zoo zpk" zorvek hello.zip z
expect "lha lha-x lharc lhc-x lhk lhk-x" zorvek hello.zip Lh
expect "ARJ-X" zorvek hello.zip ARJ-
expect "X1 X1TGZ" zorvek hello.zip X1
expect "/P" zorvek hello.zip /
expect "/p" zorvek hello.zip /p
expect "" zorvek hello.zip zipx

# Later parameters: short names only; nothing after /P, which ends the list.
expect_count 92 zorvek hello.zip zip ""
expect "" zorvek hello.zip zip /
expect "acb ace ace-x acj-x" zorvek hello.zip zip rar ac
expect "" zorvek hello.zip /P ""
expect "" zorvek hello.zip /p z

[ "$failures" -eq 0 ] || exit 1
echo "completion: all cases hold"
