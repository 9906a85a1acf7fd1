#include "fffhost/records.h"

#include <string>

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

class Decoder {
public:
    Decoder(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    std::vector<Record> run() {
        while (pos_ < size_ && step()) {
        }
        return std::move(out_);
    }

private:
    // Fails the decode at the current record.
    bool fail(const std::string &why) {
        Record r;
        r.offset = pos_;
        r.size = size_ - pos_;
        r.type = pos_ < size_ ? data_[pos_] : 0;
        r.body = RecError{"at byte " + std::to_string(pos_) + ": " + why};
        out_.push_back(std::move(r));
        return false;
    }

    bool expectLength(uint8_t type, int32_t length, int32_t want, const char *name) {
        if (length == want) return true;
        return fail(std::string(name) + " (type " + std::to_string(type) + ") with length " +
                    std::to_string(length) + ", expected " + std::to_string(want));
    }

    void emit(uint8_t type, size_t size, Payload body) {
        Record r;
        r.offset = pos_;
        r.size = size;
        r.type = type;
        r.body = std::move(body);
        out_.push_back(std::move(r));
        pos_ += size;
    }

    bool step() {
        const size_t left = size_ - pos_;
        if (left < kHead)
            return fail("truncated record head (" + std::to_string(left) + " bytes left)");
        const uint8_t *p = data_ + pos_;
        const uint8_t type = p[0];
        const int32_t length = getI32(p + 1);
        if (length < static_cast<int32_t>(kHead))
            return fail("record type " + std::to_string(type) + " with length " + std::to_string(length));
        if (static_cast<size_t>(length) > left)
            return fail("record type " + std::to_string(type) + " of length " + std::to_string(length) +
                        " truncated (" + std::to_string(left) + " bytes left)");
        const size_t len = static_cast<size_t>(length);

        switch (type) {
        case FFF_REC_TEXT: {
            if (len < 9) return fail("text record with length " + std::to_string(length));
            uint32_t n = static_cast<uint32_t>(getI32(p + 5));
            if (static_cast<uint64_t>(n) + 9 != len)
                return fail("text record of length " + std::to_string(length) + " holding " +
                            std::to_string(n) + " bytes");
            emit(type, len, RecText{std::string(reinterpret_cast<const char *>(p + 9), n)});
            return true;
        }
        case FFF_REC_PARA_INDENTS: {
            if (!expectLength(type, length, 18, "paragraph indents")) return false;
            emit(type, len, RecParaIndents{getI32(p + 5), getI32(p + 9), getI32(p + 13), p[17]});
            return true;
        }
        case FFF_REC_TAB_STOPS: {
            if (len < 9) return fail("tab stops with length " + std::to_string(length));
            int32_t n = getI32(p + 5);
            if (n < 0 || n > 40)
                return fail("tab stops with count " + std::to_string(n) + " (0 to 40 allowed)");
            if (static_cast<size_t>(9 + 5 * n) != len)
                return fail("tab stops of length " + std::to_string(length) + " holding " +
                            std::to_string(n) + " stops");
            RecTabStops t;
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t *s = p + 9 + 5 * i;
                t.stops.push_back(TabStop{s[0], getI32(s + 1)});
            }
            emit(type, len, std::move(t));
            return true;
        }
        case FFF_REC_TAB:
            if (!expectLength(type, length, 6, "tab")) return false;
            emit(type, len, RecTab{p[5]});
            return true;
        case FFF_REC_CHAR_ATTR:
            if (!expectLength(type, length, 9, "character attribute")) return false;
            emit(type, len, RecCharAttr{getI32(p + 5)});
            return true;
        case FFF_REC_PARA_SPACING:
            if (!expectLength(type, length, 13, "paragraph spacing")) return false;
            emit(type, len, RecParaSpacing{getI32(p + 5), getI32(p + 9)});
            return true;
        case FFF_REC_HEADER_FOOTER: {
            if (len < 6) return fail("header/footer record with length " + std::to_string(length));
            uint8_t form = p[5];
            if (form == 0 || form == 1) {
                if (!expectLength(type, length, 11, "header/footer announcement")) return false;
                emit(type, len, RecHeaderFooter{form, p[6], getI32(p + 7)});
                return true;
            }
            if (form == 3) {
                if (!expectLength(type, length, 7, "page number")) return false;
                // The 20 filler bytes follow the record outside its length.
                if (left < len + kPageNumberFiller)
                    return fail("page number without its 20 filler bytes (" +
                                std::to_string(left - len) + " follow)");
                RecPageNumber pn{p[6], 0};
                for (size_t i = 0; i < kPageNumberFiller; ++i)
                    if (p[len + i] != kFillerByte) pn.fillerMismatches++;
                emit(type, len + kPageNumberFiller, pn);
                return true;
            }
            return fail("header/footer record of unknown form " + std::to_string(form));
        }
        case FFF_REC_PARA_END:
            if (!expectLength(type, length, 5, "paragraph end")) return false;
            emit(type, len, RecParaEnd{});
            return true;
        case FFF_REC_BREAK:
            if (!expectLength(type, length, 5, "break")) return false;
            emit(type, len, RecBreak{});
            return true;
        case FFF_REC_FONT:
            if (!expectLength(type, length, 13, "font")) return false;
            emit(type, len, RecFont{getI32(p + 5), getI32(p + 9)});
            return true;
        case FFF_REC_PAGE_SETUP: {
            if (!expectLength(type, length, 38, "page setup")) return false;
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
            emit(type, len, s);
            return true;
        }
        case FFF_REC_LINK: {
            if (len < 6) return fail("link record with length " + std::to_string(length));
            switch (p[5]) {
            case FFF_LINK_END:
                if (!expectLength(type, length, 6, "link end")) return false;
                emit(type, len, RecLinkEnd{});
                return true;
            case FFF_LINK_START:
                if (!expectLength(type, length, 22, "link start")) return false;
                emit(type, len, RecLinkStart{getI32(p + 6), getI32(p + 10), getI32(p + 14), getI32(p + 18)});
                return true;
            case FFF_LINK_DEST:
                if (!expectLength(type, length, 10, "link destination")) return false;
                emit(type, len, RecLinkDest{getI32(p + 6)});
                return true;
            default:
                return fail("link record of unknown kind " + std::to_string(p[5]));
            }
        }
        case FFF_REC_LINE_SPACING:
            if (!expectLength(type, length, 6, "line spacing")) return false;
            emit(type, len, RecLineSpacing{p[5]});
            return true;
        case FFF_REC_COLOUR:
            if (!expectLength(type, length, 10, "colour")) return false;
            emit(type, len, RecColour{p[5], getI32(p + 6)});
            return true;
        case FFF_REC_OBJECT: {
            if (len < 83) return fail("object record with length " + std::to_string(length));
            const size_t pathLen = len - 83;
            RecObject o;
            o.path.assign(reinterpret_cast<const char *>(p + 5), pathLen);
            o.pathNul = p[5 + pathLen] == 0;
            const uint8_t *q = p + 6 + pathLen;
            o.length1 = getI32(q);
            o.length2 = getI32(q + 4);
            for (size_t i = 0; i < o.words.size(); ++i) o.words[i] = getI32(q + 8 + 4 * i);
            for (size_t i = 0; i < o.tail.size(); ++i) o.tail[i] = q[8 + 4 * o.words.size() + i];
            emit(type, len, std::move(o));
            return true;
        }
        case FFF_REC_SHADING:
            if (!expectLength(type, length, 10, "shading")) return false;
            emit(type, len, RecShading{p[5], getI32(p + 6)});
            return true;
        case FFF_REC_BORDERS:
            if (!expectLength(type, length, 10, "borders")) return false;
            emit(type, len, RecBorders{p[5], getI32(p + 6)});
            return true;
        case FFF_REC_STYLE_REF:
            if (!expectLength(type, length, 10, "style reference")) return false;
            emit(type, len, RecStyleRef{p[5], getI32(p + 6)});
            return true;
        default:
            return fail("unknown record type " + std::to_string(type) + " (length " +
                        std::to_string(length) + ")");
        }
    }

    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    std::vector<Record> out_;
};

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
        for (int i = 0; i < 4; ++i) out[start_ + 1 + static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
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
    if (!data || size == 0) return {};
    return Decoder(data, size).run();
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
