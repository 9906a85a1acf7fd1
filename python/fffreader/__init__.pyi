import os
from dataclasses import dataclass
from typing import IO, Any, Iterator, List, Optional, Tuple, Union

from ._fffreader import (
    Borders as Borders,
    Break as Break,
    CharAttr as CharAttr,
    Colour as Colour,
    Font as Font,
    HeaderFooter as HeaderFooter,
    LineSpacing as LineSpacing,
    LinkDest as LinkDest,
    LinkEnd as LinkEnd,
    LinkStart as LinkStart,
    Malformed as Malformed,
    Notify as Notify,
    Object as Object,
    PageNumber as PageNumber,
    PageSetup as PageSetup,
    ParaEnd as ParaEnd,
    ParaIndents as ParaIndents,
    ParaSpacing as ParaSpacing,
    Record as Record,
    Shading as Shading,
    StreamBegin as StreamBegin,
    StreamEnd as StreamEnd,
    StyleRef as StyleRef,
    Tab as Tab,
    TabStops as TabStops,
    Text as Text,
)

__version__: str
FORMS: dict[str, str]

_Path = Union[str, os.PathLike[str]]
_Source = Union[_Path, bytes, bytearray, memoryview, IO[bytes]]

class Error(Exception):
    status: int
    message: str
    path: Optional[str]
    def __init__(self, message: str, path: Optional[str] = ...) -> None: ...

class ReaderError(Error): ...
class ReadError(Error): ...
class WriteError(Error): ...
class ReaderWarning(Error, UserWarning): ...

class DefinitionFileMissing(ReaderWarning):
    paths: List[str]
    def __init__(self, message: str, path: Optional[str] = ..., paths: Optional[List[str]] = ...) -> None: ...

class FileRefused(ReaderWarning):
    paths: List[str]
    def __init__(self, message: str, path: Optional[str] = ..., paths: Optional[List[str]] = ...) -> None: ...

@dataclass(frozen=True)
class Summary:
    title: Optional[str]
    author: Optional[str]
    subject: Optional[str]
    abstract: Optional[str]
    remark: Optional[str]
    revision: Optional[str]
    size: int
    charset: int

_Item = Union[Record, StreamBegin, StreamEnd, Notify]

class Document:
    path: Optional[str]
    name: Optional[str]
    strict: bool
    style_refs: bool
    encoding: Optional[str]
    confine: Optional[str]
    def __init__(self, source: _Source, *, style_refs: bool = ..., encoding: Optional[str] = ...,
                 base_dir: Optional[_Path] = ..., confine: Optional[_Path] = ..., strict: bool = ...,
                 buffer_size: Optional[int] = ..., name: Optional[str] = ...) -> None: ...
    @property
    def size(self) -> int: ...
    @property
    def summary(self) -> Summary: ...
    def records(self, *, notify: bool = ...) -> Iterator[_Item]: ...
    def text(self, *, plain_scripts: bool = ...) -> str: ...
    def json_lines(self) -> str: ...
    def html(self, *, output_path: Optional[_Path] = ...) -> str: ...
    def ast(self) -> dict[str, Any]: ...
    def header(self) -> Optional[List[_Item]]: ...
    def footer(self) -> Optional[List[_Item]]: ...
    def destination(self, id: int) -> Optional[str]: ...

def open(source: _Source, *, style_refs: bool = ..., encoding: Optional[str] = ...,
         base_dir: Optional[_Path] = ..., confine: Optional[_Path] = ..., strict: bool = ...,
         buffer_size: Optional[int] = ..., name: Optional[str] = ...) -> Document: ...
def convert(src: Union[_Source, Document], dst: Union[_Path, IO[bytes]], form: Optional[str] = ...,
            **options: object) -> None: ...
