#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora and the signature dictionary.

One recognizer seed per rule of the three decision lists, made from the rule
tables themselves: every test of the row is made to hold on a file of zeros
(an executable for the self-extractor list). With a built zorvek given, each
seed is checked to be recognized as its row's short name.

    fuzz/make_seeds.py [build/src/zorvek]
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "..", "src")
LATE_OFFSET = 13500

ROW = re.compile(r'\{"([0-9a-z]+)",\s*\{(.*?)\},\s*"([A-Z0-9-]+)"\}', re.S)
TABLE = re.compile(r"constexpr std::array<Rule, \d+> (\w+)\{\{(.*?)\}\};", re.S)


def split_top(text):
    """Splits at commas outside parentheses and quotes."""
    parts, depth, quoted, start = [], 0, False, 0
    for i, c in enumerate(text):
        if c == '"' and text[i - 1] != "\\":
            quoted = not quoted
        elif not quoted and c == "(":
            depth += 1
        elif not quoted and c == ")":
            depth -= 1
        elif not quoted and depth == 0 and c == ",":
            parts.append(text[start:i].strip())
            start = i + 1
    if text[start:].strip():
        parts.append(text[start:].strip())
    return parts


def pattern(arg):
    m = re.fullmatch(r'hex\("([0-9A-F ]+)"\)', arg)
    if m:
        return bytes(int(b, 16) for b in m.group(1).split())
    m = re.fullmatch(r'"((?:[^"\\]|\\.)*)"(?:sv)?', arg)
    if not m:
        raise ValueError("not a pattern: " + arg)
    return m.group(1).encode("latin-1").decode("unicode_escape").encode("latin-1")


def tests_of(text):
    out = []
    for call in split_top(text):
        m = re.fullmatch(r"(\w+)\((.*)\)", call, re.S)
        name, args = m.group(1), split_top(m.group(2))
        out.append((name, args))
    return out


def rules():
    """(list, table, id, tests, short name) for every row, in order."""
    for source, stage in (("archive_header.cc", "header"), ("self_extractor.cc", "sfx"),
                          ("trailer.cc", "trailer")):
        text = open(os.path.join(SRC, "recognizer", source)).read()
        for table, body in TABLE.findall(text):
            for rid, tests, short in ROW.findall(body):
                yield stage, table, rid, tests_of(tests), short


def seed(stage, table, tests):
    """A file on which every test of the row holds."""
    puts = []  # (offset, bytes); offsets < 0 count from the end of the file
    late = table == "kSecondSampleRules"
    for name, args in tests:
        num = lambda i: int(args[i], 0)
        if name in ("textAt", "textAtIn", "textFrom"):
            p = pattern(args[0])
            position = num(1)
            if stage == "header":
                puts.append((position - 1, p))
            elif stage == "sfx":
                puts.append((27 + position, p))
            else:
                puts.append((position - 9, p))
        elif name in ("byteIs", "byteIn", "byteOneOf"):
            # The middle of a range: its low end may be an earlier row's.
            value = (pattern(args[1])[0] if name == "byteOneOf" else
                     (num(1) + num(2)) // 2 if name == "byteIn" else num(1))
            offset = num(0) if stage != "trailer" else num(0) - 8
            puts.append((offset, bytes([value])))
        elif name == "sampleByteIs":
            puts.append((num(0), bytes([num(1)])))
        elif name == "sampleByteNot":
            puts.append((num(0), bytes([1 if num(1) != 1 else 2])))
        elif name == "sampleBytesAre":
            puts.append((num(0), pattern(args[1])))
        elif name == "window":
            # One byte into the window: a match at its first byte never counts.
            puts.append((num(1) + 1, pattern(args[0])))
        elif name == "lateWindow":
            puts.append((LATE_OFFSET + num(1) + 1, pattern(args[0])))
        else:
            raise ValueError("unknown test " + name)
    size = max([o + len(b) for o, b in puts if o >= 0] + [32]) + 1
    if late and any(n == "window" for n, _ in tests):
        # A window over the first read's bytes that the short second read
        # left in place: just over 13,500 bytes.
        size = LATE_OFFSET + 100
    elif late:
        size = max(size, LATE_OFFSET + 2)
    data = bytearray(size)
    if stage == "sfx":
        data[0:2] = b"MZ"
    for offset, b in puts:
        at = offset if offset >= 0 else size + offset
        data[at:at + len(b)] = b
    return bytes(data)


def main():
    zorvek = sys.argv[1] if len(sys.argv) > 1 else None
    corpus = os.path.join(HERE, "corpus", "recognizer")
    os.makedirs(corpus, exist_ok=True)
    for f in os.listdir(corpus):
        os.remove(os.path.join(corpus, f))
    patterns = set()
    bad = 0
    # The default exit codes: an archive's index, 100 plus an executable's.
    tables = open(os.path.join(SRC, "catalogue", "format_tables.h")).read()
    levels = {}
    for table, base in (("kArchiveRows", 0), ("kSfxRows", 100)):
        body = tables[tables.index(table):]
        body = body[:body.index("}};")]
        for i, short in enumerate(re.findall(r'\{"([A-Z0-9-]+)", "', body)):
            levels.setdefault(short, base + i + 1)
    for stage, table, rid, tests, short in rules():
        for name, args in tests:
            for a in args:
                if a.startswith(("hex(", '"')) and name != "byteOneOf":
                    patterns.add(pattern(a))
        path = os.path.join(corpus, "%s-%s-%s" % (stage, rid, short))
        with open(path, "wb") as f:
            f.write(seed(stage, table, tests))
        if zorvek:
            code = subprocess.run([zorvek, path], capture_output=True).returncode
            if code != levels[short]:
                print("%s: exit code %d, not %d" % (os.path.basename(path), code, levels[short]),
                      file=sys.stderr)
                bad += 1
    patterns.add(b"MZ")
    with open(os.path.join(HERE, "recognizer.dict"), "w") as f:
        f.write("# Every signature of the three decision lists, and the executable mark.\n")
        for p in sorted(patterns):
            f.write('"%s"\n' % "".join("\\x%02X" % b for b in p))

    # The front end: the console piece, then parameters, split at 00 bytes
    # (see frontend_fuzzer.cc); names are those of the fuzzer's small tree.
    front = {
        "help": b"",
        "one-file": b"\0b.zip",
        "wildcards": b"\0*",
        "shortnames": b"\0b.zip\0zip\0arj\0rar",
        "unknown-shortname": b"\0b.zip\0nothing",
        "pause-then-esc": b"\x02\x01 \x1b\0*\0/p",
        "executable": b"\0c.exe\0/P",
        "subdirectory": b"\0s/*.arj",
        "climbing": b"\0../data/./e.dwc",
        "read-error": b"\0f",
        "close-error": b"\0g",
        "open-error": b"\0h\0GZIP",
    }
    fcorpus = os.path.join(HERE, "corpus", "frontend")
    os.makedirs(fcorpus, exist_ok=True)
    for name, data in front.items():
        with open(os.path.join(fcorpus, name), "wb") as f:
            f.write(data)
    with open(os.path.join(HERE, "frontend.dict"), "w") as f:
        f.write("# Switches, wildcards, the fuzzer's file names and every short name.\n")
        words = ["/p", "/P", "*", "?", "..", "/", "/data/", "b.zip", "c.exe", "e.dwc", "s/",
                 "j.arj", ".i", "/k"]
        rows = open(os.path.join(SRC, "catalogue", "format_tables.h")).read()
        words += re.findall(r'\{"([A-Z0-9-]+)", "', rows)
        for w in words:
            f.write('"%s"\n' % w)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
