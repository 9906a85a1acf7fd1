// fff html's renderer. Records are differences from what the reader announced
// before, so each flow (the main text, a header or footer stream) keeps the
// announced paragraph and character state and opens elements lazily: the paragraph
// at its first content, the link inside it, then a run element when the character
// state differs from plain text. A paragraph format that changes while its
// paragraph is open closes the element; the rest of the paragraph continues in a
// new one with the new format.
#include "render_html.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "encoding.h"

namespace fff::cli {

namespace html {

namespace {

void appendReplacement(std::string &out) { out += "\xEF\xBF\xBD"; }

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t validSequence(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t c = b(i);
    size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3Fu);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    // C1 controls are as unwelcome in a page as C0 ones.
    if (cp >= 0x80 && cp <= 0x9F) return 0;
    return n;
}

}  // namespace

namespace {

// Bytes copied as they are: printable ASCII but the five that HTML escapes.
struct PlainBytes {
    bool plain[256] = {};
    PlainBytes() {
        for (int u = 0x20; u < 0x7F; ++u)
            plain[u] = u != '&' && u != '<' && u != '>' && u != '"' && u != '\'';
    }
};
const PlainBytes kPlain;

bool plainByte(uint8_t u) { return kPlain.plain[u]; }

}  // namespace

void appendEscaped(std::string &out, std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        // Most text needs no escape: copy it a stretch at a time.
        size_t j = i;
        while (j < s.size() && plainByte(static_cast<uint8_t>(s[j]))) ++j;
        if (j > i) {
            out.append(s.data() + i, j - i);
            i = j;
            continue;
        }
        const char c = s[i];
        const auto u = static_cast<uint8_t>(c);
        if (u >= 0x80) {
            const size_t n = validSequence(s, i);
            if (n == 0) {
                appendReplacement(out);
                ++i;
            } else {
                out.append(s.data() + i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '\t':
                out += '\t';
                break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    appendReplacement(out);
                } else {
                    out += c;
                }
        }
        ++i;
    }
}

std::string nameToken(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<uint8_t>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            out += c;
        } else {
            out += '_';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

namespace {

std::string percentEncode(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        const auto u = static_cast<uint8_t>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

bool isDrivePath(std::string_view p) {
    return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
           (p[2] == '/' || p[2] == '\\');
}

}  // namespace

std::string objectUrl(std::string_view recordPath, const std::string &documentDir,
                      const std::string &outputDir) {
    namespace fs = std::filesystem;
    std::string path(recordPath);
    for (char &c : path)
        if (c == '\\') c = '/';
    if (isDrivePath(path)) return "file:///" + percentEncode(path);
    if (path.empty()) return "./";
    std::error_code ec;
    fs::path p(path);
    if (p.is_relative()) p = fs::path(documentDir.empty() ? "." : documentDir) / p;
    fs::path absolute = fs::absolute(p, ec).lexically_normal();
    if (ec) return "./" + percentEncode(path);
    fs::path base =
        fs::absolute(outputDir.empty() ? fs::path(".") : fs::path(outputDir), ec).lexically_normal();
    if (!ec) {
        fs::path rel = absolute.lexically_relative(base);
        if (!rel.empty()) {
            std::string r = rel.generic_string();
            // "./" keeps a first segment with a colon from reading as a scheme and
            // a leading "//" from reading as a host.
            return "./" + percentEncode(r);
        }
    }
    return "file://" + percentEncode(absolute.generic_string());
}

std::string cssColour(int32_t colour) {
    const auto v = static_cast<uint32_t>(colour);
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", v & 0xFFu, (v >> 8) & 0xFFu, (v >> 16) & 0xFFu);
    return buf;
}

std::string cssPixels(int64_t twips) {
    // 15 twips to the pixel; two decimals at most, without trailing zeros.
    const int64_t hundredths = (twips * 100) / 15;
    const bool negative = hundredths < 0;
    const uint64_t a = static_cast<uint64_t>(negative ? -hundredths : hundredths);
    std::string out = negative && a != 0 ? "-" : "";
    out += std::to_string(a / 100);
    const unsigned frac = static_cast<unsigned>(a % 100);
    if (frac) {
        char buf[4];
        std::snprintf(buf, sizeof buf, ".%02u", frac);
        std::string f = buf;
        while (f.back() == '0') f.pop_back();
        out += f;
    }
    return out + "px";
}

}  // namespace html

namespace {

using namespace fffhost;

constexpr int32_t kDefaultIndent1 = 720, kDefaultIndent2 = 720;
constexpr int32_t kDefaultLineWidth = 12240 - 2 * 1440;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr size_t kFlushAt = 1 << 16;
// A header or footer is held until the page has a place for it; beyond this the
// rest of its text is left out.
constexpr size_t kPartLimit = 1 << 20;
// Output held for a header's place: a few fills' worth.
constexpr size_t kHoldLimit = 1 << 22;

struct CharState {
    int32_t font = -1;  // -1: the document's default face
    int32_t size = 10;
    int32_t attrs = 0;
    int32_t text = 0;
    int32_t back = kWhite;
    int32_t style = -1;
    bool operator==(const CharState &) const = default;
};

struct ParaState {
    int32_t indent1 = kDefaultIndent1, indent2 = kDefaultIndent2, indent3 = 0;
    uint8_t align = 0;
    int32_t before = 0, after = 0;
    uint8_t lineSpacing = 0;
    std::vector<TabStop> tabs;
    int32_t borders = -1;
    int32_t shading = 0;
    int32_t style = -1;
    bool operator==(const ParaState &) const = default;
};

struct FontFace {
    std::string face;
    uint8_t family = 0;
    bool operator==(const FontFace &) const = default;
};

// One flow of content: the main text, or one header or footer stream.
struct Flow {
    std::string *out = nullptr;
    size_t limit = SIZE_MAX;  // content beyond it is dropped (closing tags are not)
    bool truncated = false;
    ParaState para;
    CharState chr;
    int32_t lineWidth = kDefaultLineWidth;
    bool linkActive = false;
    int32_t linkId = 0, linkColour = 0;
    bool pOpen = false, aOpen = false;
    std::optional<CharState> run;  // the open run element's state
    std::string runClose;
    bool pendingBreak = false;
    std::vector<int32_t> pendingDests;
};

class Renderer final : public HtmlRenderer {
public:
    Renderer(const HtmlOptions &options, std::FILE *out) : options_(options), file_(out) {
        main_.out = &buf_;
        namespace fs = std::filesystem;
        if (!options_.outputPath.empty()) outputDir_ = fs::path(options_.outputPath).parent_path().string();
    }

    bool failed() const override { return failed_; }
    int writeError() const override { return error_; }
    const std::vector<uint8_t> &unhandledTypes() const override { return unhandled_; }

    void begin(const DocumentInfo &info, DocumentQueries &queries) override {
        queries_ = &queries;
        std::string &o = buf_;
        o += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<meta name=\"generator\" content=\"fff html\">\n<title>";
        if (info.title) {
            escapeDoc(o, *info.title);
        } else {
            html::appendEscaped(o, std::filesystem::path(info.path).filename().string());
        }
        o += "</title>\n";
        meta(o, "author", info.author);
        meta(o, "subject", info.subject);
        meta(o, "description", info.abstract);
        meta(o, "fff-remarks", info.remarks);
        meta(o, "fff-revision", info.revision);
        o +=
            "<style>\n"
            "body{margin:0 auto;padding:1in 16px;max-width:" +
            html::cssPixels(kDefaultLineWidth) +
            ";font-family:serif;font-size:10pt;color:#000;background:#fff}\n"
            "p{margin:0 0 0 " +
            html::cssPixels(kDefaultIndent1) +
            ";white-space:pre-wrap;line-height:1.2;tab-size:48px}\n"
            "header.fff-header{border-bottom:1px solid #bbb;margin-bottom:2em;padding-bottom:4px;color:#444}\n"
            "footer.fff-footer{border-top:1px solid #bbb;margin-top:2em;padding-top:4px;color:#444}\n"
            "img.fff-object{vertical-align:bottom}\n"
            "</style>\n</head>\n<body>\n";
        flushIfLarge();
    }

    // The reader asks for a face on every font change, and a renderer answers each;
    // the cached tags go only when an answer changes what they were built from.
    void notify(const NotifyCall &call) override {
        bool changed = false;
        switch (call.code) {
            case 1: {
                const int32_t index = call.answer > 0 ? call.answer - 1 : 0;
                changed = store(fonts_, index, FontFace{call.face, call.family});
                // The reader asks for its default face first, when the context starts.
                if (!defaultFont_) {
                    defaultFont_ = index;
                    changed = true;
                }
                break;
            }
            case 10:
                if (call.block.size() >= 16) changed = store(shadings_, call.answer, readI32(call.block, 12));
                break;
            case 11:
                if (call.block.size() >= 32) {
                    std::array<std::pair<int32_t, int32_t>, 4> sides{};
                    for (size_t s = 0; s < 4; ++s)
                        sides[s] = {readI32(call.block, 8 * s), readI32(call.block, 8 * s + 4)};
                    changed = store(borders_, call.answer, sides);
                }
                break;
            case 12:
                if (options_.styleRefs && call.answer != 0 && (call.defType == 0 || call.defType == 1))
                    changed =
                        store(styles_, std::pair<int32_t, int32_t>{call.defType, call.answer}, call.defName);
                break;
            default:
                break;
        }
        if (changed) {
            runCache_.clear();
            paraCache_.clear();
        }
    }

    // map[key] = value; whether that changed the map.
    template <class Map, class Key, class Value>
    static bool store(Map &map, const Key &key, Value value) {
        auto [it, inserted] = map.try_emplace(key, value);
        if (inserted) return true;
        if (it->second == value) return false;
        it->second = std::move(value);
        return true;
    }

    void record(const Record &r, Where where) override {
        Flow *f = where == Where::Main ? &main_ : (part_ ? &*part_ : nullptr);
        if (!f) return;
        if (f->pendingBreak && !r.is<RecParaEnd>()) emitBreak(*f);
        std::visit([&](const auto &body) { handle(*f, r, body); }, r.body);
        if (f == &main_) flushIfLarge();
    }

    void records(const Record *first, size_t count, Where where) override {
        for (size_t i = 0; i < count; ++i) Renderer::record(first[i], where);
    }

    void streamBegin(int32_t which) override {
        part_.emplace();
        partWhich_ = which;
        partBuf_.clear();
        part_->out = &partBuf_;
        part_->limit = kPartLimit;
        // The stream's records are differences from the main text's state; links
        // and styles of the main text are set aside for it.
        part_->para = main_.para;
        part_->para.style = -1;
        part_->chr = main_.chr;
        part_->chr.style = -1;
        part_->lineWidth = main_.lineWidth;
    }

    void streamEnd(int32_t which, bool finished) override {
        (void)which;
        if (!part_) return;
        if (part_->pendingBreak) emitBreak(*part_);
        closeParagraph(*part_);
        if (part_->truncated || !finished) partBuf_ += "\xE2\x80\xA6";
        std::string wrapped;
        if (partWhich_ == 0) {
            wrapped = "<header class=\"fff-header\">\n" + partBuf_ + "</header>\n";
            auto slot = std::find_if(slots_.begin(), slots_.end(), [](const Slot &s) { return !s.html; });
            if (slot == slots_.end()) {
                slots_.push_back(Slot{});
                slot = std::prev(slots_.end());
                if (!main_.pOpen) slot->at = buf_.size();
            }
            slot->html = std::move(wrapped);
        } else if (partWhich_ == 1) {
            wrapped = "<footer class=\"fff-footer\">\n" + partBuf_ + "</footer>\n";
            if (footers_.size() < kPartLimit) footers_ += wrapped;
        }
        part_.reset();
        partBuf_.clear();
        placeHeaders();
        flushIfLarge();
    }

    void end(const RunResult &outcome) override {
        if (main_.pendingBreak) emitBreak(main_);
        closeParagraph(main_);
        for (int32_t id : main_.pendingDests) buf_ += "<span id=\"" + anchor(id) + "\"></span>\n";
        main_.pendingDests.clear();
        // Announced headers whose stream never came have nothing to place.
        slots_.erase(std::remove_if(slots_.begin(), slots_.end(), [](const Slot &s) { return !s.html; }),
                     slots_.end());
        for (Slot &slot : slots_)
            if (!slot.at) slot.at = buf_.size();
        placeHeaders();
        buf_ += footers_;
        if (!outcome.finished)
            buf_ += "<!-- the document did not end: the reader stopped before its end -->\n";
        buf_ += "</body>\n</html>\n";
        flush();
        errno = 0;
        if (file_ && std::fflush(file_) != 0) fail();
        if (file_ && std::ferror(file_)) fail();
    }

private:
    static int32_t readI32(const std::vector<uint8_t> &b, size_t at) {
        return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                                    static_cast<uint32_t>(b[at + 2]) << 16 |
                                    static_cast<uint32_t>(b[at + 3]) << 24);
    }

    void escapeDoc(std::string &out, std::string_view bytes) {
        // Bytes below 0x80 are ASCII in every encoding fff reads: text without an
        // upper byte needs no conversion.
        if (TextDecoder::asciiPrefix(bytes) == bytes.size()) {
            html::appendEscaped(out, bytes);
            return;
        }
        if (options_.toUtf8) {
            html::appendEscaped(out, options_.toUtf8(bytes));
            return;
        }
        // No converter (a renderer made without one): the bytes as Latin-1.
        std::string latin;
        for (char c : bytes) {
            const auto u = static_cast<uint8_t>(c);
            if (u < 0x80) {
                latin += c;
            } else {
                latin += static_cast<char>(0xC0 | (u >> 6));
                latin += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        html::appendEscaped(out, latin);
    }

    void meta(std::string &o, const char *name, const std::optional<std::string> &value) {
        if (!value) return;
        o += "<meta name=\"";
        o += name;
        o += "\" content=\"";
        escapeDoc(o, *value);
        o += "\">\n";
    }

    // ---- output ---------------------------------------------------------------------

    void put(Flow &f, std::string_view s, bool force = false) {
        if (!force && f.out->size() >= f.limit) {
            f.truncated = true;
            return;
        }
        f.out->append(s);
    }

    // While a header waits for its place the output stays here, so that the header
    // can go in where it was announced.
    void flushIfLarge() {
        if (buf_.size() < kFlushAt) return;
        if (!slots_.empty()) {
            if (buf_.size() < kHoldLimit) return;
            // Held too long (a stream that does not come): the headers go in at the
            // next paragraph boundary after what is written now.
            for (Slot &slot : slots_) slot.at.reset();
        }
        flush();
    }

    void fail() {
        if (!failed_) error_ = errno;
        failed_ = true;
    }

    void flush() {
        if (buf_.empty()) return;
        if (!file_ || failed_) {
            buf_.clear();
            return;
        }
        errno = 0;
        if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size() || std::ferror(file_)) fail();
        buf_.clear();
    }

    // A header goes where it was announced, or, when a paragraph was open there,
    // right after that paragraph: before the first paragraph for a header announced
    // at the document's start. Slots are filled in announcement order.
    void placeHeaders() {
        while (!slots_.empty() && slots_.front().at && slots_.front().html) {
            const size_t at = *slots_.front().at;
            const std::string html = std::move(*slots_.front().html);
            slots_.pop_front();
            buf_.insert(at, html);
            for (Slot &slot : slots_)
                if (slot.at && *slot.at >= at) *slot.at += html.size();
        }
    }

    void announced(const Flow &f, const RecHeaderFooter &r) {
        if (&f != &main_ || r.which != 0) return;
        Slot slot;
        if (!main_.pOpen) slot.at = buf_.size();
        slots_.push_back(std::move(slot));
    }

    // ---- elements -------------------------------------------------------------------

    std::string anchor(int32_t id) {
        auto it = anchors_.find(id);
        if (it != anchors_.end()) return it->second;
        std::optional<std::string> name = queries_ ? queries_->destinationName(id) : std::nullopt;
        std::string a = name && !name->empty() ? html::nameToken(*name) : "fff-dest-" + std::to_string(id);
        anchors_.emplace(id, a);
        return a;
    }

    void placeDest(Flow &f, int32_t id) {
        if (!placedDests_.insert(id).second) return;
        put(f, "<span id=\"" + anchor(id) + "\"></span>");
    }

    std::string fontFamily(int32_t index) const {
        auto it = fonts_.find(index);
        if (it == fonts_.end()) return {};
        std::string face;
        for (char c : it->second.face) {
            const auto u = static_cast<uint8_t>(c);
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == ' ' ||
                c == '-' || c == '_')
                face += c;
        }
        static const char *const kGeneric[] = {nullptr,     "serif",   "sans-serif",
                                               "monospace", "cursive", "fantasy"};
        const unsigned family = it->second.family >> 4;
        const char *generic = family < 6 ? kGeneric[family] : nullptr;
        std::string out;
        // Symbol faces have no CSS generic of their own; fantasy is the decorative one.
        if (!face.empty()) out = "'" + face + "'";
        if (generic) out += std::string(out.empty() ? "" : ",") + generic;
        return out;
    }

    std::string paraOpenTag(const Flow &f) const {
        const ParaState &p = f.para;
        std::string style;
        auto add = [&](const std::string &decl) { style += decl + ";"; };
        if (p.indent1 != kDefaultIndent1) add("margin-left:" + html::cssPixels(p.indent1));
        if (p.indent2 != p.indent1) add("text-indent:" + html::cssPixels(int64_t{p.indent2} - p.indent1));
        if (p.indent3 != 0) add("margin-right:" + html::cssPixels(p.indent3));
        static const char *const kAlign[] = {"left", "right", "center", "justify"};
        if (p.align != 0 && p.align < 4) add(std::string("text-align:") + kAlign[p.align]);
        if (p.before != 0) add("margin-top:" + html::cssPixels(p.before));
        if (p.after != 0) add("margin-bottom:" + html::cssPixels(p.after));
        if (p.lineSpacing == 1) add("line-height:1.8");
        if (p.lineSpacing == 2) add("line-height:2.4");
        std::string tabData;
        if (!p.tabs.empty()) {
            // CSS has one tab interval per element: the first stop's distance from
            // the paragraph's left edge. The stops themselves go into data-tab-stops.
            int64_t first = int64_t{p.tabs[0].pos} - p.indent1;
            if (first <= 0) first = p.tabs[0].pos;
            if (first > 0) add("tab-size:" + html::cssPixels(first));
            static const char *const kKinds[] = {"left", "right", "center", "decimal"};
            for (const TabStop &t : p.tabs) {
                if (!tabData.empty()) tabData += ' ';
                tabData += html::cssPixels(t.pos) + ":" + kKinds[t.kind & 3];
                if (t.kind & 0x80) tabData += ":leader";
            }
        }
        bool boxed = false;
        if (p.borders != -1) {
            auto it = borders_.find(p.borders);
            if (it != borders_.end()) {
                static const int kWidthPx[] = {0, 1, 2, 3, 4, 6, 8};
                static const char *const kSide[] = {"left", "top", "right", "bottom"};
                for (size_t s = 0; s < 4; ++s) {
                    const auto [colour, widthClass] = it->second[s];
                    if (widthClass <= 0) continue;
                    const int px = kWidthPx[widthClass > 6 ? 6 : widthClass];
                    add(std::string("border-") + kSide[s] + ":" + std::to_string(px) + "px solid " +
                        html::cssColour(colour));
                    boxed = true;
                }
            }
        }
        if (p.shading != 0) {
            auto it = shadings_.find(p.shading);
            if (it != shadings_.end()) {
                add("background-color:" + html::cssColour(it->second));
                boxed = true;
            }
        }
        if (boxed) add("padding:4px 6px");
        if (f.lineWidth != kDefaultLineWidth)
            add("max-width:none;box-sizing:border-box;width:" +
                html::cssPixels(int64_t{f.lineWidth} - p.indent1 - p.indent3));
        std::string tag = "<p";
        if (p.style != -1) {
            auto it = styles_.find({0, p.style});
            if (it != styles_.end()) tag += " class=\"ps-" + html::nameToken(it->second) + "\"";
        }
        if (!style.empty()) tag += " style=\"" + style + "\"";
        if (!tabData.empty()) tag += " data-tab-stops=\"" + tabData + "\"";
        return tag + ">";
    }

    // The opening tag of a paragraph, built once for each of the few formats a
    // document alternates between (cleared with the run cache).
    struct ParaTag {
        ParaState state;
        int32_t lineWidth;
        std::string tag;
    };
    static constexpr size_t kParaCacheSize = 16;

    const std::string &paraTag(const Flow &f) {
        for (const ParaTag &t : paraCache_)
            if (t.lineWidth == f.lineWidth && t.state == f.para) return t.tag;
        ParaTag t{f.para, f.lineWidth, paraOpenTag(f)};
        if (paraCache_.size() < kParaCacheSize) {
            paraCache_.push_back(std::move(t));
            return paraCache_.back().tag;
        }
        ParaTag &slot = paraCache_[paraCacheNext_++ % kParaCacheSize];
        slot = std::move(t);
        return slot.tag;
    }

    void openParagraph(Flow &f) {
        if (f.pOpen) return;
        put(f, paraTag(f), true);
        f.pOpen = true;
        for (int32_t id : f.pendingDests) placeDest(f, id);
        f.pendingDests.clear();
    }

    void closeRun(Flow &f) {
        if (!f.run) return;
        put(f, f.runClose, true);
        f.run.reset();
    }

    void closeLink(Flow &f) {
        closeRun(f);
        if (f.aOpen) put(f, "</a>", true);
        f.aOpen = false;
    }

    void closeParagraph(Flow &f) {
        closeLink(f);
        if (f.pOpen) put(f, "</p>\n", true);
        f.pOpen = false;
        if (&f != &main_) return;
        for (Slot &slot : slots_)
            if (!slot.at) slot.at = buf_.size();
        placeHeaders();
    }

    bool plain(const CharState &c) const {
        return (c.font == -1 || (defaultFont_ && c.font == *defaultFont_)) && c.size == 10 && c.attrs == 0 &&
               c.text == 0 && c.back == kWhite && c.style == -1;
    }

    void openRun(Flow &f) {
        if (f.run && *f.run == f.chr) return;
        closeRun(f);
        if (plain(f.chr)) return;
        const RunTags &tags = runTags(f.chr);
        put(f, tags.open, true);
        f.run = f.chr;
        f.runClose = tags.close;
    }

    // The tags of a run in a character state, built once for each of the few states
    // a document alternates between (the cache is cleared when a notification may
    // change a face or a style name).
    struct RunTags {
        CharState state;
        std::string open, close;
    };
    static constexpr size_t kRunCacheSize = 32;

    const RunTags &runTags(const CharState &c) {
        for (const RunTags &t : runCache_)
            if (t.state == c) return t;
        RunTags t;
        t.state = c;
        std::string style;
        if (c.font != -1 && !(defaultFont_ && c.font == *defaultFont_)) {
            std::string family = fontFamily(c.font);
            if (!family.empty()) style += "font-family:" + family + ";";
        }
        if (c.size != 10 && c.size > 0) style += "font-size:" + std::to_string(c.size) + "pt;";
        if (c.text != 0) style += "color:" + html::cssColour(c.text) + ";";
        if (c.back != kWhite) style += "background-color:" + html::cssColour(c.back) + ";";
        std::string cls;
        if (c.style != -1) {
            auto it = styles_.find({1, c.style});
            if (it != styles_.end()) cls = "cs-" + html::nameToken(it->second);
        }
        // The span carries a style class and the face, size and colours; the
        // attributes are elements of their own inside it.
        std::string open, close;
        const bool span = !cls.empty() || !style.empty();
        if (span) {
            open = "<span";
            if (!cls.empty()) open += " class=\"" + cls + "\"";
            if (!style.empty()) open += " style=\"" + style + "\"";
            open += ">";
        }
        static const struct {
            int32_t bit;
            const char *name;
        } kAttrs[] = {{0x01, "b"}, {0x02, "i"}, {0x04, "u"}, {0x08, "s"}, {0x10, "sup"}, {0x20, "sub"}};
        for (const auto &a : kAttrs) {
            if (!(c.attrs & a.bit)) continue;
            open += std::string("<") + a.name + ">";
            close = std::string("</") + a.name + ">" + close;
        }
        t.open = std::move(open);
        t.close = close + (span ? "</span>" : "");
        if (runCache_.size() < kRunCacheSize) {
            runCache_.push_back(std::move(t));
            return runCache_.back();
        }
        RunTags &slot = runCache_[runCacheNext_++ % kRunCacheSize];
        slot = std::move(t);
        return slot;
    }

    // Opens what content needs: the paragraph, the link, the run.
    void openContent(Flow &f) {
        openParagraph(f);
        if (f.linkActive && !f.aOpen) {
            std::string a = "<a href=\"#" + anchor(f.linkId) + "\"";
            if (f.linkColour != 0) a += " style=\"color:" + html::cssColour(f.linkColour) + "\"";
            put(f, a + ">", true);
            f.aOpen = true;
        }
        openRun(f);
    }

    void emitBreak(Flow &f) {
        f.pendingBreak = false;
        openParagraph(f);
        put(f, "<br>");
    }

    // A paragraph format changed: the open paragraph element ends, the rest of the
    // paragraph continues in a new one.
    template <class Change>
    void changePara(Flow &f, Change change) {
        ParaState next = f.para;
        change(next);
        if (next == f.para) return;
        if (f.pOpen) closeParagraph(f);
        f.para = std::move(next);
    }

    // ---- records --------------------------------------------------------------------

    void handle(Flow &f, const Record &, const RecText &t) {
        openContent(f);
        if (f.out->size() >= f.limit) {
            f.truncated = true;
            return;
        }
        escapeDoc(*f.out, t.text);
    }
    void handle(Flow &f, const Record &, const RecParaIndents &r) {
        changePara(f, [&](ParaState &p) {
            p.indent1 = r.indent1;
            p.indent2 = r.indent2;
            p.indent3 = r.indent3;
            p.align = r.align;
        });
    }
    void handle(Flow &f, const Record &, const RecTabStops &r) {
        changePara(f, [&](ParaState &p) { p.tabs = r.stops; });
    }
    void handle(Flow &f, const Record &, const RecTab &) {
        openContent(f);
        put(f, "\t");
    }
    void handle(Flow &f, const Record &, const RecCharAttr &r) {
        const int32_t bit = r.value & 0x3F;
        if (r.value & 0x8000) {
            f.chr.attrs |= bit;
        } else {
            f.chr.attrs &= ~bit;
        }
    }
    void handle(Flow &f, const Record &, const RecParaSpacing &r) {
        changePara(f, [&](ParaState &p) {
            p.before = r.before;
            p.after = r.after;
        });
    }
    // The announcement marks where its header goes; the stream read for it follows.
    void handle(Flow &f, const Record &, const RecHeaderFooter &r) { announced(f, r); }
    void handle(Flow &f, const Record &, const RecPageNumber &) {
        openContent(f);
        put(f, "<span class=\"fff-page-number\">#</span>");
    }
    void handle(Flow &f, const Record &, const RecParaEnd &) {
        f.pendingBreak = false;
        // A paragraph without content still takes its line, as an empty one. No
        // flush reported its format: the reader started it from the defaults, so it
        // is drawn with them, not with the last paragraph's borders or alignment.
        if (!f.pOpen) {
            const ParaState announced = f.para;
            f.para = ParaState{};
            openParagraph(f);
            put(f, "<br>");
            closeParagraph(f);
            f.para = announced;
        }
        closeParagraph(f);
        f.para.style = -1;
    }
    void handle(Flow &f, const Record &, const RecBreak &) { f.pendingBreak = true; }
    void handle(Flow &f, const Record &, const RecFont &r) {
        f.chr.font = r.font;
        f.chr.size = r.pointSize;
    }
    void handle(Flow &f, const Record &, const RecPageSetup &r) {
        const int64_t width = int64_t{r.pageWidth} - r.marginLeft - r.marginRight;
        const int32_t lw = width > 0 && width < INT32_MAX ? static_cast<int32_t>(width) : kDefaultLineWidth;
        if (lw != f.lineWidth && f.pOpen) closeParagraph(f);
        f.lineWidth = lw;
    }
    void handle(Flow &f, const Record &, const RecLinkEnd &) {
        closeLink(f);
        f.linkActive = false;
    }
    void handle(Flow &f, const Record &, const RecLinkStart &r) {
        closeLink(f);
        f.linkActive = true;
        f.linkId = r.id;
        f.linkColour = r.colour;
    }
    void handle(Flow &f, const Record &, const RecLinkDest &r) {
        if (f.pOpen) {
            placeDest(f, r.id);
        } else {
            f.pendingDests.push_back(r.id);
        }
    }
    void handle(Flow &f, const Record &, const RecLineSpacing &r) {
        changePara(f, [&](ParaState &p) { p.lineSpacing = r.value; });
    }
    void handle(Flow &f, const Record &, const RecColour &r) {
        if (r.which == 0) f.chr.text = r.colour;
        if (r.which == 1) f.chr.back = r.colour;
    }
    void handle(Flow &f, const Record &, const RecObject &r) {
        openContent(f);
        std::string tag = "<img class=\"fff-object\" src=\"";
        html::appendEscaped(tag, html::objectUrl(r.path, options_.documentDir, outputDir_));
        tag += "\" alt=\"";
        std::string name = std::filesystem::path(r.path).filename().string();
        escapeDoc(tag, name.empty() ? r.path : name);
        tag += "\"";
        std::string style;
        if (r.length1 > 0) style += "width:" + html::cssPixels(r.length1) + ";";
        if (r.length2 > 0) style += "height:" + html::cssPixels(r.length2) + ";";
        if (!style.empty()) tag += " style=\"" + style + "\"";
        put(f, tag + ">");
    }
    void handle(Flow &f, const Record &, const RecShading &r) {
        changePara(f, [&](ParaState &p) { p.shading = r.id; });
    }
    void handle(Flow &f, const Record &, const RecBorders &r) {
        changePara(f, [&](ParaState &p) { p.borders = r.id; });
    }
    void handle(Flow &f, const Record &, const RecStyleRef &r) {
        if (r.kind == 2) {
            changePara(f, [&](ParaState &p) { p.style = r.id; });
        } else if (r.kind == 1) {
            f.chr.style = r.id;
        } else {
            unhandled(28);
        }
    }
    void handle(Flow &, const Record &, const RecError &) { unhandled(255); }

    void unhandled(uint8_t type) {
        for (uint8_t t : unhandled_)
            if (t == type) return;
        unhandled_.push_back(type);
    }

    HtmlOptions options_;
    std::FILE *file_;
    std::string outputDir_;
    DocumentQueries *queries_ = nullptr;
    std::string buf_;
    bool failed_ = false;
    int error_ = 0;
    std::vector<uint8_t> unhandled_;

    Flow main_;
    std::optional<Flow> part_;
    int32_t partWhich_ = 0;
    std::string partBuf_;
    struct Slot {
        std::optional<size_t> at;         // offset in buf_
        std::optional<std::string> html;  // the header, once its stream has ended
    };
    std::deque<Slot> slots_;
    std::string footers_;

    std::map<int32_t, FontFace> fonts_;
    std::optional<int32_t> defaultFont_;
    std::map<int32_t, int32_t> shadings_;
    std::map<int32_t, std::array<std::pair<int32_t, int32_t>, 4>> borders_;
    std::map<std::pair<int32_t, int32_t>, std::string> styles_;
    std::vector<RunTags> runCache_;
    std::vector<ParaTag> paraCache_;
    size_t paraCacheNext_ = 0;
    size_t runCacheNext_ = 0;
    std::map<int32_t, std::string> anchors_;
    std::set<int32_t> placedDests_;
};

}  // namespace

std::unique_ptr<HtmlRenderer> makeHtmlRenderer(const HtmlOptions &options, std::FILE *out) {
    return std::make_unique<Renderer>(options, out);
}

}  // namespace fff::cli
