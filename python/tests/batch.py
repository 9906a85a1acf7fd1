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
