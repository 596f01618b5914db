#!/usr/bin/env python3
"""Writes the seeds of lz_decoders_fuzzer to fuzz/corpus/lz_decoders: a
decoder byte (the fuzzer's order of its decoders), the stated size (3 bytes),
then each member's packed bytes from the decoder fixtures (ARJ, LHA level-2
headers), and a ZOO stream (an -lh5- one closed by an empty block)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures", "inside-dos", "lzh")
OUT = os.path.join(HERE, "corpus", "lz_decoders")

ARJ_LZH, ARJ_FAST, LH5, LH7, ZOO, LH1, LZS, LZ5 = range(8)
LHA = {b"-lh4-": LH5, b"-lh5-": LH5, b"-lh6-": LH7, b"-lh7-": LH7, b"-lh1-": LH1,
       b"-lzs-": LZS, b"-lz5-": LZ5}


def arj(b):
    at, first = 0, True
    while True:
        (basic,) = struct.unpack_from("<H", b, at + 2)
        if basic == 0:
            return
        h = at + 4
        nxt = h + basic + 4
        while struct.unpack_from("<H", b, nxt)[0]:
            nxt += 2 + struct.unpack_from("<H", b, nxt)[0] + 4
        nxt += 2
        if not first:
            packed, size = struct.unpack_from("<II", b, h + 12)
            yield (ARJ_FAST if b[h + 5] == 4 else ARJ_LZH), size, b[nxt:nxt + packed]
            nxt += packed
        first = False
        at = nxt


def lha(b):
    at = 0
    while at + 2 <= len(b) and b[at]:
        (header,) = struct.unpack_from("<H", b, at)
        packed, size = struct.unpack_from("<II", b, at + 7)
        yield LHA[b[at + 2:at + 7]], size, b[at + header:at + header + packed]
        at += header + packed


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in sorted(os.listdir(FIXTURES)):
        path = os.path.join(FIXTURES, name)
        if name.endswith(".arj"):
            members = arj(open(path, "rb").read())
        elif name.endswith(".lzh"):
            members = lha(open(path, "rb").read())
        else:
            continue
        for i, (decoder, size, packed) in enumerate(members):
            seed = bytes([decoder]) + struct.pack("<I", size)[:3] + packed
            open(os.path.join(OUT, "%s-%d" % (name, i)), "wb").write(seed)
            if decoder == LH5 and name == "lh5.lzh":
                zoo = bytes([ZOO]) + struct.pack("<I", size)[:3] + packed + b"\0\0\0"
                open(os.path.join(OUT, "zoo-%d" % i), "wb").write(zoo)


if __name__ == "__main__":
    main()
