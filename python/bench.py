#!/usr/bin/env python3
"""The Python package against fff, run by hand (not by the tests):

    PYTHONPATH=build/python/python /usr/bin/python3 python/bench.py [--sizes 1,256] [--runs 3]

For each size, a generated document (examples/handbook.fff once, then its body
without definitions, as tools/fff/bench.sh makes them) is read by
  - fff records -o /dev/null  against  a loop over Document.records(),
  - fff html -o FILE          against  Document.html() (the page as a str),
  - fff html -o /dev/null     against  fffreader.convert(..., "/dev/null", "html"),
each in a process of its own; the best of --runs runs in MB/s, and each process's
peak resident memory. Python's times are taken inside its process after the import;
fff's include its start (a few milliseconds).
"""

import argparse
import os
import re
import resource
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def make_doc(work: Path, mb: int) -> Path:
    src = (ROOT / "examples" / "handbook.fff").read_bytes()
    block_file = work / "block-nodefs.fff"
    if not block_file.exists():
        lines = [l for l in src.split(b"\n") if not re.match(rb"^<(DI:|TT:|AU:|SU:|HE>|FO>)", l)]
        body = re.sub(rb"<(JD|OD|PD|FD|ST|FE|PA|LE|RD|DI):[^>]*>", b"", b"\n".join(lines))
        block = b""
        while len(block) < 1 << 20:
            block += body
        block_file.write_bytes(block)
    block = block_file.read_bytes()
    doc = work / f"doc-{mb}mb.fff"
    if not doc.exists():
        with open(doc, "wb") as f:
            f.write(src)
            for _ in range(mb):
                f.write(block)
    for extra in ("handbook.def", "logo.svg"):
        target = work / extra
        if not target.exists():
            target.write_bytes((ROOT / "examples" / extra).read_bytes())
    return doc


def run(cmd):
    """(seconds, peak KiB, stdout) of a child process."""
    start = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.stdout.close()
    if status != 0:
        sys.exit(f"bench: {' '.join(map(str, cmd))} failed")
    return time.perf_counter() - start, usage.ru_maxrss, out


PY_CHILD = r"""
import sys, time, resource, fffreader
what, path = sys.argv[1], sys.argv[2]
doc = fffreader.open(path)
t = time.perf_counter()
if what == "records":
    n = 0
    for r in doc.records():
        n += 1
elif what == "html":
    n = len(doc.html())
elif what == "convert-html":
    fffreader.convert(doc, "/dev/null", "html")
    n = 0
print(time.perf_counter() - t, n)
"""


def python(what, path):
    seconds, peak, out = run([sys.executable, "-c", PY_CHILD, what, str(path)])
    inner = float(out.split()[0])
    return inner, peak


def best(runs, fn):
    results = [fn() for _ in range(runs)]
    return min(r[0] for r in results), max(r[1] for r in results)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sizes", default="1,256", help="document sizes in MB (default 1,256)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--fff", default=os.environ.get("FFF", str(ROOT / "build/python/tools/fff/fff")))
    ap.add_argument("--work", default=os.environ.get("FFF_BENCH_DIR", "/tmp/fff-pybench"))
    a = ap.parse_args()
    work = Path(a.work)
    work.mkdir(parents=True, exist_ok=True)
    rows = []
    for mb in [int(x) for x in a.sizes.split(",")]:
        doc = make_doc(work, mb)
        size = doc.stat().st_size / 1e6
        fr = best(a.runs, lambda: run([a.fff, "records", "-q", doc, "-o", "/dev/null"])[:2])
        pr = best(a.runs, lambda: python("records", doc))
        page = work / "page.html"
        ff = best(a.runs, lambda: run([a.fff, "html", "-q", doc, "-o", page])[:2])
        ph = best(a.runs, lambda: python("html", doc))
        fh = best(a.runs, lambda: run([a.fff, "html", "-q", doc, "-o", "/dev/null"])[:2])
        pc = best(a.runs, lambda: python("convert-html", doc))
        rows.append((mb, "records() / fff records", size / fr[0], size / pr[0], fr[0] / pr[0], fr[1], pr[1]))
        rows.append((mb, ".html() / fff html -o FILE", size / ff[0], size / ph[0], ff[0] / ph[0], ff[1], ph[1]))
        rows.append((mb, "convert html / fff html", size / fh[0], size / pc[0], fh[0] / pc[0], fh[1], pc[1]))
    print("| MB | Python / fff | fff MB/s | Python MB/s | Python/fff | fff peak KiB | Python peak KiB |")
    print("|---:|---|---:|---:|---:|---:|---:|")
    for mb, what, f, p, ratio, fpeak, ppeak in rows:
        print(f"| {mb} | {what} | {f:.1f} | {p:.1f} | {ratio:.2f} | {fpeak} | {ppeak} |")


if __name__ == "__main__":
    main()
