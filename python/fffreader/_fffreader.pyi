# The native module's record classes, as fffreader exports them.
from typing import Optional, Tuple

class Record:
    @property
    def type(self) -> int: ...
    @property
    def offset(self) -> int: ...
    @property
    def size(self) -> int: ...
    @property
    def where(self) -> str: ...  # 'main', 'header' or 'footer'

class Text(Record):
    @property
    def text(self) -> str: ...
    @property
    def data(self) -> bytes: ...

class ParaIndents(Record):
    indent1: int
    indent2: int
    indent3: int
    align: int

class TabStops(Record):
    stops: Tuple[Tuple[int, int], ...]  # (position in twips, kind)

class Tab(Record): ...

class CharAttr(Record):
    value: int

class ParaSpacing(Record):
    before: int
    after: int

class HeaderFooter(Record):
    which: int

class PageNumber(Record): ...
class ParaEnd(Record): ...
class Break(Record): ...

class Font(Record):
    font: int
    point_size: int

class PageSetup(Record):
    page_width: int
    page_height: int
    margin_left: int
    margin_top: int
    margin_right: int
    margin_bottom: int
    header_state: int
    footer_state: int

class LinkEnd(Record): ...

class LinkStart(Record):
    id: int
    colour: int
    cursor: bool

class LinkDest(Record):
    id: int

class LineSpacing(Record):
    value: int

class Colour(Record):
    which: int
    colour: int

class Object(Record):
    path: bytes
    length1: int
    length2: int

class Shading(Record):
    id: int

class Borders(Record):
    id: int

class StyleRef(Record):
    kind: int
    id: int

class Malformed(Record):
    message: str

class StreamBegin:
    which: int

class StreamEnd:
    which: int
    finished: bool
    ok: bool
    open_rc: int
    close_rc: int
    fill_failed: bool
    fail_code: int

class Notify:
    code: int
    answer: int
