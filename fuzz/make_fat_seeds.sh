#!/usr/bin/env bash
# Writes the seeds of fuzz/corpus/fat with Debian's dosfstools, mtools and
# fdisk: small FAT12 images (within the fuzzer's 40,000-byte inputs) with a
# subfolder, long and short names, a deleted file and a label; one bare,
# one behind an MBR partition table.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/fat"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C MTOOLS_SKIP_CHECK=1
cd "$work"
mkdir -p "$out"
echo "hello, world" >hello.txt
for i in $(seq 0 29); do echo "line $i of the notes"; done >notes.txt
touch -d '2024-01-02 03:04:05' hello.txt notes.txt

fill() {  # fill <image, or image@@offset>
  mmd -i "$1" ::/SUB
  mcopy -m -i "$1" hello.txt ::/HELLO.TXT
  mcopy -m -i "$1" notes.txt "::/SUB/Some notes.txt"
  mcopy -m -i "$1" hello.txt ::/GONE.TXT
  mdel -i "$1" ::/GONE.TXT
}

mkfs.fat -C --invariant -n SEED -F 12 -s 1 -r 16 volume.img 36 >/dev/null
fill volume.img
cp volume.img "$out/volume.img"

truncate -s $(((2 + 72) * 512)) disk.img
printf 'label: dos\nstart=2, size=72, type=1\n' | sfdisk -q disk.img 2>/dev/null
mkfs.fat --invariant -n SEED -F 12 -s 1 -r 16 -h 2 --offset=2 disk.img 36 >/dev/null 2>&1
fill "disk.img@@1024"
cp disk.img "$out/disk.img"
