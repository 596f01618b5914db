#!/usr/bin/env bash
# Writes the seeds of fuzz/corpus/fat with Debian's dosfstools, mtools and
# fdisk: small FAT12 images (within the fuzzer's 40,000-byte inputs) with a
# subfolder, long and short names, a deleted file and a label; one bare,
# one behind an MBR partition table; and two damaged copies.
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

# Two damaged copies of the volume: the chain of SUB/Some notes.txt looping
# back to its first cluster, and the ".." entry of SUB made a folder SELF
# at SUB's own cluster.
python3 - "$out" <<'PY'
import sys

out = sys.argv[1]
volume = open(out + "/volume.img", "rb").read()
le = lambda b, at, n: int.from_bytes(b[at:at + n], "little")
bps, spc, reserved, fats = le(volume, 11, 2), volume[13], le(volume, 14, 2), volume[16]
fat_sectors = le(volume, 22, 2)
root = (reserved + fats * fat_sectors) * bps
data = root + le(volume, 17, 2) * 32
sub = volume.find(b"SUB        ", root)
sub_at = data + (le(volume, sub + 26, 2) - 2) * spc * bps
first = le(volume, volume.find(b"SOMENO~1TXT", sub_at) + 26, 2)

looped = bytearray(volume)
n, at = first + 1, reserved * bps + (first + 1) * 3 // 2  # FAT12 entry n
word = le(looped, at, 2)
word = (word & 0xF000) | first if n % 2 == 0 else (word & 0x000F) | (first << 4)
looped[at:at + 2] = word.to_bytes(2, "little")
open(out + "/looped-chain.img", "wb").write(looped)

itself = bytearray(volume)
dotdot = itself.find(b"..         ", sub_at)
itself[dotdot:dotdot + 11] = b"SELF       "
itself[dotdot + 26:dotdot + 28] = itself[sub + 26:sub + 28]
open(out + "/folder-in-itself.img", "wb").write(itself)
PY
