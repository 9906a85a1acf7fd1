"""Folio flat files in Python: the fffreader module and fff's renderers.

    >>> import fffreader
    >>> doc = fffreader.open("examples/handbook.fff")
    >>> doc.summary.title
    >>> for record in doc.records(): ...
    >>> doc.text(), doc.html(), doc.json_lines(), doc.ast()
    >>> fffreader.convert("a.fff", "a.html")

Each call on a Document reads the document anew on reader contexts of its own, with
the GIL released while the reader fills and the renderers write, so many documents
convert on many threads at once. Failures raise fffreader.Error (its subclasses carry
the exit status fff would give); warnings (a definition file not found, a file
outside confine=, NUL bytes) go through Python's warnings module, or raise with
strict=True.

Batches across processes or machines: fffreader.dask.convert_all.
"""

from __future__ import annotations

import functools
import json
import os
import warnings
from dataclasses import dataclass
from typing import Iterator, List, Optional, Union

from . import _fffreader as _native
from ._fffreader import (  # noqa: F401  (the record classes are part of the API)
    Borders,
    Break,
    CharAttr,
    Colour,
    Font,
    HeaderFooter,
    LineSpacing,
    LinkDest,
    LinkEnd,
    LinkStart,
    Malformed,
    Notify,
    Object,
    PageNumber,
    PageSetup,
    ParaEnd,
    ParaIndents,
    ParaSpacing,
    Record,
    Shading,
    StreamBegin,
    StreamEnd,
    StyleRef,
    Tab,
    TabStops,
    Text,
)

__all__ = [
    "open", "convert", "Document", "Summary", "Error", "ReaderError", "ReadError", "WriteError",
    "ReaderWarning", "DefinitionFileMissing", "FileRefused", "FORMS", "Record", "StreamBegin", "StreamEnd", "Notify",
]

__version__ = "0.1.0"

# The forms convert() writes, and the extension that picks each one.
# ("ast": pandoc's JSON document model, as fff ast writes it; convert() needs form="ast"
# for it, since .json says nothing about what the JSON holds.)
FORMS = {"records": ".records", "text": ".txt", "json": ".jsonl", "html": ".html", "ast": ".json"}
_BY_EXTENSION = {".records": "records", ".txt": "text", ".jsonl": "json", ".html": "html", ".htm": "html"}


class Error(Exception):
    """A document could not be converted. ``status`` is the exit status fff gives for
    the same failure; ``path`` the document (None for bytes or a file object)."""

    status = 1

    def __init__(self, message: str, path: Optional[str] = None):
        super().__init__(message)
        self.message = message
        self.path = path


class ReaderError(Error):
    """The reader failed on the document: it refused it, a fill failed, or it broke
    the host's contract (fff's status 1)."""

    status = 1


class ReadError(Error):
    """The document is missing, unreadable, a directory or not a regular file, or a
    file object gave no bytes (fff's status 3)."""

    status = 3


class WriteError(Error):
    """The output cannot be created or a write to it failed (fff's status 4)."""

    status = 4


class ReaderWarning(Error, UserWarning):
    """A warning about a document (NUL bytes, ...). A warning category of Python's
    warnings module; raised as an Error (fff's status 5) when the document was opened
    with strict=True."""

    status = 5


class DefinitionFileMissing(ReaderWarning):
    """A definition file the document names was not found; ``paths`` are the paths
    the reader tried."""

    def __init__(self, message: str, path: Optional[str] = None, paths: Optional[List[str]] = None):
        super().__init__(message, path)
        self.paths = list(paths or [])


class FileRefused(ReaderWarning):
    """A definition or object file the document names lies outside the folder given
    as confine=: it was not opened (a definition file) or not named in the output
    (an object file). ``paths`` holds the path the reader asked for."""

    def __init__(self, message: str, path: Optional[str] = None, paths: Optional[List[str]] = None):
        super().__init__(message, path)
        self.paths = list(paths or [])


_STATUS = {1: ReaderError, 3: ReadError, 4: WriteError}


@dataclass(frozen=True)
class Summary:
    """The document summary: the values of the TT, AU, SU, AS, RM and RE tags (None
    when the document has none), the document size in bytes and the character-set
    code the reader reports."""

    title: Optional[str]
    author: Optional[str]
    subject: Optional[str]
    abstract: Optional[str]
    remark: Optional[str]
    revision: Optional[str]
    size: int
    charset: int


def _quote(text: str) -> str:
    out = ['"']
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\x%02X" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


class Document:
    """A document opened with fffreader.open(). Every method reads the document anew
    (a file from the file system, bytes from memory); a Document may be used from
    several threads at once."""

    def __init__(self, source, *, style_refs: bool = False, encoding: Optional[str] = None,
                 base_dir: Optional[Union[str, os.PathLike]] = None,
                 confine: Optional[Union[str, os.PathLike]] = None, strict: bool = False,
                 buffer_size: Optional[int] = None, name: Optional[str] = None):
        settings = _native.Settings()
        if confine is not None:
            folder = os.fspath(confine)
            if isinstance(folder, bytes):
                folder = os.fsdecode(folder)
            error = settings.set_confine(folder)
            if error:
                raise ValueError(f"confine {folder!r}: {error}")
        self.confine = None if confine is None else os.fspath(confine)
        settings.style_refs = bool(style_refs)
        if encoding is not None:
            if not isinstance(encoding, str) or not _native.encoding_ok(encoding):
                raise ValueError(f"encoding {encoding!r}: neither UTF-8 nor a one-byte encoding the C "
                                 "library knows (try UTF-8, WINDOWS-1252, ISO-8859-1, CP850)")
            settings.encoding = encoding
        if buffer_size is not None:
            if not isinstance(buffer_size, int) or not 1 <= buffer_size <= 64 << 20:
                raise ValueError(f"buffer_size {buffer_size!r}: a buffer is 1 to {64 << 20} bytes")
            settings.buffer_size = buffer_size
        self.strict = bool(strict)
        self.style_refs = bool(style_refs)
        self.encoding = encoding
        if isinstance(source, (str, os.PathLike)):
            path = os.fspath(source)
            if isinstance(path, bytes):
                path = os.fsdecode(path)
            self.path: Optional[str] = path
            self.name: Optional[str] = path
            self._no_folder = False
            native = _native.Source.from_path(path)
            if not native.ok:
                raise ReadError(native.error, path)
            # The reader loads definition and object files from the folder of the
            # name it is given; a bare file name would give it no folder at all.
            if base_dir is not None:
                stream_name = os.path.join(os.fspath(base_dir), os.path.basename(path))
            else:
                stream_name = path if "/" in path else "./" + path
        else:
            if isinstance(source, (bytes, bytearray, memoryview)):
                data = bytes(source)
            elif hasattr(source, "read"):
                try:
                    data = source.read()
                except (OSError, ValueError) as e:
                    raise ReadError(f"cannot read the file object: {e}") from e
                if not isinstance(data, (bytes, bytearray)):
                    raise TypeError("the file object must be opened in binary mode (read() gave "
                                    f"{type(data).__name__})")
                data = bytes(data)
            else:
                raise TypeError("source must be a path, bytes or a binary file object, not "
                                f"{type(source).__name__}")
            self.path = None
            if name is None:
                given = getattr(source, "name", None)
                # A file opened from the file system: named and placed as its path would be.
                if isinstance(given, str) and not given.startswith("<"):
                    name = given
                    if base_dir is None:
                        base_dir = os.path.dirname(given) or "."
            self.name = os.fspath(name) if name is not None else None
            native = _native.Source.from_bytes(data, self.name if self.name is not None else "-")
            # Read from memory without a folder: definition files come from the working
            # directory, which is rarely what was meant (a warning says so).
            self._no_folder = base_dir is None
            folder = os.fspath(base_dir) if base_dir is not None else "."
            # The reader takes the folder of this name for its files and its last part
            # as the document's file name.
            leaf = os.path.basename(self.name) if self.name else "-"
            stream_name = os.path.join(folder, leaf) if folder else leaf
        settings.name = stream_name
        settings.label = self.name if self.name is not None else "document"
        self._source = native
        self._settings = settings
        self._summary: Optional[Summary] = None

    def __repr__(self) -> str:
        return f"<fffreader.Document {self.path or 'from memory'!s} ({self.size} bytes)>"

    @property
    def size(self) -> int:
        """The document's size in bytes."""
        return self._source.size

    # ---- what the runs report ----------------------------------------------------------

    def _label(self) -> str:
        return self.name if self.name is not None else "document"

    def _check(self, verdict, stacklevel: int = 3) -> None:
        status, message, missing, notes, requested, refused = verdict
        if status in _STATUS:
            raise _STATUS[status](message, self.path)
        if requested and self._no_folder:
            notes = [f"{self._label()}: read from memory, so its definition files were looked for in the "
                     f"current directory ({_quote(requested[0])}); name the document's folder with base_dir="]
            notes += list(verdict[3])
        for note, path in refused:
            w = FileRefused(note, self.path, [path])
            if self.strict:
                raise w
            warnings.warn(w, stacklevel=stacklevel)
        for path in missing:
            w = DefinitionFileMissing(f"{self._label()}: definition file not found: {_quote(path)} (the path tried)",
                                      self.path, [path])
            if self.strict:
                raise w
            warnings.warn(w, stacklevel=stacklevel)
        for note in notes:
            w = ReaderWarning(note, self.path)
            if self.strict:
                raise w
            warnings.warn(w, stacklevel=stacklevel)

    def _render(self, form: str, path: str = "", page_path: str = "", plain_scripts: bool = False):
        """Into path, or (path empty) returned: str for text, json, html and ast, bytes for records."""
        verdict, data = _native.render(self._source, self._settings, form, path, self._label(), page_path,
                                       plain_scripts)
        self._check(verdict, stacklevel=4)
        return data

    # ---- the document ------------------------------------------------------------------

    @property
    def summary(self) -> Summary:
        """The summary (title, author, subject, abstract, remark, revision, size,
        charset), read on a context of its own the first time it is asked for."""
        if self._summary is None:
            status, value = _native.summary(self._source, self._settings)
            if status:
                raise _STATUS.get(status, Error)(value, self.path)
            self._summary = Summary(title=value["title"], author=value["author"], subject=value["subject"],
                                    abstract=value["abstract"], remark=value["remark"],
                                    revision=value["revision"], size=value["size"], charset=value["charset"])
        return self._summary

    def records(self, *, notify: bool = False) -> Iterator[Record]:
        """The record stream, one object per record (Text, Font, ParaEnd, ...), as
        each fill delivers it: memory stays flat whatever the document's size.

        Each announced header or footer stream follows its announcement between a
        StreamBegin and a StreamEnd, its records with ``where`` 'header' or 'footer',
        as fff records prints them. notify=True adds a Notify object for each call
        the reader makes to the host, where it makes it. str(record) is the line fff
        records prints. Failures raise once the iteration reaches the end."""
        # A native iterator: nothing of Python runs per record but the object made
        # for it. At the end it hands the verdict to _check, whose exception (or
        # warning) the loop then gets.
        return _native.records(self._source, self._settings, bool(notify),
                               functools.partial(self._check, stacklevel=2))

    def text(self, *, plain_scripts: bool = False) -> str:
        """The plain text, as fff text writes it: a blank line between paragraphs,
        superscripts as ^{...} and subscripts as _{...} (plain_scripts=True: as plain
        text, fff text --plain-scripts), each header and footer between marker lines."""
        return self._render("text", plain_scripts=plain_scripts)

    def json_lines(self) -> str:
        """JSON Lines, as fff json writes them: the summary, then a line per record."""
        return self._render("json")

    def html(self, *, output_path: Optional[Union[str, os.PathLike]] = None) -> str:
        """A standalone HTML5 page, as fff html writes it. output_path: where the page
        will be saved; object files are linked relative to its folder (the working
        directory when not given)."""
        page = "" if output_path is None else os.fspath(output_path)
        return self._render("html", page_path=page)

    def ast(self) -> dict:
        """The document as pandoc's JSON document model (what fff ast writes), parsed:
        a dict with "pandoc-api-version", "meta" and "blocks", ready for json.dump or
        for walking the blocks. convert(doc, dst, "ast") writes fff ast's bytes."""
        return json.loads(self._render("ast"))

    def _stream(self, which: int) -> Optional[List[Record]]:
        inside = False
        got: List[Record] = []
        it = self.records()
        try:
            for r in it:
                if isinstance(r, StreamBegin) and r.which == which:
                    inside = True
                elif isinstance(r, StreamEnd) and inside:
                    return got
                elif inside:
                    got.append(r)
        finally:
            it.close()
        return None

    def header(self) -> Optional[List[Record]]:
        """The records of the first header stream the document announces, None when it
        has no header."""
        return self._stream(0)

    def footer(self) -> Optional[List[Record]]:
        """The records of the first footer stream the document announces, None when it
        has no footer."""
        return self._stream(1)

    def destination(self, id: int) -> Optional[str]:
        """The name of link destination id (the id of a LinkStart or LinkDest record)
        as the reader reports it once it has read the whole document; None when it has
        none for the id."""
        verdict, name = _native.destination(self._source, self._settings, int(id))
        self._check(verdict)
        return name


def open(source, *, style_refs: bool = False, encoding: Optional[str] = None,  # noqa: A001
         base_dir: Optional[Union[str, os.PathLike]] = None,
         confine: Optional[Union[str, os.PathLike]] = None, strict: bool = False,
         buffer_size: Optional[int] = None, name: Optional[str] = None) -> Document:
    """Open a Folio flat file.

    source      a path (str or os.PathLike), bytes, or a binary file object (read whole).
    style_refs  style-reference mode: paragraph and character styles are reported as
                StyleRef records (and HTML classes) instead of being expanded.
    encoding    the encoding of the document's bytes 0x80-0xFF: "UTF-8" or a one-byte
                iconv name ("WINDOWS-1252", "ISO-8859-15", "CP850", ...), used for text,
                html, json, ast, the summary and Text.text. Default: UTF-8 when the
                document's bytes are valid UTF-8 (or start with its byte order mark),
                else Windows-1252, as fff decides.
    base_dir    the folder the reader loads definition (DI) and object files from.
                Default: the folder of the path (or of a file object's name); the
                working directory for bytes, with a ReaderWarning when the document
                asks for a definition file.
    confine     a folder: definition files are opened, and object files named in
                the output, only when they lie inside it once symbolic links and ".."
                are resolved (fff's --confine DIR); each file refused gives a
                FileRefused warning naming its path. ValueError when it is not a
                folder.
    strict      warnings (definition file not found, file refused, NUL bytes) raise
                instead of being reported through the warnings module.
    name        for bytes and file objects: the document's name in JSON and as the HTML
                page's title when it has none (default: a file object's name, else
                "-"). A file object with a file-system name also gets its folder as
                base_dir unless base_dir is given.
    buffer_size bytes of the buffer each fill gets (1 to 64 MiB; default 65536), as
                fff's --buffer-size; a buffer too small for the document fails the
                read with ReaderError.

    Raises ReadError when the path is missing or not a readable regular file."""
    return Document(source, style_refs=style_refs, encoding=encoding, base_dir=base_dir, confine=confine,
                    strict=strict, buffer_size=buffer_size, name=name)


def convert(src, dst, form: Optional[str] = None, **options) -> None:
    """Convert a document as fff does: src as for open(), dst a path or a binary
    file object. form is "records", "text", "json", "html" or "ast" (pandoc's JSON
    document model, as fff ast writes it); None picks it from dst's extension
    (.records, .txt, .jsonl, .html). options are open()'s keywords.

    A file is written under a temporary name beside dst and renamed into place only
    when complete: a failed conversion leaves no half-written file. Raises
    ReaderError, ReadError or WriteError; warnings as open() says."""
    if form is None:
        if not isinstance(dst, (str, os.PathLike)):
            raise ValueError("form is required when dst is a file object")
        ext = os.path.splitext(os.fspath(dst))[1].lower()
        if ext not in _BY_EXTENSION:
            raise ValueError(f"cannot tell the form from {os.fspath(dst)!r}: give form= one of {sorted(FORMS)}")
        form = _BY_EXTENSION[ext]
    if form not in FORMS:
        raise ValueError(f"form {form!r}: one of {sorted(FORMS)}")
    doc = src if isinstance(src, Document) else Document(src, **options)
    if isinstance(dst, (str, os.PathLike)):
        path = os.fspath(dst)
        if isinstance(path, bytes):
            path = os.fsdecode(path)
        doc._render(form, path)
        return
    if not hasattr(dst, "write"):
        raise TypeError(f"dst must be a path or a binary file object, not {type(dst).__name__}")
    data = doc._render(form)
    if isinstance(data, str):
        data = data.encode("utf-8")
    try:
        dst.write(data)
    except (OSError, ValueError) as e:
        raise WriteError(f"cannot write to the file object: {e}", doc.path) from e
