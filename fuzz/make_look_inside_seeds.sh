#!/usr/bin/env bash
# Makes fuzz/corpus/look_inside: each small container of tests/fixtures/inside
# (made by real archivers there) after a first byte 00 (the recognizer's own
# answer, no --verify) and after 01 (the same with --verify).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$here/../tests/fixtures/inside"
out="$here/corpus/look_inside"
rm -rf "$out"
mkdir -p "$out"
for file in "$fixtures"/*; do
  [ -f "$file" ] || continue
  case "$file" in *.sh) continue ;; esac
  # The fuzzer's inputs stay under 40,000 bytes (fuzz/run.sh's -max_len).
  [ "$(stat -c %s "$file")" -lt 39000 ] || continue
  name=$(basename "$file")
  { printf '\000'; cat "$file"; } > "$out/$name"
  { printf '\001'; cat "$file"; } > "$out/verify-$name"
done
ls "$out" | wc -l
