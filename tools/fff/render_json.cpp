// fff json: JSON Lines. Every line is one object whose "type" names what it is:
// "document" (the summary) first, then the records in stream order, each with its
// fields by name and "stream" (main, header, footer); "font-answer",
// "shading-answer", "borders-answer" and "style-answer" where the reader asked the
// host, so the ids in later records can be looked up; "stream-begin" and
// "stream-end" around a header or footer, after the fill that announced it (the
// order the records change the state in); "end" last.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "json_writer.h"
#include "render.h"

namespace fff::cli {

const char *recordTypeName(uint8_t type) {
    switch (type) {
        case FFF_REC_TEXT:
            return "text";
        case FFF_REC_PARA_INDENTS:
            return "para-indents";
        case FFF_REC_TAB_STOPS:
            return "tab-stops";
        case FFF_REC_TAB:
            return "tab";
        case FFF_REC_CHAR_ATTR:
            return "char-attr";
        case FFF_REC_PARA_SPACING:
            return "para-spacing";
        case FFF_REC_HEADER_FOOTER:
            return "header-footer";
        case FFF_REC_PARA_END:
            return "para-end";
        case FFF_REC_BREAK:
            return "break";
        case FFF_REC_FONT:
            return "font";
        case FFF_REC_PAGE_SETUP:
            return "page-setup";
        case FFF_REC_LINK:
            return "link";
        case FFF_REC_LINE_SPACING:
            return "line-spacing";
        case FFF_REC_COLOUR:
            return "colour";
        case FFF_REC_OBJECT:
            return "object";
        case FFF_REC_SHADING:
            return "shading";
        case FFF_REC_BORDERS:
            return "borders";
        case FFF_REC_STYLE_REF:
            return "style-ref";
        default:
            return nullptr;
    }
}

namespace {

std::string_view streamName(fffhost::Where where) {
    switch (where) {
        case fffhost::Where::Header:
            return "header";
        case fffhost::Where::Footer:
            return "footer";
        default:
            return "main";
    }
}

// Lines are gathered and handed to the output this many bytes at a time: as many
// as the output's own buffer holds, so a batch goes to the file as it is instead
// of being copied into that buffer first.
constexpr size_t kBatch = 1 << 16;

void colour(JsonLine &j, std::string_view key, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    j.open(key, '{').num("red", v & 0xFF).num("green", (v >> 8) & 0xFF).num("blue", (v >> 16) & 0xFF);
    // Bits above the three components are kept, so nothing is lost.
    if (v >> 24) j.num("raw", value);
    j.close('}');
}

const char *attributeName(int32_t bit) {
    switch (bit) {
        case FFF_ATTR_BOLD:
            return "bold";
        case FFF_ATTR_ITALIC:
            return "italic";
        case FFF_ATTR_UNDERLINE:
            return "underline";
        case FFF_ATTR_STRIKE:
            return "strike";
        case FFF_ATTR_SUPER:
            return "superscript";
        case FFF_ATTR_SUB:
            return "subscript";
        default:
            return nullptr;
    }
}

// A value with a name where the byte has one, the number where it does not.
void named(JsonLine &j, std::string_view key, const char *name, int64_t value) {
    if (name)
        j.word(key, name);
    else
        j.num(key, value);
}

int32_t i32At(const std::vector<uint8_t> &b, size_t at) {
    if (at + 4 > b.size()) return 0;
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return static_cast<int32_t>(v);
}

class JsonRenderer final : public fffhost::DocumentEvents {
public:
    JsonRenderer(Output &out, const TextDecoder &decoder) : out_(out), decoder_(decoder) {
        for (size_t w = 0; w < 3; ++w) {
            for (size_t type = 0; type < 256; ++type)
                makeHead(heads_[w][type], static_cast<uint8_t>(type), static_cast<fffhost::Where>(w));
            const Head &h = heads_[w][FFF_REC_TEXT];
            const std::string prefix = "{" + std::string(h.block, h.length) + ",\"text\":\"";
            // The longest (in "header" or "footer") takes 41 bytes.
            textPrefixes_[w].length = std::min(prefix.size(), sizeof textPrefixes_[w].block);
            std::memcpy(textPrefixes_[w].block, prefix.data(), textPrefixes_[w].length);
        }
    }
    ~JsonRenderer() override { writeLines(); }
    JsonRenderer(const JsonRenderer &) = delete;
    JsonRenderer &operator=(const JsonRenderer &) = delete;

    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &) override {
        j_.begin().word("type", "document").str("path", utf8(info.path));
        optional("title", info.title);
        optional("subject", info.subject);
        optional("author", info.author);
        optional("abstract", info.abstract);
        optional("remarks", info.remarks);
        optional("revision", info.revision);
        j_.num("size", info.docSize).num("charset", info.charSet);
        emit();
    }

    void notify(const fffhost::NotifyCall &call) override {
        switch (call.code) {
            case FFF_NOTIFY_FONT:
                fontAnswer(call);
                return;
            case FFF_NOTIFY_SHADING:
                j_.begin().word("type", "shading-answer").num("id", call.answer);
                colour(j_, "colour", i32At(call.block, offsetof(FffShading, shadeColour)));
                break;
            case FFF_NOTIFY_BORDERS:
                j_.begin().word("type", "borders-answer").num("id", call.answer).open("sides", '[');
                for (size_t i = 0; i < 4; ++i) {
                    j_.element();
                    colour(j_, "colour", i32At(call.block, i * sizeof(FffBorderSide)));
                    j_.num("width", i32At(call.block, i * sizeof(FffBorderSide) + 4)).close('}');
                }
                j_.close(']');
                break;
            case FFF_NOTIFY_DEFINITION:
                j_.begin().word("type", "style-answer").num("id", call.answer);
                j_.word("kind", call.defType == 0 ? "paragraph" : call.defType == 1 ? "character" : "other");
                j_.str("name", utf8(call.defName));
                break;
            default:
                return;  // display mode and hotspots say nothing about the document
        }
        emit();
    }

    // Records come as the reader's bytes (the driver checked each one), written
    // from there; decoded records (the few a wrapper such as Utf8Runs rewrote) are
    // put back into bytes first, so one writer serves both.
    bool takesWire() const override { return true; }
    void wire(const fffhost::WireRecord *first, size_t count, fffhost::Where where) override {
        // Text records are most of the lines: an ASCII one is written whole, here.
        const auto w = static_cast<size_t>(where);
        const TextPrefix &text = textPrefixes_[w < 3 ? w : 0];
        for (size_t i = 0; i < count;) {
            if (first[i].type == FFF_REC_TEXT) {
                const size_t done =
                    j_.textLines(text.block, text.length, first + i, count - i, FFF_REC_TEXT, kBatch);
                batched();
                i += done;
                if (done) continue;  // else text to decode first
            }
            wireRecord(first[i], where);
            ++i;
        }
    }
    void record(const fffhost::Record &r, fffhost::Where where) override { records(&r, 1, where); }
    void records(const fffhost::Record *first, size_t count, fffhost::Where where) override {
        for (size_t i = 0; i < count; ++i) {
            const fffhost::Record &r = first[i];
            if (r.is<fffhost::RecError>()) {
                decodeError(r.as<fffhost::RecError>().message);
                continue;
            }
            const std::string bytes = fffhost::encodeRecord(r.body);
            views_.clear();
            fffhost::checkRecords(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), 0,
                                  bytes.size(), views_);
            wire(views_.data(), views_.size(), where);
        }
    }

    void streamBegin(int32_t which) override {
        j_.begin()
            .word("type", "stream-begin")
            .word("stream", which == FFF_PART_HEADER ? "header" : "footer");
        emit();
    }
    void streamDone(const fffhost::PartResult &o) override {
        j_.begin()
            .word("type", "stream-end")
            .word("stream", o.which == FFF_PART_HEADER ? "header" : "footer");
        j_.boolean("finished", o.ok());
        if (o.openRc) j_.num("open-rc", o.openRc);
        if (o.fillFailed) j_.num("fill-rc", o.failCode);
        if (o.closeRc) j_.num("close-rc", o.closeRc);
        emit();
    }
    void end(const fffhost::RunResult &o) override {
        const std::string problem = o.problem();
        j_.begin().word("type", "end").boolean("finished", o.finished && problem.empty());
        if (!problem.empty()) j_.str("problem", problem);
        emit();
        writeLines();
    }

private:
    // A font answer's line follows from the answer, the face and its family byte,
    // and the reader asks for the same few faces at nearly every change of face:
    // the lines of the last few are kept and written again as they are.
    void fontAnswer(const fffhost::NotifyCall &call) {
        for (size_t i = 0; i < fontLineCount_; ++i) {
            const FontLine &f = fontLines_[i];
            if (f.answer == call.answer && f.family == call.family && f.face == call.face) {
                j_.line(f.line);
                batched();
                return;
            }
        }
        const size_t start = j_.lines().size();
        j_.begin().word("type", "font-answer").num("font", call.answer > 0 ? call.answer - 1 : 0);
        text("face", call.face);
        j_.num("family", call.family >> 4).num("pitch", call.family & 0x0F);
        j_.end();
        FontLine &f = fontLines_[fontLineNext_];
        fontLineNext_ = (fontLineNext_ + 1) % std::size(fontLines_);
        fontLineCount_ = std::max(fontLineCount_, fontLineNext_ == 0 ? std::size(fontLines_) : fontLineNext_);
        f.answer = call.answer;
        f.family = call.family;
        f.face = call.face;
        f.line = j_.lines().substr(start);
        batched();
    }

    // The members every line of a record starts with, its type and stream, built
    // for each pair at the start.
    struct Head {
        char block[JsonLine::kHeadRoom] = {};
        size_t length = 0;
    };
    static void makeHead(Head &h, uint8_t type, fffhost::Where where) {
        const char *name = recordTypeName(type);
        const std::string text = "\"type\":\"" + std::string(name ? name : "unknown") + "\",\"stream\":\"" +
                                 std::string(streamName(where)) + "\"";
        // The longest ("header-footer" in "footer") takes 40 bytes.
        h.length = std::min(text.size(), sizeof h.block);
        std::memcpy(h.block, text.data(), h.length);
    }
    const Head &head(uint8_t type, fffhost::Where where) const {
        const auto w = static_cast<size_t>(where);
        return heads_[w < 3 ? w : 0][type];
    }
    // Text as UTF-8: ASCII is that in every encoding fff reads, and needs no copy.
    std::string_view utf8(std::string_view bytes) {
        if (TextDecoder::asciiPrefix(bytes) == bytes.size()) return bytes;
        text_.clear();
        decoder_.appendUtf8(text_, bytes);
        return text_;
    }
    // A member of text: escaped in the one scan while it is ASCII, decoded first
    // when it is not.
    template <class Key>
    void text(const Key &key, std::string_view bytes) {
        if (!j_.strIfAscii(key, bytes)) j_.str(key, utf8(bytes));
    }
    void optional(std::string_view key, const std::optional<std::string> &v) {
        if (v)
            j_.str(key, utf8(*v));
        else
            j_.null(key);
    }
    void emit() {
        j_.end();
        batched();
    }
    void batched() {
        if (j_.lines().size() >= kBatch) writeLines();
    }
    void writeLines() {
        if (j_.lines().empty()) return;
        out_.write(j_.lines());
        j_.clearLines();
    }

    void decodeError(const std::string &message) {
        j_.begin().word("type", "decode-error").str("message", message);
        emit();
    }

    // One record's line: its type and stream, then its fields, read where the
    // reader wrote them (the offsets of its form; the reader checked the length).
    void wireRecord(const fffhost::WireRecord &w, fffhost::Where where) {
        const Head &h = head(w.type, where);
        if (w.type == FFF_REC_TEXT) {
            // Text with bytes from 0x80 (wire() writes the rest).
            j_.begin(h.block, h.length).str("text", utf8(w.text()));
            j_.end();
            batched();
            return;
        }
        // A short record's line follows from its bytes and stream alone, and the
        // same few (a font and size, an attribute turned on or off) come again and
        // again: their lines are kept by the bytes and written again as they are.
        CachedLine *cached = nullptr;
        if (w.size >= 8 && w.size <= 16 && w.type != FFF_REC_TEXT) {
            uint64_t a = 0, b = 0;
            std::memcpy(&a, w.bytes, 8);
            std::memcpy(&b, w.bytes + w.size - 8, 8);
            const uint64_t hash = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ w.size;
            const auto wi = static_cast<size_t>(where);
            cached = &lineCache_[wi < 3 ? wi : 0][hash >> (64 - kCacheBits)];
            if (cached->size == w.size && cached->first == a && cached->last == b) {
                j_.line(cached->line);
                batched();
                return;
            }
            cached->size = 0;
            cached->first = a;
            cached->last = b;
        }
        const size_t start = j_.lines().size();
        wireLine(w, h);
        if (cached) {
            cached->line = j_.lines().substr(start);
            cached->size = w.size;
        }
        batched();
    }

    // The line of a record other than text, from its bytes.
    void wireLine(const fffhost::WireRecord &w, const Head &h) {
        j_.begin(h.block, h.length);
        const uint8_t *p = w.bytes;
        switch (w.type) {
            case FFF_REC_PARA_INDENTS: {
                static const char *kAlign[] = {"left", "right", "centre", "justified"};
                j_.num("indent1", w.i32(5)).num("indent2", w.i32(9)).num("indent3", w.i32(13));
                named(j_, "align", p[17] < 4 ? kAlign[p[17]] : nullptr, p[17]);
                break;
            }
            case FFF_REC_TAB_STOPS: {
                j_.open("stops", '[');
                const auto n = static_cast<size_t>(w.i32(5));
                for (size_t i = 0; i < n; ++i) {
                    const size_t at = 9 + 5 * i;
                    j_.element().num("position", w.i32(at + 1)).num("kind", p[at]).close('}');
                }
                j_.close(']');
                break;
            }
            case FFF_REC_CHAR_ATTR: {
                const int32_t value = w.i32(5);
                const int32_t bit = value & ~FFF_ATTR_ON;
                named(j_, "attribute", attributeName(bit), bit);
                j_.boolean("on", (value & FFF_ATTR_ON) != 0);
                break;
            }
            case FFF_REC_PARA_SPACING:
                j_.num("before", w.i32(5)).num("after", w.i32(9));
                break;
            case FFF_REC_HEADER_FOOTER:
                if (w.length == 11)
                    j_.word("form", "announce").word("which", p[5] == FFF_PART_HEADER ? "header" : "footer");
                else
                    j_.word("form", "page-number");
                break;
            case FFF_REC_FONT:
                j_.num("font", w.i32(5)).num("size", w.i32(9));
                break;
            case FFF_REC_PAGE_SETUP:
                j_.num("width", w.i32(6)).num("height", w.i32(10));
                j_.num("margin-left", w.i32(14)).num("margin-top", w.i32(18));
                j_.num("margin-right", w.i32(22)).num("margin-bottom", w.i32(26));
                j_.num("header-state", w.i32(30)).num("footer-state", w.i32(34));
                break;
            case FFF_REC_LINK:
                if (p[5] == FFF_LINK_START) {
                    j_.word("kind", "start").num("id", w.i32(6));
                    colour(j_, "colour", w.i32(10));
                    j_.boolean("cursor", w.i32(14) != 0);
                } else if (p[5] == FFF_LINK_DEST) {
                    j_.word("kind", "destination").num("id", w.i32(6));
                } else {
                    j_.word("kind", "end");
                }
                break;
            case FFF_REC_LINE_SPACING: {
                static const char *kSpacing[] = {"single", "one-and-a-half", "double"};
                named(j_, "spacing", p[5] < 3 ? kSpacing[p[5]] : nullptr, p[5]);
                break;
            }
            case FFF_REC_COLOUR:
                j_.word("which", p[5] == 0 ? "text" : "background");
                colour(j_, "colour", w.i32(6));
                break;
            case FFF_REC_OBJECT: {
                const std::string_view path = w.path();
                text("path", path);
                j_.num("length1", w.i32(6 + path.size())).num("length2", w.i32(10 + path.size()));
                break;
            }
            case FFF_REC_SHADING:
            case FFF_REC_BORDERS:
                j_.num("id", w.i32(6));
                break;
            case FFF_REC_STYLE_REF:
                j_.word("kind", p[5] == 2   ? "paragraph"
                                : p[5] == 1 ? "character"
                                            : "other")
                    .num("id", w.i32(6));
                break;
            default:  // tab, paragraph end, break: the type says it all
                break;
        }
        j_.end();
    }

    Output &out_;
    const TextDecoder &decoder_;
    std::string text_;
    JsonLine j_;
    Head heads_[3][256];
    // A text line's start for each stream: '{', the head, the text's key, its colon
    // and opening quote.
    struct TextPrefix {
        char block[JsonLine::kTextRoom] = {};
        size_t length = 0;
    };
    TextPrefix textPrefixes_[3];
    // Lines of short records by their bytes, for each stream: 8 to 16 bytes, the
    // first and last eight of them (which overlap) standing for all.
    struct CachedLine {
        size_t size = 0;  // 0: the slot holds no line
        uint64_t first = 0, last = 0;
        std::string line;
    };
    static constexpr unsigned kCacheBits = 8;
    CachedLine lineCache_[3][size_t{1} << kCacheBits];
    std::vector<fffhost::WireRecord> views_;  // a decoded record's bytes, checked
    struct FontLine {
        int32_t answer = 0;
        uint8_t family = 0;
        std::string face, line;
    };
    FontLine fontLines_[8];
    size_t fontLineCount_ = 0, fontLineNext_ = 0;
};

}  // namespace

std::unique_ptr<fffhost::DocumentEvents> makeJsonRenderer(Output &out, const TextDecoder &decoder) {
    return std::make_unique<JsonRenderer>(out, decoder);
}

}  // namespace fff::cli
