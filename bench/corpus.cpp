#include "corpus.h"

namespace fffbench {

namespace {

const char *const kWords[] = {"the",     "reader",   "turns",   "a",       "flat",     "file",    "into",
                              "records", "for",      "host",    "program", "which",    "renders", "indexes",
                              "or",      "converts", "text",    "runs",    "of",       "plain",   "markup",
                              "with",    "tags",     "between", "angle",   "brackets", "every",   "line"};
constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

struct Lcg {
    uint32_t s = 12345;
    uint32_t next() { return (s = s * 1103515245u + 12345u) >> 8; }
    uint32_t below(uint32_t n) { return next() % n; }
};

// Appends words and markup until the document has reached its size.
class Writer {
public:
    explicit Writer(size_t bytes) : target_(bytes) { out_.reserve(bytes + 256); }
    bool full() const { return out_.size() >= target_; }
    void word() {
        out_ += kWords[rng_.below(kWordCount)];
        out_ += ' ';
    }
    void raw(const char *s) { out_ += s; }
    void raw(const std::string &s) { out_ += s; }
    Lcg &rng() { return rng_; }
    size_t lineBytes() const { return out_.size() - lineStart_; }
    void lineEnd() {
        out_ += "\r\n";
        lineStart_ = out_.size();
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    size_t target_;
    size_t lineStart_ = 0;
    Lcg rng_;
};

std::string prose(size_t bytes, bool lineEnds) {
    Writer w(bytes);
    unsigned lines = 0;
    while (!w.full()) {
        if (w.rng().below(60) == 0) {
            w.raw("<BD+>");
            w.word();
            w.raw("<BD->");
        } else {
            w.word();
        }
        if (lineEnds && w.lineBytes() >= 70) {
            w.lineEnd();
            if (++lines % 10 == 0) w.raw("<PB>");
        }
    }
    return w.take();
}

std::string dense(size_t bytes) {
    static const char *const kTags[] = {
        "<BD+>",   "<BD->",   "<IT+>", "<IT->", "<FT:\"Arial\",SN>", "<FT:\"Courier\",FX>",
        "<PT:12>", "<PT:10>", "<TB>",  "<PB>"};
    Writer w(bytes);
    unsigned next = 0;
    while (!w.full()) {
        for (uint32_t k = 2 + w.rng().below(3); k > 0; --k) w.word();
        w.raw(kTags[next]);
        next = (next + 1) % (sizeof kTags / sizeof kTags[0]);
        if (w.lineBytes() >= 70) w.lineEnd();
    }
    return w.take();
}

std::string styles(size_t bytes) {
    Writer w(bytes);
    w.raw(
        "<PD:\"Emph\",IT+><PD:\"Strong\",BD+><PD:\"Code\",FT:\"Courier\",FX,PT:9>\r\n"
        "<PD:\"Warning\",FC:200,0,0,BD+>\r\n"
        "<PA:\"Section\",PT:14,BD+,BP:0.1,AP:0.1>\r\n"
        "<PA:\"Body\",IN:0.5,0.5,0,JU:FL,LS:1.5>\r\n"
        "<PS:\"Body\">");
    static const char *const kChar[] = {"Emph", "Strong", "Code", "Warning"};
    unsigned lines = 0;
    while (!w.full()) {
        for (uint32_t k = 3 + w.rng().below(4); k > 0; --k) w.word();
        w.raw(std::string("<CS:\"") + kChar[w.rng().below(4)] + "\">");
        w.word();
        w.word();
        w.raw("</CS>");
        if (w.lineBytes() >= 70) {
            w.lineEnd();
            if (++lines % 10 == 0) {
                w.raw("<PB><PS:\"Section\">");
                w.word();
                w.word();
                w.raw("<PB><PS:\"Body\">");
            }
        }
    }
    return w.take();
}

std::string links(size_t bytes) {
    constexpr uint32_t kNames = 500;
    Writer w(bytes);
    unsigned lines = 0, dest = 0;
    while (!w.full()) {
        for (uint32_t k = 4 + w.rng().below(5); k > 0; --k) w.word();
        w.raw("<JL:,\"part " + std::to_string(w.rng().below(kNames)) + "\">");
        w.word();
        w.word();
        w.raw("</JL>");
        if (w.lineBytes() >= 70) {
            w.lineEnd();
            if (++lines % 5 == 0) {
                w.raw("<PB><JD:\"part " + std::to_string(dest) + "\">");
                dest = (dest + 1) % kNames;
            }
        }
    }
    return w.take();
}

std::string crlf(size_t bytes) {
    Writer w(bytes);
    unsigned lines = 0;
    while (!w.full()) {
        for (uint32_t k = 2 + w.rng().below(2); k > 0; --k) w.word();
        w.lineEnd();
        if (++lines % 30 == 0) w.raw("<PB>");
    }
    return w.take();
}

void escapeText(std::string &out, std::string_view text) {
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '\'')
            out += "&apos;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
}

}  // namespace

const char *shapeName(Shape shape) {
    switch (shape) {
        case Shape::Prose:
            return "prose";
        case Shape::Dense:
            return "dense";
        case Shape::Styles:
            return "styles";
        case Shape::Links:
            return "links";
        case Shape::LongLines:
            return "long-lines";
        case Shape::CrLf:
            return "crlf";
    }
    return "?";
}

bool shapeByName(std::string_view name, Shape *out) {
    for (Shape s : kShapes)
        if (name == shapeName(s)) {
            *out = s;
            return true;
        }
    return false;
}

std::string document(Shape shape, size_t bytes) {
    switch (shape) {
        case Shape::Prose:
            return prose(bytes, true);
        case Shape::Dense:
            return dense(bytes);
        case Shape::Styles:
            return styles(bytes);
        case Shape::Links:
            return links(bytes);
        case Shape::LongLines:
            return prose(bytes, false);
        case Shape::CrLf:
            return crlf(bytes);
    }
    return {};
}

std::string toXml(std::string_view fff) {
    std::string out;
    out.reserve(fff.size() + fff.size() / 4 + 64);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>";
    size_t at = 0;
    while (at < fff.size()) {
        size_t lt = fff.find('<', at);
        if (lt == std::string_view::npos) lt = fff.size();
        escapeText(out, fff.substr(at, lt - at));
        if (lt == fff.size()) break;
        size_t gt = fff.find('>', lt);
        if (gt == std::string_view::npos) break;  // the generators never cut a tag
        std::string_view tag = fff.substr(lt + 1, gt - lt - 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.remove_prefix(1);
        std::string_view name = tag.substr(0, 2), arg = tag.size() > 2 ? tag.substr(2) : std::string_view{};
        if (!arg.empty() && arg[0] == ':') arg.remove_prefix(1);
        out += closing ? "<e." : "<";
        out += name;
        if (tag.size() > 2) {
            out += " a='";
            escapeText(out, arg);
            out += '\'';
        }
        out += "/>";
        at = gt + 1;
    }
    out += "</doc>\n";
    return out;
}

uint32_t definitionBucket(std::string_view name) {
    uint32_t h = 0;
    for (unsigned char c : name) h = h * 31u + c;
    return h % 47u;
}

}  // namespace fffbench
