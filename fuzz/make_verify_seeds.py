#!/usr/bin/env python3
"""Writes the seeds of verify_fuzzer to fuzz/corpus/verify: a reader byte
(the fuzzer's order of its walkers), a limits byte, then an archive from
tests/fixtures, or a ZOO or HA archive built here (no Debian archiver writes
those)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
OUT = os.path.join(HERE, "corpus", "verify")

ARC, ARJ, ARJ_X, ZOO, HA, LHA, LHA_X, GZIP, TGZ = range(9)


def zoo(members, payload):
    tag = 0xFDC4A7DC
    start = 42
    b = bytearray(b"ZOO 2.10 Archive.\x1a".ljust(20, b"\0"))
    b += struct.pack("<III", tag, start, (-start) & 0xFFFFFFFF) + bytes([2, 0])
    b = b.ljust(start, b"\0")
    for i in range(members):
        data = len(b) + 56
        entry = struct.pack("<IBBII", tag, 2, 0, data + payload, data)
        entry += struct.pack("<HHHII", 0, 0, 0, payload, payload) + bytes([2, 1, 0, 0])
        entry += struct.pack("<IH", 0, 0) + b"FILE%d.TXT" % i
        b += entry.ljust(56, b"\0") + b"z" * payload
    b += (struct.pack("<IBBI", tag, 0, 0, 0)).ljust(51, b"\0")
    return bytes(b)


def ha(members, payload):
    b = bytearray(b"HA" + struct.pack("<H", members))
    for i in range(members):
        b += bytes([0x20]) + struct.pack("<IIII", payload, payload, 0, 0)
        b += b"DOCS\0NOTE%d\0" % i + bytes([1, 0x20]) + b"h" * payload
    return bytes(b)


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


SEEDS = {
    "arc": (ARC, 0, fixture("verify/two.arc")),
    "arc_terminfo": (ARC, 0, fixture("verify/terminfo_vt100")),
    "arc_one_member": (ARC, 0x01, fixture("verify/two.arc")),
    "arj": (ARJ, 0, fixture("verify/two.arj")),
    "arj_bytes": (ARJ, 0x40, fixture("verify/two.arj")),
    "arj_sfx": (ARJ_X, 0, fixture("verify/two_arj_sfx.exe")),
    "zoo": (ZOO, 0, zoo(3, 20)),
    "ha": (HA, 0, ha(2, 20)),
    "ha_text": (HA, 0, fixture("verify/ha_text.txt")),
    "lha0": (LHA, 0, fixture("verify/two_level0.lzh")),
    "lha1": (LHA, 0, fixture("verify/two_level1.lzh")),
    "lha2": (LHA, 0, fixture("verify/two_level2.lzh")),
    "lha3": (LHA, 0, fixture("peer/lha_header3.lzh")),
    "lha_sfx": (LHA_X, 0, fixture("verify/two_lha_sfx.exe")),
    "gzip": (GZIP, 0, fixture("verify/hello.txt.gz")),
    "tgz": (TGZ, 0, fixture("verify/two.tar.gz")),
    "tgz_bytes": (TGZ, 0x70, fixture("verify/two.tar.gz")),
}

os.makedirs(OUT, exist_ok=True)
for name, (walker, limits, body) in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes([walker, limits]) + body)
