#!/usr/bin/env python3
"""Seed inputs of fff_fuzz_calls from the golden documents and the examples.

Writes one input per document and call script into the directory given (default
build/fuzz/seeds); scripts/fuzz --minimise merges them into fuzz/corpus/calls.
The layout of an input is described at the top of fuzz_calls.cpp.

With --check, writes inputs of fff_fuzz_check instead (default directory
build/fuzz/seeds-check): record streams of every record form, written here by
hand, each under a few cuts into fills (the layout is at the top of
fuzz_check.cpp); scripts/fuzz check --minimise merges them into fuzz/corpus/check.
"""
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = [0, 1, 2, 5, 9, 10, 27, 64, 100, 255, 342, 343, 400, 475, 476, 512, 1024, 4096, 4105,
         4106, 4700, 5000, 8192, 9000, 16384, 45800, 45801, 65536, 100000, 262144, 1 << 20, 3]


def fill(size):
    return SIZES.index(size) << 3 | 0


def fill_all(size):
    return SIZES.index(size) << 3 | 1


def open_stream(selector_index):
    return selector_index << 3 | 2


CLOSE = 3
URL_SEEN = 24 << 3 | 4
URL_ODD = 16 << 3 | 4
HOTSPOT = 5 << 3 | 5
SUMMARY = 6
CHARSET = 7

# Header bytes and script of each variant: a plain read, a small-buffer read with
# streams opened early and late, and a summary after a few fills.
VARIANTS = {
    "plain": (bytes([0, 0, 0, 0, 0, 0, 0]), [fill_all(65536)]),
    "streams": (bytes([1, 2 | 1 << 3, 0, 0, 0, 0, 0]),
                [open_stream(0), fill(512), CLOSE, fill(100), fill(4700), open_stream(0), fill_all(400),
                 CLOSE, open_stream(1), open_stream(1), fill_all(1024), CLOSE, fill_all(343), URL_SEEN,
                 URL_ODD, HOTSPOT, CHARSET]),
    "summary": (bytes([2, 0, 1 << 3, 0, 0, 0, 0]), [fill(64), fill(9), SUMMARY, fill(4096), CLOSE]),
}

INCLUDES = {
    "defs_include.fff": ["defs_include.def", "defs_include_more.def", None],
    "handbook.fff": ["handbook.def"],
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "fuzz", "seeds")
    os.makedirs(out, exist_ok=True)
    for folder in ("tests/golden", "examples"):
        base = os.path.join(ROOT, folder)
        for name in sorted(os.listdir(base)):
            if not name.endswith(".fff"):
                continue
            document = open(os.path.join(base, name), "rb").read()
            files = b""
            for f in INCLUDES.get(name, []):
                files += b"\xff\xfe" + (open(os.path.join(base, f), "rb").read() if f else b"\xff")
            for variant, (head, script) in VARIANTS.items():
                data = head + bytes([len(script)]) + bytes(script) + document + files
                with open(os.path.join(out, name[:-4] + "-" + variant), "wb") as w:
                    w.write(data)


def record(kind, body):
    return bytes([kind]) + struct.pack("<I", 5 + len(body)) + body


def i32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def text(s):
    return record(0, i32(len(s)) + s)


def obj(path, words=(0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 180, 0, 180, 0)):
    return record(20, path + b"\0" + i32(1234, 1234) + i32(*words) + bytes([255, 0, 0, 0, 0]))


PAGE_NUMBER = record(10, bytes([3, 0])) + b"\x0b" * 20

# One of each form, as the reader writes them.
FORMS = [
    text(b"Hello, world. "),
    record(1, i32(720, -360, 0) + bytes([3])),
    record(2, i32(3) + bytes([0]) + i32(1440) + bytes([1]) + i32(2880) + bytes([3]) + i32(4320)),
    record(3, bytes([0])),
    record(4, i32(0x8001)),
    record(5, i32(120, 240)),
    record(10, bytes([0, 2]) + i32(0)),
    record(10, bytes([1, 2]) + i32(0)),
    PAGE_NUMBER,
    record(13, b""),
    record(14, b""),
    record(15, i32(2, 24)),
    record(16, bytes([2]) + i32(12240, 15840, 1440, 1440, 1440, 1440, 0, 2)),
    record(17, bytes([1]) + i32(7, 0xFF0000, 1, 7)),
    record(17, bytes([2]) + i32(7)),
    record(17, bytes([0])),
    record(18, bytes([1])),
    record(19, bytes([1]) + i32(0x00FF00)),
    obj(b"pictures/a.bmp"),
    record(23, bytes([0]) + i32(3)),
    record(24, bytes([0]) + i32(4)),
    record(28, bytes([2]) + i32(5)),
]

# A paragraph as a document makes it: text around attributes, a tab and a link.
PARAGRAPH = (record(1, i32(0, 0, 0) + bytes([0])) + text(b"Plain text, longer than a short string ") +
             record(4, i32(0x8001)) + text(b"bold") +
             record(4, i32(1)) + record(3, bytes([0])) + record(17, bytes([1]) + i32(1, 255, 1, 1)) +
             text(b"link \xc3\xa9") + record(17, bytes([0])) + record(13, b""))

STREAMS = {
    "forms": b"".join(FORMS),
    "paragraphs": PARAGRAPH * 6 + record(14, b"") + PARAGRAPH,
    "long-text": text(b"x" * 3000) + record(13, b"") + text(b""),
    # Fills of two records (cut records-2): a long text's slot holds another record
    # in the next fill, and a slot that held another record takes a text.
    "slot-reuse": (text(b"a text longer than a short string") + record(13, b"") + record(13, b"") +
                   text(b"another text on the heap, too")) * 3,
    "object-empty-path": obj(b"") + obj(b"p" * 259),
    "tab-stops-40": record(2, i32(40) + (bytes([1]) + i32(100)) * 40),
    # Malformed after good records: a short head, an unknown type, a text length
    # that disagrees, a page number without its filler, a link of unknown kind.
    "short-head": PARAGRAPH + b"\x0d\x05\x00",
    "unknown-type": PARAGRAPH + record(9, b""),
    "text-length": PARAGRAPH + record(0, i32(4) + b"abc"),
    "page-number-short": PARAGRAPH + record(10, bytes([3, 0])) + b"\x0b" * 19,
    "link-kind": PARAGRAPH + record(17, bytes([5])),
    "tab-stops-41": record(2, i32(41) + (bytes([1]) + i32(100)) * 41),
    "object-short": record(20, b"\0" * 70),
}

# Cuts of each stream (bytes 0 and 1): whole, small fixed fills, by records with
# the ends moved off them, two fills, fills ended after each paragraph end.
CUTS = {
    "whole": (0, 0),
    "fills-7": (1, 6),
    "fills-64-limit-9": (2 | 4 << 3, 0),
    "varying": (3, 40),
    "records-2": (4, 1),
    "records-3-short": (4 | 1 << 6, 2),
    "records-over-limit-1": (5 | 2 << 3 | 2 << 6, 9),
    "two": (6 | 6 << 3, 100),
    "paragraph-ends": (7 | 1 << 3, 13),
}


def check_seeds(out):
    os.makedirs(out, exist_ok=True)
    for name, stream in STREAMS.items():
        for cut, (how, param) in CUTS.items():
            with open(os.path.join(out, name + "-" + cut), "wb") as w:
                w.write(bytes([how, param]) + stream)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        check_seeds(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "fuzz", "seeds-check"))
    else:
        main()
