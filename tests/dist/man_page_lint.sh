#!/usr/bin/env bash
# Renders the man page as man(1) would (tbl, then the man macros) with every
# warning on; any warning fails. mandoc's lint runs too where it is installed.
set -u
page=$1
command -v groff >/dev/null || { echo "groff is not installed"; exit 1; }

warnings=$(groff -t -man -ww -z "$page" 2>&1) || { echo "$warnings"; exit 1; }
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
if command -v mandoc >/dev/null; then
  mandoc -T lint -W warning "$page" || exit 1
fi
# The page must also come out as text (what a user of man(1) reads).
text=$(groff -t -man -T ascii -P -cbu "$page" 2>&1) || exit 1
grep -q 'EXIT STATUS' <<<"$text" || { echo "no EXIT STATUS section rendered"; exit 1; }
