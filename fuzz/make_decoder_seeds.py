#!/usr/bin/env python3
"""Writes the seeds of arc_decoders_fuzzer to fuzz/corpus/arc_decoders: a
decoder byte (the fuzzer's order of its decoders), the stated size (16 bits
and a shift), an output byte, then the packed data of the first member of
each ARC fixture."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ARCS = [os.path.join(HERE, "..", "tests", "fixtures", "inside-dos", d) for d in ("arc", "pak")]
ZOO = os.path.join(HERE, "..", "tests", "fixtures", "inside-dos", "zoo", "lzw.zoo")
OUT = os.path.join(HERE, "corpus", "arc_decoders")
ZOO_LZW = 8

# The fuzzer's decoders, by ARC method (ZOO's LZW is 8 there, distilled 9).
BY_METHOD = {2: 0, 3: 1, 4: 2, 5: 3, 6: 4, 7: 5, 8: 6, 9: 7, 11: 9}


def write(name, decoder, size, packed):
    for output in (0, 4 | 8 | 0x30):
        seed = bytes([decoder, size & 0xFF, size >> 8, output]) + packed
        with open(os.path.join(OUT, "%s-%d" % (name, output)), "wb") as f:
            f.write(seed)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, path in sorted((n, os.path.join(d, n)) for d in ARCS for n in os.listdir(d)):
        if not name.endswith((".arc", ".pak")):
            continue
        arc = open(path, "rb").read()
        method = arc[1]
        packed_size, = struct.unpack_from("<I", arc, 15)
        size, = struct.unpack_from("<I", arc, 25)
        if method not in BY_METHOD or size > 0xFFFF:
            continue
        write(name[:-4], BY_METHOD[method], size, arc[29:29 + packed_size])
    zoo = open(ZOO, "rb").read()
    entry, = struct.unpack_from("<I", zoo, 24)
    while True:
        following, data, = struct.unpack_from("<II", zoo, entry + 6)
        if following == 0:
            break
        size, packed_size = struct.unpack_from("<II", zoo, entry + 20)
        if size <= 0xFFFF:
            write("zoo-%d" % entry, ZOO_LZW, size, zoo[data:data + packed_size])
        entry = following


if __name__ == "__main__":
    main()
