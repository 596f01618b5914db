#!/usr/bin/env python3
"""Writes the seeds of arc_decoders_fuzzer to fuzz/corpus/arc_decoders: a
decoder byte (the fuzzer's order of its decoders), the stated size (16 bits
and a shift), an output byte, then the packed data of the first member of
each ARC fixture."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ARC = os.path.join(HERE, "..", "tests", "fixtures", "inside-dos", "arc")
OUT = os.path.join(HERE, "corpus", "arc_decoders")

# The fuzzer's decoders, by ARC method (ZOO's LZW is 8 there).
BY_METHOD = {2: 0, 3: 1, 4: 2, 5: 3, 6: 4, 7: 5, 8: 6, 9: 7}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in sorted(os.listdir(ARC)):
        if not name.endswith(".arc"):
            continue
        arc = open(os.path.join(ARC, name), "rb").read()
        method = arc[1]
        packed_size, = struct.unpack_from("<I", arc, 15)
        size, = struct.unpack_from("<I", arc, 25)
        if method not in BY_METHOD or size > 0xFFFF:
            continue
        packed = arc[29:29 + packed_size]
        for output in (0, 4 | 8 | 0x30):
            seed = bytes([BY_METHOD[method], size & 0xFF, size >> 8, output]) + packed
            with open(os.path.join(OUT, "%s-%d" % (name[:-4], output)), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
