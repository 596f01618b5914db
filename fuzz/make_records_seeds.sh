#!/usr/bin/env bash
# Makes fuzz/corpus/records: one record a file, from zorvek-scan's own
# records of examples/ and tests/fixtures/inside (with --inside, --verify and
# --hash, paths relative so no machine's names go in), and a few lines it
# writes rarely (raw names, a missing file).
#   fuzz/make_records_seeds.sh <build dir>
set -euo pipefail
build=${1:?build directory}
here="$(cd "$(dirname "$0")" && pwd)"
scan="$(cd "$build" && pwd)/src/scan/zorvek-scan"
out="$here/corpus/records"
rm -rf "$out"
mkdir -p "$out"
cd "$here/.."
n=0
while IFS= read -r line; do
  n=$((n + 1))
  printf '%s' "$line" > "$out/scan-$n"
done < <("$scan" -f jsonl --inside --verify --hash sha256 examples tests/fixtures/inside/files.tar.xz \
           tests/fixtures/inside/names.zip tests/fixtures/inside/truncated.zip | tail -n +2 | head -40)
printf '%s' '{"path":"caf\ufffd","path_base64":"Y2Fm6Q==","size":1,"mtime":null,"status":"not_recognized","format":null,"code":null,"description":null,"kind":null,"basis":null,"arg":0}' > "$out/raw-name"
printf '%s' '{"path":"gone","size":null,"mtime":null,"status":"error","format":null,"code":null,"description":null,"kind":null,"basis":null,"error":"File not found","arg":3}' > "$out/error"
ls "$out" | wc -l
