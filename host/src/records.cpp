#include "fffhost/records.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <variant>

namespace fffhost {

namespace {

constexpr size_t kHead = FFF_RECORD_HEAD_SIZE;
constexpr size_t kPageNumberFiller = 20;
constexpr uint8_t kFillerByte = 0x0B;

int32_t getI32(const uint8_t *p) {
    uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(u);
}

// One record form: its type, the byte 5 that picks the form for the types that have
// forms (kAnyForm otherwise), its name in messages, its length field (kVariable: the
// decode checks it) and the decode of its bytes. A decode writes the payload into
// the record in place, so a record slot reused from the fill before keeps its
// string's capacity when it holds the same type again; it may set the record's
// size (0: its length field); false with the reason in why when malformed.
using DecodeFn = bool (*)(const uint8_t *p, size_t len, size_t left, Record &r, std::string &why);

constexpr int kAnyForm = -1;
constexpr size_t kVariable = 0;

struct Form {
    uint8_t type;
    int form;
    const char *name;
    size_t length;
    DecodeFn decode;
};

// Types whose byte 5 picks the form.
struct Family {
    uint8_t type;
    const char *name;
    const char *formWord;
};
constexpr Family kFamilies[] = {
    {FFF_REC_HEADER_FOOTER, "header/footer record", "form"},
    {FFF_REC_LINK, "link record", "kind"},
};

// The payload of type T in place: the one there when it already is a T.
template <class T>
T &slot(Record &r) {
    if (T *t = std::get_if<T>(&r.body)) return *t;
    return r.body.emplace<T>();
}
template <class T>
bool put(Record &r, T value) {
    slot<T>(r) = std::move(value);
    return true;
}
bool malformed(std::string &why, std::string text) {
    why = std::move(text);
    return false;
}

bool decodeText(const uint8_t *p, size_t len, size_t, Record &r, std::string &why) {
    if (len < 9) return malformed(why, "text record with length " + std::to_string(len));
    const uint32_t n = static_cast<uint32_t>(getI32(p + 5));
    if (static_cast<uint64_t>(n) + 9 != len)
        return malformed(
            why, "text record of length " + std::to_string(len) + " holding " + std::to_string(n) + " bytes");
    // clear and append rather than assign: the bytes never overlap the string, and
    // append skips assign's overlap handling (a text record is every other record).
    std::string &text = slot<RecText>(r).text;
    text.clear();
    text.append(reinterpret_cast<const char *>(p + 9), n);
    return true;
}

bool decodeTabStops(const uint8_t *p, size_t len, size_t, Record &r, std::string &why) {
    if (len < 9) return malformed(why, "tab stops with length " + std::to_string(len));
    const int32_t n = getI32(p + 5);
    if (n < 0 || n > 40)
        return malformed(why, "tab stops with count " + std::to_string(n) + " (0 to 40 allowed)");
    if (9 + 5 * static_cast<size_t>(n) != len)
        return malformed(
            why, "tab stops of length " + std::to_string(len) + " holding " + std::to_string(n) + " stops");
    std::vector<TabStop> &stops = slot<RecTabStops>(r).stops;
    stops.clear();
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t *s = p + 9 + 5 * static_cast<size_t>(i);
        stops.push_back(TabStop{s[0], getI32(s + 1)});
    }
    return true;
}

// The 20 filler bytes follow the record outside its length.
bool decodePageNumber(const uint8_t *p, size_t len, size_t left, Record &r, std::string &why) {
    if (left < len + kPageNumberFiller)
        return malformed(
            why, "page number without its 20 filler bytes (" + std::to_string(left - len) + " follow)");
    RecPageNumber pn{p[6], 0};
    for (size_t i = 0; i < kPageNumberFiller; ++i)
        if (p[len + i] != kFillerByte) pn.fillerMismatches++;
    r.size = len + kPageNumberFiller;
    return put(r, pn);
}

bool decodePageSetup(const uint8_t *p, size_t, size_t, Record &r, std::string &) {
    RecPageSetup s;
    s.constant = p[5];
    s.pageWidth = getI32(p + 6);
    s.pageHeight = getI32(p + 10);
    s.marginLeft = getI32(p + 14);
    s.marginTop = getI32(p + 18);
    s.marginRight = getI32(p + 22);
    s.marginBottom = getI32(p + 26);
    s.headerState = getI32(p + 30);
    s.footerState = getI32(p + 34);
    return put(r, s);
}

bool decodeObject(const uint8_t *p, size_t len, size_t, Record &r, std::string &why) {
    if (len < 83) return malformed(why, "object record with length " + std::to_string(len));
    const size_t pathLen = len - 83;
    RecObject &o = slot<RecObject>(r);
    o.path.assign(reinterpret_cast<const char *>(p + 5), pathLen);
    o.pathNul = p[5 + pathLen] == 0;
    const uint8_t *q = p + 6 + pathLen;
    o.length1 = getI32(q);
    o.length2 = getI32(q + 4);
    for (size_t i = 0; i < o.words.size(); ++i) o.words[i] = getI32(q + 8 + 4 * i);
    for (size_t i = 0; i < o.tail.size(); ++i) o.tail[i] = q[8 + 4 * o.words.size() + i];
    return true;
}

bool decodeAnnouncement(const uint8_t *p, size_t, size_t, Record &r, std::string &) {
    return put(r, RecHeaderFooter{p[5], p[6], getI32(p + 7)});
}

const Form kForms[] = {
    {FFF_REC_TEXT, kAnyForm, "text", kVariable, decodeText},
    {FFF_REC_PARA_INDENTS, kAnyForm, "paragraph indents", 18,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) {
         return put(r, RecParaIndents{getI32(p + 5), getI32(p + 9), getI32(p + 13), p[17]});
     }},
    {FFF_REC_TAB_STOPS, kAnyForm, "tab stops", kVariable, decodeTabStops},
    {FFF_REC_TAB, kAnyForm, "tab", 6,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) { return put(r, RecTab{p[5]}); }},
    {FFF_REC_CHAR_ATTR, kAnyForm, "character attribute", 9,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) {
         return put(r, RecCharAttr{getI32(p + 5)});
     }},
    {FFF_REC_PARA_SPACING, kAnyForm, "paragraph spacing", 13,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) {
         return put(r, RecParaSpacing{getI32(p + 5), getI32(p + 9)});
     }},
    {FFF_REC_HEADER_FOOTER, 0, "header/footer announcement", 11, decodeAnnouncement},
    {FFF_REC_HEADER_FOOTER, 1, "header/footer announcement", 11, decodeAnnouncement},
    {FFF_REC_HEADER_FOOTER, 3, "page number", 7, decodePageNumber},
    {FFF_REC_PARA_END, kAnyForm, "paragraph end", 5,
     [](const uint8_t *, size_t, size_t, Record &r, std::string &) { return put(r, RecParaEnd{}); }},
    {FFF_REC_BREAK, kAnyForm, "break", 5,
     [](const uint8_t *, size_t, size_t, Record &r, std::string &) { return put(r, RecBreak{}); }},
    {FFF_REC_FONT, kAnyForm, "font", 13,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) {
         return put(r, RecFont{getI32(p + 5), getI32(p + 9)});
     }},
    {FFF_REC_PAGE_SETUP, kAnyForm, "page setup", 38, decodePageSetup},
    {FFF_REC_LINK, FFF_LINK_END, "link end", 6,
     [](const uint8_t *, size_t, size_t, Record &r, std::string &) { return put(r, RecLinkEnd{}); }},
    {FFF_REC_LINK, FFF_LINK_START, "link start", 22,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) {
         return put(r, RecLinkStart{getI32(p + 6), getI32(p + 10), getI32(p + 14), getI32(p + 18)});
     }},
    {FFF_REC_LINK, FFF_LINK_DEST, "link destination", 10,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) {
         return put(r, RecLinkDest{getI32(p + 6)});
     }},
    {FFF_REC_LINE_SPACING, kAnyForm, "line spacing", 6,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) { return put(r, RecLineSpacing{p[5]}); }},
    {FFF_REC_COLOUR, kAnyForm, "colour", 10,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) {
         return put(r, RecColour{p[5], getI32(p + 6)});
     }},
    {FFF_REC_OBJECT, kAnyForm, "object", kVariable, decodeObject},
    {FFF_REC_SHADING, kAnyForm, "shading", 10,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) {
         return put(r, RecShading{p[5], getI32(p + 6)});
     }},
    {FFF_REC_BORDERS, kAnyForm, "borders", 10,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) {
         return put(r, RecBorders{p[5], getI32(p + 6)});
     }},
    {FFF_REC_STYLE_REF, kAnyForm, "style reference", 10,
     [](const uint8_t *p, size_t, size_t, Record &r, std::string &) {
         return put(r, RecStyleRef{p[5], getI32(p + 6)});
     }},
};

// Per type byte: its family (or null) and where its forms start in kForms (the
// forms of one type stand together), -1 for a byte that is no type; for the types
// without a family, their one form.
struct TypeTable {
    const Family *family[256] = {};
    int16_t firstForm[256];
    const Form *only[256] = {};
    TypeTable() {
        for (int16_t &f : firstForm) f = -1;
        for (const Family &f : kFamilies) family[f.type] = &f;
        for (size_t i = std::size(kForms); i-- > 0;) firstForm[kForms[i].type] = static_cast<int16_t>(i);
        for (const Form &f : kForms) {
            if (!family[f.type] && f.form == kAnyForm) only[f.type] = &f;
        }
    }
};
const TypeTable kTypes;

}  // namespace

void RecordBatch::keepTextOf(Record &r) {
    std::string &text = std::get<RecText>(r.body).text;
    if (text.capacity() <= std::string().capacity()) return;  // nothing held past the small-string room
    // As many spares as slots at most: each fill can use every one again.
    if (spareText_.size() < slots_.size()) spareText_.push_back(std::move(text));
}

void RecordBatch::giveTextTo(Record &r) {
    r.body.emplace<RecText>().text = std::move(spareText_.back());
    spareText_.pop_back();
}

namespace {

// step() for what its short way does not take: the types with forms, and every
// malformed record, with the reason.
bool stepInFull(const uint8_t *p, size_t left, Record &r, std::string &why) {
    if (left < kHead)
        return malformed(why, "truncated record head (" + std::to_string(left) + " bytes left)");
    const uint8_t type = p[0];
    const int32_t length = getI32(p + 1);
    if (length < static_cast<int32_t>(kHead))
        return malformed(why,
                         "record type " + std::to_string(type) + " with length " + std::to_string(length));
    if (static_cast<size_t>(length) > left)
        return malformed(why, "record type " + std::to_string(type) + " of length " + std::to_string(length) +
                                  " truncated (" + std::to_string(left) + " bytes left)");
    const size_t len = static_cast<size_t>(length);

    const Family *family = kTypes.family[type];
    if (family && len < 6)
        return malformed(why, std::string(family->name) + " with length " + std::to_string(length));
    const Form *form = kTypes.only[type];
    if (!form && kTypes.firstForm[type] >= 0) {
        for (size_t i = static_cast<size_t>(kTypes.firstForm[type]);
             i < std::size(kForms) && kForms[i].type == type; ++i) {
            if (kForms[i].form == kAnyForm || kForms[i].form == p[5]) {
                form = &kForms[i];
                break;
            }
        }
    }
    if (!form) {
        if (family)
            return malformed(why, std::string(family->name) + " of unknown " + family->formWord + " " +
                                      std::to_string(p[5]));
        return malformed(
            why, "unknown record type " + std::to_string(type) + " (length " + std::to_string(length) + ")");
    }
    if (form->length != kVariable && len != form->length)
        return malformed(why, std::string(form->name) + " (type " + std::to_string(type) + ") with length " +
                                  std::to_string(length) + ", expected " + std::to_string(form->length));
    if (!form->decode(p, len, left, r, why)) return false;
    if (r.size == 0) r.size = len;
    return true;
}

}  // namespace

// One record at p with left bytes from it: its payload into r and r.size set, or
// false with why it is malformed. The short way takes a type of one form whose
// head and length are right, which is nearly every record.
bool RecordBatch::step(const uint8_t *p, size_t left, Record &r, std::string &why) {
    if (left >= kHead) {
        const Form *form = kTypes.only[p[0]];
        const int32_t length = getI32(p + 1);
        if (form && length >= static_cast<int32_t>(kHead) && static_cast<size_t>(length) <= left &&
            (form->length == kVariable || static_cast<size_t>(length) == form->length)) {
            const size_t len = static_cast<size_t>(length);
            if (!form->decode(p, len, left, r, why)) return false;
            if (r.size == 0) r.size = len;
            return true;
        }
    }
    return stepInFull(p, left, r, why);
}

void RecordBatch::decode(const uint8_t *data, size_t size, size_t baseOffset) {
    decodeSome(data, size, baseOffset, size);
}

size_t RecordBatch::decodeSome(const uint8_t *data, size_t size, size_t baseOffset, size_t limit) {
    count_ = 0;
    error_ = nullptr;
    size_t pos = 0;
    std::string why;  // set only when a record is malformed
    while (data && pos < size && (pos < limit || pos == 0)) {
        Record &r = next();
        r.offset = baseOffset + pos;
        r.size = 0;
        r.type = data[pos];
        if (r.type == FFF_REC_TEXT) {
            if (r.body.index() != kPayloadIndex<RecText> && !spareText_.empty()) giveTextTo(r);
            // Every other record is text: a well-formed one is taken here, without
            // the form table and its call; anything else goes the general way,
            // which finds and words what is wrong.
            const size_t left = size - pos;
            if (left >= 9) {
                const uint8_t *p = data + pos;
                const auto len = static_cast<uint32_t>(getI32(p + 1));
                const auto n = static_cast<uint32_t>(getI32(p + 5));
                if (len <= left && static_cast<uint64_t>(n) + 9 == len) {
                    std::string &text = slot<RecText>(r).text;
                    text.clear();
                    text.append(reinterpret_cast<const char *>(p + 9), n);
                    r.size = len;
                    pos += len;
                    continue;
                }
            }
        } else if (r.body.index() == kPayloadIndex<RecText>) {
            keepTextOf(r);
        }
        if (!step(data + pos, size - pos, r, why)) {
            r.size = size - pos;
            error_ = &slot<RecError>(r);
            error_->message = "at byte " + std::to_string(pos) + ": " + why;
            return size;
        }
        pos += r.size;
    }
    return pos;
}

namespace {

// The fixed-length form of a type with forms that byte 5 picks, when the record at
// p (len bytes by its length field, within left) is one with the right length:
// what stepInFull finds for it. Null for anything else.
const Form *fixedFormOf(const uint8_t *p, size_t len, size_t left) {
    if (!kTypes.family[p[0]] || len < 6 || len > left) return nullptr;
    for (size_t i = static_cast<size_t>(kTypes.firstForm[p[0]]);
         i < std::size(kForms) && kForms[i].type == p[0]; ++i) {
        if (kForms[i].form == kAnyForm || kForms[i].form == p[5])
            return kForms[i].length != kVariable && kForms[i].length == len ? &kForms[i] : nullptr;
    }
    return nullptr;
}

#if defined(__i386__)
constexpr bool kWireRoom = true;
#else
constexpr bool kWireRoom = false;
#endif

// More room for checkRecords' views at the end of out (what it holds kept): twice
// as much, at least 64. Its new size.
[[gnu::noinline]] size_t growWireRoom(std::vector<WireRecord> &out) {
    out.resize(std::max<size_t>(64, 2 * out.size()));
    return out.size();
}

}  // namespace

WireCheck checkRecords(const uint8_t *data, size_t size, size_t baseOffset, size_t limit,
                       std::vector<WireRecord> &out) {
    WireCheck c;
    size_t pos = 0;
    Record scratch;
    std::string why;
    // On i386 an append to the vector is a call, and most records of a fill are a
    // few words of text, so it cost about as much as checking them: there the
    // views go into room made in out ahead of them, a block at a time (twice what
    // it held), and what is left of it is cut off before returning, so that an
    // append is a compare and a store. Elsewhere the append is inlined already, and
    // making the room (each view is set to zero first) would cost more than it saves.
    size_t used = out.size();
    WireRecord *room = out.data();
    size_t roomEnd = used;
    const auto put = [&](uint8_t type, const uint8_t *bytes, size_t length, size_t taken)
        __attribute__((always_inline)) {
        if (!kWireRoom) {
            out.push_back(WireRecord{type, bytes, length, taken});
            return;
        }
        if (used == roomEnd) {
            roomEnd = growWireRoom(out);
            room = out.data();
        }
        room[used++] = WireRecord{type, bytes, length, taken};
    };
    while (data && pos < size && (pos < limit || pos == 0)) {
        const uint8_t *p = data + pos;
        const size_t left = size - pos;
        // The two short ways of decodeSome and step: a well-formed text record, a
        // type of one fixed-length form with that length.
        if (left >= 9) {
            const auto len = static_cast<uint32_t>(getI32(p + 1));
            if (p[0] == FFF_REC_TEXT) {
                const auto n = static_cast<uint32_t>(getI32(p + 5));
                if (len <= left && static_cast<uint64_t>(n) + 9 == len) {
                    put(p[0], p, len, len);
                    pos += len;
                    // The text records after it, as long as they come whole: text
                    // alternates with little else in most fills.
                    while (pos < limit && size - pos >= 9 && data[pos] == FFF_REC_TEXT) {
                        const uint8_t *t = data + pos;
                        const auto tl = static_cast<uint32_t>(getI32(t + 1));
                        const auto tn = static_cast<uint32_t>(getI32(t + 5));
                        if (tl > size - pos || static_cast<uint64_t>(tn) + 9 != tl) break;
                        put(FFF_REC_TEXT, t, tl, tl);
                        pos += tl;
                    }
                    continue;
                }
            } else if (const Form *form = kTypes.only[p[0]];
                       form && form->length != kVariable && len == form->length && len <= left) {
                put(p[0], p, len, len);
                pos += len;
                continue;
            } else if (const Form *known = fixedFormOf(p, len, left)) {
                // A form picked by byte 5 (links, headers and footers); the page
                // number's filler follows it outside its length.
                const size_t taken = known->decode == decodePageNumber ? len + kPageNumberFiller : len;
                if (taken <= left) {
                    put(p[0], p, len, taken);
                    pos += taken;
                    continue;
                }
            }
        }
        // Everything else the way the batch decodes it, which finds and words what
        // is wrong.
        scratch.size = 0;  // step sets it only where its form does not
        if (!RecordBatch::step(p, left, scratch, why)) {
            c.failed = true;
            c.error.offset = baseOffset + pos;
            c.error.size = left;
            c.error.type = p[0];
            c.error.body = RecError{"at byte " + std::to_string(pos) + ": " + why};
            c.bytes = size;
            if (kWireRoom) out.resize(used);
            return c;
        }
        put(p[0], p, static_cast<size_t>(getI32(p + 1)), scratch.size);
        pos += scratch.size;
    }
    c.bytes = pos;
    if (kWireRoom) out.resize(used);
    return c;
}

namespace {

class Encoder {
public:
    std::string out;

    void u8(uint32_t v) { out += static_cast<char>(v & 0xFF); }
    void i32(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    // Writes the head with a placeholder length; end() fills it in.
    void begin(uint8_t type) {
        start_ = out.size();
        u8(type);
        i32(0);
    }
    void end() {
        uint32_t n = static_cast<uint32_t>(out.size() - start_);
        for (int i = 0; i < 4; ++i)
            out[start_ + 1 + static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    }

    void operator()(const RecText &r) {
        begin(FFF_REC_TEXT);
        i32(static_cast<int32_t>(r.text.size()));
        out += r.text;
        end();
    }
    void operator()(const RecParaIndents &r) {
        begin(FFF_REC_PARA_INDENTS);
        i32(r.indent1);
        i32(r.indent2);
        i32(r.indent3);
        u8(r.align);
        end();
    }
    void operator()(const RecTabStops &r) {
        begin(FFF_REC_TAB_STOPS);
        i32(static_cast<int32_t>(r.stops.size()));
        for (const auto &t : r.stops) {
            u8(t.kind);
            i32(t.pos);
        }
        end();
    }
    void operator()(const RecTab &r) {
        begin(FFF_REC_TAB);
        u8(r.constant);
        end();
    }
    void operator()(const RecCharAttr &r) {
        begin(FFF_REC_CHAR_ATTR);
        i32(r.value);
        end();
    }
    void operator()(const RecParaSpacing &r) {
        begin(FFF_REC_PARA_SPACING);
        i32(r.before);
        i32(r.after);
        end();
    }
    void operator()(const RecHeaderFooter &r) {
        begin(FFF_REC_HEADER_FOOTER);
        u8(r.which);
        u8(r.constant);
        i32(r.zero);
        end();
    }
    void operator()(const RecPageNumber &r) {
        begin(FFF_REC_HEADER_FOOTER);
        u8(3);
        u8(r.zero);
        end();
        out.append(kPageNumberFiller, static_cast<char>(kFillerByte));
    }
    void operator()(const RecParaEnd &) {
        begin(FFF_REC_PARA_END);
        end();
    }
    void operator()(const RecBreak &) {
        begin(FFF_REC_BREAK);
        end();
    }
    void operator()(const RecFont &r) {
        begin(FFF_REC_FONT);
        i32(r.font);
        i32(r.pointSize);
        end();
    }
    void operator()(const RecPageSetup &r) {
        begin(FFF_REC_PAGE_SETUP);
        u8(r.constant);
        for (int32_t v : {r.pageWidth, r.pageHeight, r.marginLeft, r.marginTop, r.marginRight, r.marginBottom,
                          r.headerState, r.footerState})
            i32(v);
        end();
    }
    void operator()(const RecLinkEnd &) {
        begin(FFF_REC_LINK);
        u8(FFF_LINK_END);
        end();
    }
    void operator()(const RecLinkStart &r) {
        begin(FFF_REC_LINK);
        u8(FFF_LINK_START);
        i32(r.id);
        i32(r.colour);
        i32(r.cursor);
        i32(r.id2);
        end();
    }
    void operator()(const RecLinkDest &r) {
        begin(FFF_REC_LINK);
        u8(FFF_LINK_DEST);
        i32(r.id);
        end();
    }
    void operator()(const RecLineSpacing &r) {
        begin(FFF_REC_LINE_SPACING);
        u8(r.value);
        end();
    }
    void operator()(const RecColour &r) {
        begin(FFF_REC_COLOUR);
        u8(r.which);
        i32(r.colour);
        end();
    }
    void operator()(const RecObject &r) {
        begin(FFF_REC_OBJECT);
        out += r.path;
        u8(r.pathNul ? 0 : 1);
        i32(r.length1);
        i32(r.length2);
        for (int32_t w : r.words) i32(w);
        for (uint8_t b : r.tail) u8(b);
        end();
    }
    void operator()(const RecShading &r) {
        begin(FFF_REC_SHADING);
        u8(r.constant);
        i32(r.id);
        end();
    }
    void operator()(const RecBorders &r) {
        begin(FFF_REC_BORDERS);
        u8(r.constant);
        i32(r.id);
        end();
    }
    void operator()(const RecStyleRef &r) {
        begin(FFF_REC_STYLE_REF);
        u8(r.kind);
        i32(r.id);
        end();
    }
    void operator()(const RecError &) {}

private:
    size_t start_ = 0;
};

}  // namespace

std::string encodeRecord(const Payload &record) {
    Encoder e;
    std::visit(e, record);
    return std::move(e.out);
}

std::string encodeRecords(const std::vector<Record> &records) {
    std::string out;
    for (const auto &r : records) out += encodeRecord(r.body);
    return out;
}

std::vector<Record> decodeRecords(const uint8_t *data, size_t size) {
    RecordBatch batch;
    batch.decode(data, size);
    return std::vector<Record>(batch.begin(), batch.end());
}

const RecError *decodeError(const std::vector<Record> &records) {
    for (const auto &r : records)
        if (r.is<RecError>()) return &r.as<RecError>();
    return nullptr;
}

std::vector<Record> mergeText(const std::vector<Record> &records) {
    std::vector<Record> out;
    for (const auto &r : records) {
        if (r.is<RecText>() && !out.empty() && out.back().is<RecText>()) {
            std::get<RecText>(out.back().body).text += r.as<RecText>().text;
            out.back().size += r.size;
            continue;
        }
        out.push_back(r);
    }
    return out;
}

}  // namespace fffhost
