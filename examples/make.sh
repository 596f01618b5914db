#!/usr/bin/env bash
# Writes the small example archives beside this script, for
#   ./build/src/zorvek 'examples/*'
# with Debian's archivers: apt-get install zip arj jlha-utils arc gzip tar gcab
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C
cd "$work"

for i in $(seq 1 30); do echo "hello, world ($i)"; done >hello.txt
touch -d '2024-01-02 03:04:05' hello.txt
rm -f "$out"/hello.*

zip -q -X "$out/hello.zip" hello.txt
arj a -y -i "$out/hello.arj" hello.txt >/dev/null
lha aqo5 "$out/hello.lzh" hello.txt
arc aw h.arc hello.txt >/dev/null && chmod 644 h.arc && mv h.arc "$out/hello.arc"
gzip -9 -c hello.txt >"$out/hello.txt.gz"
tar --format=ustar --mtime='2024-01-02 03:04:05' --owner=0 --group=0 --numeric-owner \
  -cf hello.tar hello.txt
touch -d '2024-01-02 03:04:05' hello.tar
gzip -9 -c hello.tar >"$out/hello.tar.gz"
gcab -c -n "$out/hello.cab" hello.txt
