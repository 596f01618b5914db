#!/usr/bin/env python3
"""Writes the seeds of readers_fuzzer to fuzz/corpus/readers: the format byte
(the fuzzer's order of its formats), then one of the readers' fixtures that
fits in the fuzzer's 40,000-byte inputs."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures", "inside-dos")
OUT = os.path.join(HERE, "corpus", "readers")
FORMATS = ["ARJ", "ARJ-X", "ARC", "ARC-X", "PAK", "PAK-X", "PKPAK", "PKP-X", "ZOO",
           "LHA", "LHARC", "LHK", "LRC", "LHA-X", "LHC-X", "LHK-X", "LRC-X", "HA"]
SEEDS = [
    ("ARJ", "arj/methods.arj"), ("ARJ", "arj/vol.a01"), ("ARJ-X", "arj/sfx.exe"),
    ("ARC", "arc-archives/methods.arc"), ("PKPAK", "arc-archives/squashed.arc"),
    ("ARC-X", "arc-archives/sfx.exe"), ("ZOO", "zoo-archives/methods.zoo"),
    ("LHARC", "lzh/lh1.lzh"), ("LHA", "lzh/lh4.lzh"), ("LRC", "lzh/lzs.lzh"),
    ("LRC", "lzh/lz5.lzh"), ("LRC-X", "lha-archives/larc-sfx.exe"), ("HA", "ha/two.ha"),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for form, path in SEEDS:
        data = open(os.path.join(FIXTURES, path), "rb").read()[:39999]
        name = form + "-" + path.replace("/", "-")
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes([FORMATS.index(form)]) + data)


if __name__ == "__main__":
    main()
