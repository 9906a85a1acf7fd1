"""Failures as exceptions with fff's statuses, warnings through the warnings module."""

import io
import os
import warnings

import pytest

import fffreader
from conftest import run_fff

MISSING_DEF = b"<DI:\"nowhere.def\">text<CS:Gone>styled</CS>\r\n"


def test_missing_definition_file_warns_and_strict_raises(tmp_path):
    doc = tmp_path / "d.fff"
    doc.write_bytes(MISSING_DEF)
    with pytest.warns(fffreader.DefinitionFileMissing) as caught:
        text = fffreader.open(doc).text()
    assert text == run_fff("text", doc).decode()
    (w,) = [w for w in caught if issubclass(w.category, fffreader.DefinitionFileMissing)]
    assert w.message.paths == [str(tmp_path / "nowhere.def")]
    assert "nowhere.def" in str(w.message)
    for call in (lambda d: d.text(), lambda d: list(d.records()), lambda d: d.html(), lambda d: d.json_lines()):
        with pytest.raises(fffreader.DefinitionFileMissing) as e:
            call(fffreader.open(doc, strict=True))
        assert e.value.status == 5 and isinstance(e.value, fffreader.Error)
    # Found, nothing to say.
    (tmp_path / "nowhere.def").write_bytes(b"<ST:Gone,\"<IT+>\">\r\n")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert fffreader.open(doc, strict=True).text() == run_fff("text", doc).decode()


def test_nul_bytes_warn():
    with pytest.warns(fffreader.ReaderWarning, match="NUL byte at offset 3"):
        fffreader.open(b"abc\0def").text()
    with pytest.raises(fffreader.ReaderWarning):
        list(fffreader.open(b"abc\0def", strict=True).records())


def test_unreadable_inputs_raise_read_error(tmp_path):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    for path, why in [(tmp_path / "absent.fff", "No such file"), (tmp_path, "is a directory"),
                      (fifo, "not a regular file")]:
        with pytest.raises(fffreader.ReadError, match=why) as e:
            fffreader.open(path)
        assert e.value.status == 3 and e.value.path == str(path)
        with pytest.raises(fffreader.ReadError):
            fffreader.convert(path, tmp_path / "out.txt")
    assert not (tmp_path / "out.txt").exists()

    class Broken(io.RawIOBase):
        def read(self, n=-1):
            raise OSError("device gone")

    with pytest.raises(fffreader.ReadError, match="device gone"):
        fffreader.open(Broken())
    with pytest.raises(TypeError, match="binary mode"):
        fffreader.open(io.StringIO("text"))
    with pytest.raises(TypeError):
        fffreader.open(42)


def test_a_document_removed_after_open_raises_on_read(tmp_path):
    path = tmp_path / "gone.fff"
    path.write_bytes(b"text")
    doc = fffreader.open(path)
    path.unlink()
    with pytest.raises(fffreader.ReadError):
        doc.text()
    with pytest.raises(fffreader.ReadError):
        list(doc.records())


def test_closed_or_failing_output_raises_write_error(tmp_path):
    src = b"some text"
    closed = io.BytesIO()
    closed.close()
    with pytest.raises(fffreader.WriteError) as e:
        fffreader.convert(src, closed, "text")
    assert e.value.status == 4
    with pytest.raises(fffreader.WriteError, match="cannot create"):
        fffreader.convert(src, tmp_path / "no" / "such" / "dir.txt")
    # Every write is checked: a full device fails the conversion, for each form.
    for form in ("text", "html", "json", "records"):
        with pytest.raises(fffreader.WriteError, match="write failed"):
            fffreader.convert(src, "/dev/full", form)


def test_reader_failure_raises_reader_error_and_leaves_no_file(tmp_path):
    big_tag_doc = b"<JL:" + b"x" * 100 + b">text" * 50
    out = tmp_path / "out.txt"
    with pytest.raises(fffreader.ReaderError, match="fffFillBuffer returned") as e:
        fffreader.convert(big_tag_doc, out, buffer_size=1)
    assert e.value.status == 1
    assert list(tmp_path.iterdir()) == []
    with pytest.raises(fffreader.ReaderError):
        list(fffreader.open(big_tag_doc, buffer_size=1).records())


def test_bad_arguments():
    with pytest.raises(ValueError, match="encoding"):
        fffreader.open(b"x", encoding="NO-SUCH-CODE")
    with pytest.raises(ValueError, match="encoding"):
        fffreader.open(b"x", encoding="UTF-16")  # not one byte per character
    with pytest.raises(ValueError, match="buffer_size"):
        fffreader.open(b"x", buffer_size=0)
    for folder in ("/no/such/folder", "/dev/null"):
        with pytest.raises(ValueError, match="confine"):
            fffreader.open(b"x", confine=folder)
    with pytest.raises(ValueError, match="form"):
        fffreader.convert(b"x", io.BytesIO())
    with pytest.raises(ValueError, match="cannot tell the form"):
        fffreader.convert(b"x", "out.pdf")
    with pytest.raises(ValueError, match="form"):
        fffreader.convert(b"x", io.BytesIO(), "pdf")


def test_help_says_what_each_argument_does():
    doc = fffreader.open.__doc__
    for word in ("source", "style_refs", "encoding", "base_dir", "confine", "strict", "buffer_size", "name"):
        assert f"\n    {word}" in doc, word
    assert "form" in fffreader.convert.__doc__
    for method in ("records", "text", "html", "json_lines", "ast", "header", "footer", "destination"):
        assert getattr(fffreader.Document, method).__doc__, method
