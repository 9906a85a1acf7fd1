"""Generated batches: documents of their own, each different, from the examples."""

import shutil
from pathlib import Path

from conftest import EXAMPLES

BODY = (EXAMPLES / "handbook.fff").read_bytes()


def make_batch(folder: Path, count: int, repeat: int = 1):
    """count documents in folder, with the handbook's definition file and images
    beside them; document i starts with its own number and repeats the handbook's
    body repeat times."""
    folder.mkdir(parents=True, exist_ok=True)
    for extra in EXAMPLES.iterdir():
        if extra.suffix in (".def", ".svg"):
            shutil.copy(extra, folder / extra.name)
    paths = []
    for i in range(count):
        p = folder / f"doc{i:03d}.fff"
        p.write_bytes(b"<TT:\"Document %d\">Number %d<PB>\r\n" % (i, i) + BODY * repeat)
        paths.append(str(p))
    return paths


def make_big(path: Path, megabytes: int):
    """The handbook once, then its body without the tags that define something,
    repeated to about megabytes MB: the reader keeps every definition a document
    makes, so a document that defined ever more would measure the reader's tables."""
    import re

    lines = [l for l in BODY.split(b"\n") if not re.match(rb"^<(DI:|TT:|AU:|SU:|HE>|FO>)", l)]
    block = re.sub(rb"<(JD|OD|PD|FD|ST|FE|PA|LE|RD|DI):[^>]*>", b"", b"\n".join(lines))
    with open(path, "wb") as f:
        f.write(BODY)
        for _ in range(megabytes * (1 << 20) // len(block)):
            f.write(block)
    return path
