"""Shared fixtures: the checkout, the fff of the same build, documents to read."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(os.environ.get("FFF_SOURCE_DIR") or Path(__file__).resolve().parents[2])
GOLDEN = ROOT / "tests" / "golden"
EXAMPLES = ROOT / "examples"


def fff_binary():
    if os.environ.get("FFF"):
        return os.environ["FFF"]
    for candidate in ("build/python/tools/fff/fff", "build/native/tools/fff/fff", "build/release/tools/fff/fff"):
        if (ROOT / candidate).exists():
            return str(ROOT / candidate)
    found = shutil.which("fff")
    if not found:
        pytest.skip("no fff to compare with (set FFF)")
    return found


FFF = fff_binary()


def run_fff(*args, cwd=None, check=True):
    """fff's standard output as bytes (its exit status must be 0 with check)."""
    p = subprocess.run([FFF, *map(str, args)], cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and p.returncode != 0:
        raise AssertionError(f"fff {' '.join(map(str, args))} exited {p.returncode}: {p.stderr.decode()}")
    return p.stdout


def golden_options(path):
    """The fff records options of a golden document that Python's open() has too."""
    first = (path.with_suffix(".records")).read_text(encoding="latin-1").splitlines()[0]
    words = first.split()
    return {"style_refs": "--style-refs" in words, "notify": "--notify" in words}


GOLDEN_DOCS = sorted(GOLDEN.glob("*.fff"))
EXAMPLE_DOCS = sorted(EXAMPLES.glob("*.fff"))
ALL_DOCS = GOLDEN_DOCS + EXAMPLE_DOCS


def doc_id(path):
    return path.name


@pytest.fixture
def in_root(monkeypatch):
    """Run with the checkout as working directory, so relative paths read as fff's do."""
    monkeypatch.chdir(ROOT)
    return ROOT
