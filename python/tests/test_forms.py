"""What Python reads equals what fff writes: records, text, html, json and the
summary of every golden document and example, from a path, bytes or a file object."""

import io
import json
import warnings

import pytest

import fffreader
from conftest import ALL_DOCS, GOLDEN_DOCS, ROOT, doc_id, golden_options, run_fff


def records_lines(doc, notify=False):
    """The Python records in fff records' form: each stream between begin and end
    lines, its records indented."""
    lines, indent, begun, name = [], "", False, ""
    for r in doc.records(notify=notify):
        if isinstance(r, fffreader.StreamBegin):
            indent, begun = "    ", False
            name = "header-stream" if r.which == 0 else "footer-stream"
        elif isinstance(r, fffreader.StreamEnd):
            indent = ""
            if r.open_rc != 0:
                lines.append(f"  {name} open failed rc={r.open_rc}")
                continue
            if not begun:
                lines.append(f"  begin {name}")
            if r.fill_failed:
                lines.append(f"    fill failed rc={r.fail_code}")
            elif not r.finished:
                lines.append("    unfinished")
            lines.append(f"  end {name}")
            if r.close_rc != 0:
                lines.append(f"  {name} close failed rc={r.close_rc}")
        elif isinstance(r, fffreader.Notify):
            lines.append(indent + str(r))
        else:
            if r.where != "main" and not begun:
                lines.append(f"  begin {name}")
                begun = True
            lines.append(indent + str(r))
    return "".join(line + "\n" for line in lines).encode("latin-1")


@pytest.mark.parametrize("path", GOLDEN_DOCS, ids=doc_id)
def test_records_equal_fff_records_on_every_golden(path, in_root):
    opts = golden_options(path)
    rel = path.relative_to(ROOT)
    args = ["records", rel] + (["--style-refs"] if opts["style_refs"] else []) + (["--notify"] if opts["notify"] else [])
    doc = fffreader.open(rel, style_refs=opts["style_refs"])
    assert records_lines(doc, notify=opts["notify"]) == run_fff(*args)


@pytest.mark.parametrize("form", ["text", "html", "json"])
@pytest.mark.parametrize("path", ALL_DOCS, ids=doc_id)
def test_text_html_json_equal_fff_bytes(path, form, in_root):
    rel = path.relative_to(ROOT)
    for style_refs in (False, True):
        doc = fffreader.open(rel, style_refs=style_refs)
        got = {"text": doc.text, "html": doc.html, "json": doc.json_lines}[form]()
        want = run_fff(form, rel, *(["--style-refs"] if style_refs else []))
        assert got.encode("utf-8") == want, (form, style_refs)


@pytest.mark.parametrize("path", ALL_DOCS, ids=doc_id)
def test_ast_equals_fff_ast(path, in_root):
    rel = path.relative_to(ROOT)
    for style_refs in (False, True):
        want = run_fff("ast", rel, *(["--style-refs"] if style_refs else []))
        sink = io.BytesIO()
        fffreader.convert(rel, sink, "ast", style_refs=style_refs)
        assert sink.getvalue() == want, style_refs
        model = fffreader.open(rel, style_refs=style_refs).ast()
        assert model == json.loads(want) and model["blocks"], style_refs


@pytest.mark.parametrize("path", ALL_DOCS, ids=doc_id)
def test_bytes_and_file_object_equal_path(path, in_root):
    rel = path.relative_to(ROOT)
    data = path.read_bytes()
    by_path = fffreader.open(rel)
    want_records = list(by_path.records())
    assert want_records, "a document gives records"
    with open(rel, "rb") as f:
        # The folder the reader loads definition and object files from, and the name
        # the page and the JSON show, as the path gives them.
        others = [fffreader.open(data, base_dir=rel.parent, name=str(rel)),
                  fffreader.open(io.BytesIO(data), base_dir=rel.parent, name=str(rel)),
                  fffreader.open(bytearray(data), base_dir=str(rel.parent), name=str(rel)),
                  fffreader.open(f)]
    for doc in others:
        assert list(doc.records()) == want_records
        assert doc.ast() == by_path.ast()
        assert doc.text() == by_path.text()
        assert doc.html() == by_path.html()
        assert doc.json_lines() == by_path.json_lines()
        assert doc.summary == by_path.summary


def test_bytes_without_a_folder_read_definition_files_from_the_working_directory(in_root, tmp_path,
                                                                                  monkeypatch):
    doc = b"<DI:\"styles.def\">before<CS:Loud>loud</CS>\r\n"
    (tmp_path / "styles.def").write_bytes(b"<ST:Loud,\"<BD+>\">\r\n")
    folder_given = fffreader.open(doc, base_dir=tmp_path)
    monkeypatch.chdir(tmp_path)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        want = folder_given.text()
    with pytest.warns(fffreader.ReaderWarning, match="read from memory.*base_dir="):
        assert fffreader.open(doc).text() == want
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert fffreader.open(b"no definition file").text() == "no definition file"
    assert "attr +bold" in [str(r) for r in folder_given.records()]


@pytest.mark.parametrize("path", ALL_DOCS, ids=doc_id)
def test_summary_equals_fff_info(path, in_root):
    rel = path.relative_to(ROOT)
    info = json.loads(run_fff("info", "--json", rel))
    s = fffreader.open(rel).summary
    assert (s.title, s.subject, s.author, s.abstract, s.remark, s.revision, s.size, s.charset) == (
        info["title"], info["subject"], info["author"], info["abstract"], info["remarks"], info["revision"],
        info["size"], info["charset"])


def test_summary_fields_and_encoding(tmp_path):
    doc = tmp_path / "s.fff"
    doc.write_bytes(b"<TT:\"Caf\xe9 \x80\"><AU:\"Ann\"><SU:\"Sub\"><AS:\"Abs\"><RM:\"Rem\"><RE:\"7\">"
                    b"body \xe0 la \x80\x81 na\xefve\r\n")
    s = fffreader.open(doc).summary
    assert (s.title, s.author, s.subject, s.abstract, s.remark, s.revision) == (
        "Caf\u00e9 \u20ac", "Ann", "Sub", "Abs", "Rem", "7")
    assert s.size == doc.stat().st_size
    # The same bytes in another one-byte encoding: 0x80 is no euro sign in Latin-9.
    assert fffreader.open(doc, encoding="ISO-8859-15").summary.title == "Caf\u00e9 \x80"
    # Text beyond ASCII comes out as fff writes it, in either encoding.
    for encoding in (None, "ISO-8859-15"):
        opened = fffreader.open(doc, encoding=encoding)
        extra = ["--encoding", encoding] if encoding else []
        assert opened.text().encode() == run_fff("text", doc, *extra)
        assert opened.html().encode() == run_fff("html", doc, *extra)
        assert opened.json_lines().encode() == run_fff("json", doc, *extra)
    empty = fffreader.open(b"plain text only").summary
    assert (empty.title, empty.author, empty.remark) == (None, None, None)


def test_records_are_typed_with_named_fields_repr_and_equality(tmp_path):
    doc = fffreader.open(b"<FT:\"Arial\",SN><PT:12><BD+>Bold<BD-> <TB><CR>x<JL:Target>link<EL><JD:Target>"
                         b"<FC:255,0,0>red<TS:1,L><HE>Head</HE><FO>Foot<GP></FO>after<PB>")
    rs = list(doc.records())
    kinds = {type(r) for r in rs}
    for cls in (fffreader.Font, fffreader.CharAttr, fffreader.Text, fffreader.Tab, fffreader.Break,
                fffreader.ParaEnd, fffreader.PageSetup, fffreader.ParaIndents, fffreader.HeaderFooter):
        assert cls in kinds, cls
    texts = [r for r in rs if isinstance(r, fffreader.Text) and r.where == "main"]
    assert texts[0].text == "Bold" and texts[0].data == b"Bold"
    bold_on = next(r for r in rs if isinstance(r, fffreader.CharAttr))
    assert bold_on.value & 0x8000 and str(bold_on) == "attr +bold"
    assert repr(texts[0]) == "Text(text='Bold', data=b'Bold')"
    font = next(r for r in rs if isinstance(r, fffreader.Font) and r.point_size == 12)
    assert repr(font) == f"Font(font={font.font}, point_size=12)"
    # Equal: the same kind, stream and content; the copy from a second read is equal.
    again = list(doc.records())
    assert again == rs and hash(again[0]) == hash(rs[0])
    assert texts[0] != texts[1] and texts[0] != bold_on and texts[0] != "Bold"
    header = doc.header()
    assert [r.text for r in header if isinstance(r, fffreader.Text)] == ["Head"]
    assert all(r.where == "header" for r in header)
    footer = doc.footer()
    assert [r.text for r in footer if isinstance(r, fffreader.Text)] == ["Foot"]
    assert isinstance(footer[-1], fffreader.PageNumber) and all(r.where == "footer" for r in footer)
    assert fffreader.open(b"no parts").header() is None and fffreader.open(b"x").footer() is None
    match font:
        case fffreader.Font(point_size=size):
            assert size == 12


def test_destination_names_as_the_reader_reports_them(in_root):
    doc = fffreader.open("tests/golden/links_jump.fff")
    ids = {r.id for r in doc.records() if isinstance(r, (fffreader.LinkStart, fffreader.LinkDest))}
    assert ids
    names = {i: doc.destination(i) for i in ids}
    assert all(isinstance(n, str) and n for n in names.values()), names
    assert len(set(names.values())) == len(names)
    assert doc.destination(max(ids) + 1000) is None


@pytest.mark.parametrize("form,ext", [("text", ".txt"), ("html", ".html"), ("json", ".jsonl"),
                                      ("records", ".records")])
def test_convert_writes_fff_bytes(form, ext, in_root, tmp_path):
    src = "examples/handbook.fff"
    by_ext = tmp_path / ("a" + ext)
    fffreader.convert(src, by_ext)
    by_form = tmp_path / "b.out"
    fffreader.convert(src, by_form, form)
    sink = io.BytesIO()
    fffreader.convert(src, sink, form)
    want = tmp_path / ("fff" + ext)
    run_fff(form, src, "-o", want)
    assert by_ext.read_bytes() == by_form.read_bytes() == want.read_bytes()
    # A page written to a file object links its objects from the working directory,
    # as fff's page on standard output does.
    assert sink.getvalue() == run_fff(form, src)
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(["a" + ext, "b.out", "fff" + ext])


def test_html_links_objects_relative_to_the_page(in_root, tmp_path):
    page = tmp_path / "sub" / "page.html"
    page.parent.mkdir()
    run_fff("html", "examples/handbook.fff", "-o", page)
    assert fffreader.open("examples/handbook.fff").html(output_path=page) == page.read_text(encoding="utf-8")


def test_utf8_documents_are_read_as_utf8_as_fff_reads_them(tmp_path):
    # Valid UTF-8 throughout (no encoding given): read as UTF-8; one byte that is
    # not: Windows-1252, as fff decides for each document.
    cases = [("utf8.fff", b"", "Caf\u00e9 \u20ac".encode(), "Caf\u00e9 \u20ac"),
             ("bom.fff", b"\xef\xbb\xbf", b"Caf\xc3\xa9", "Caf\u00e9"),
             ("cp1252.fff", b"", b"Caf\xe9 \x80", "Caf\u00e9 \u20ac")]
    for name, start, title, want in cases:
        doc = tmp_path / name
        doc.write_bytes(start + b"<TT:\"" + title + b"\">" + title + b" <BD+>b\xc3\xa9<BD-> \xe2\x80\x94 x\r\n")
        opened = fffreader.open(doc)
        assert opened.summary.title == want, name
        for form, call in [("text", opened.text), ("html", opened.html), ("json", opened.json_lines)]:
            assert call().encode() == run_fff(form, doc), (name, form)
        sink = io.BytesIO()
        fffreader.convert(doc, sink, "ast")
        assert sink.getvalue() == run_fff("ast", doc), name
    # encoding= overrides what the bytes say.
    forced = tmp_path / "utf8.fff"
    assert fffreader.open(forced, encoding="WINDOWS-1252").text().encode() == run_fff(
        "text", "--encoding", "WINDOWS-1252", forced)
    assert fffreader.open(forced, encoding="utf-8").text() == fffreader.open(forced).text()


PAGES = [
    ("empty", b""),
    ("ascii_3mib", b"<BD+>word<BD-> and more words\r\n" * 100_000),
    ("late_latin1", b"plain ascii words\r\n" * 20_000 + b"caf\xe9 at the end\r\n"),
    ("late_utf8", b"plain ascii words\r\n" * 20_000 + "caf\u00e9 \u20ac".encode() + b"\r\n"),
]


@pytest.mark.parametrize("name,body", PAGES, ids=[p[0] for p in PAGES])
def test_pages_in_memory_equal_fff_bytes_whatever_their_size(tmp_path, name, body):
    # Pages that grow the str several times, and pages whose first non-ASCII byte
    # comes after much ASCII was written.
    doc = tmp_path / (name + ".fff")
    doc.write_bytes(body)
    opened = fffreader.open(doc)
    for form, call in [("text", opened.text), ("html", opened.html), ("json", opened.json_lines)]:
        got = call()
        assert isinstance(got, str) and got.encode() == run_fff(form, doc), form
    sink = io.BytesIO()
    fffreader.convert(doc, sink, "records")
    assert sink.getvalue() == run_fff("records", doc)
