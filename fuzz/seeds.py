#!/usr/bin/env python3
"""Seed inputs of fff_fuzz_calls from the golden documents and the examples.

Writes one input per document and call script into the directory given (default
build/fuzz/seeds); scripts/fuzz --minimise merges them into fuzz/corpus/calls.
The layout of an input is described at the top of fuzz_calls.cpp.
"""
import os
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


if __name__ == "__main__":
    main()
