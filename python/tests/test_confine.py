"""confine=DIR: definition and object files outside the folder are refused, as fff's
--confine DIR refuses them, with a FileRefused warning naming each path."""

import os
import warnings

import pytest

import fffreader
from conftest import run_fff


@pytest.fixture
def inner(tmp_path):
    """inner/ holds the documents; secret.def and pic.png lie outside it, reached by
    ".." and by symbolic links inside it."""
    inner = tmp_path / "inner"
    inner.mkdir()
    (tmp_path / "secret.def").write_bytes(b"<TT:Secret><ST:Loud,\"<BD+>\">")
    (inner / "house.def").write_bytes(b"<TT:House><ST:Loud,\"<IT+>\">")
    os.symlink("../secret.def", inner / "link.def")
    (inner / "up.fff").write_bytes(b"<DI:\"../secret.def\">x<CS:Loud>y</CS>")
    (inner / "link.fff").write_bytes(b"<DI:\"link.def\">x<CS:Loud>y</CS>")
    (inner / "house.fff").write_bytes(b"<DI:\"house.def\">x<CS:Loud>y</CS>")
    (tmp_path / "pic.png").write_bytes(b"")
    os.symlink("../pic.png", inner / "piclink.png")
    (inner / "objects.fff").write_bytes(
        b"<OD:Out,X,\"../pic.png\"><OD:In,X,\"pic.png\"><OD:Link,X,\"piclink.png\">a<OB:Out>b<OB:In>c<OB:Link>d")
    return inner


# document, the paths refused (as the reader asks for them), the title it gets confined
CASES = [
    ("up.fff", ["../secret.def"], None),
    ("link.fff", ["link.def"], None),
    ("house.fff", [], "House"),
    ("objects.fff", ["../pic.png", "piclink.png"], None),
]


@pytest.mark.parametrize("name,refused,title", CASES, ids=[c[0] for c in CASES])
def test_confined_reads_equal_fff_confine(inner, name, refused, title):
    doc_path = inner / name
    want_refused = [str(inner / p) for p in refused]
    doc = fffreader.open(doc_path, confine=inner)
    for form, call in [("json", doc.json_lines), ("text", doc.text), ("html", doc.html)]:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got = call()
        assert got.encode() == run_fff(form, "--confine", inner, doc_path), form
        found = [w.message for w in caught if issubclass(w.category, fffreader.FileRefused)]
        assert [p for w in found for p in w.paths] == want_refused, form
        assert all(str(inner) in str(w) and w.paths[0] in str(w) for w in found)
        # A refused definition file is no missing one.
        assert not [w for w in caught if issubclass(w.category, fffreader.DefinitionFileMissing)]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        lines = [str(r) for r in doc.records()]
    assert "\n".join(lines) + "\n" == run_fff("records", "--confine", inner, doc_path).decode("latin-1")
    assert doc.summary.title == title
    if refused:
        with pytest.raises(fffreader.FileRefused) as e:
            fffreader.open(doc_path, confine=inner, strict=True).text()
        assert e.value.status == 5 and e.value.paths == want_refused[:1]


def test_without_confine_the_files_outside_are_read(inner):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert fffreader.open(inner / "up.fff").summary.title == "Secret"
        assert fffreader.open(inner / "link.fff").summary.title == "Secret"
        paths = [r.path for r in fffreader.open(inner / "objects.fff").records()
                 if isinstance(r, fffreader.Object)]
    assert [os.path.basename(p) for p in paths] == [b"pic.png", b"pic.png", b"piclink.png"]
    # Confined, only the object inside the folder stays.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        kept = [r.path for r in fffreader.open(inner / "objects.fff", confine=inner).records()
                if isinstance(r, fffreader.Object)]
    assert kept == [os.fsencode(inner / "pic.png")]


def test_convert_takes_confine(inner, tmp_path):
    out = tmp_path / "up.txt"
    with pytest.warns(fffreader.FileRefused):
        fffreader.convert(inner / "up.fff", out, confine=inner)
    want = tmp_path / "fff.txt"
    run_fff("text", "--confine", inner, inner / "up.fff", "-o", want)
    assert out.read_bytes() == want.read_bytes()
    with pytest.raises(fffreader.FileRefused):
        fffreader.convert(inner / "up.fff", tmp_path / "strict.txt", confine=inner, strict=True)
