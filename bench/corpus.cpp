/*
 * Builds benchmark documents of a wanted shape and size from a small word list and fff tags, and
 * rewrites such a document as XML or Markdown. document() picks a generator; each generator
 * appends to one Writer, whose random numbers come from a seeded Lcg, so the same arguments repeat
 * the same text. The mixed shapes also count the text placed in hidden parts while they write.
 * toXml() and toMarkdown() then walk the finished text tag by tag, relying on complete tags and on
 * the two-letter codes the generators write.
 */
#include "corpus.h"

namespace fffbench {

namespace {

// The draws index this table modulo its length, so adding, removing or moving a word changes the
// generated documents. No word holds an angle bracket or a line end, which keeps the markup
// unambiguous.
const char *const kWords[] = {"the",     "reader",   "turns",   "a",       "flat",     "file",    "into",
                              "records", "for",      "host",    "program", "which",    "renders", "indexes",
                              "or",      "converts", "text",    "runs",    "of",       "plain",   "markup",
                              "with",    "tags",     "between", "angle",   "brackets", "every",   "line"};
constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

struct Lcg {
    uint32_t s = 12345;
    Lcg() = default;
    explicit Lcg(uint32_t seed) : s(seed) {}
    // The state wraps modulo 2^32. The low eight bits are dropped because in a generator of this
    // kind they repeat after short periods, leaving a 24-bit result. From the default seed the
    // first state is 3554416254, so next() gives 13884438 and below(60) gives 18.
    uint32_t next() { return (s = s * 1103515245u + 12345u) >> 8; }
    // n must not be 0, and numbers of 2^24 or more are out of reach.
    uint32_t below(uint32_t n) { return next() % n; }
};

// Appends words and markup until the document has reached its size.
class Writer {
public:
    // The size is a minimum, not a cap: generators test full() between steps, so the last step
    // runs past it. The extra 256 bytes reserved are room for that.
    explicit Writer(size_t bytes, uint32_t seed = 12345) : target_(bytes), rng_(seed) {
        out_.reserve(bytes + 256);
    }
    bool full() const { return out_.size() >= target_; }
    void word() {
        out_ += kWords[rng_.below(kWordCount)];
        out_ += ' ';
    }
    void raw(const char *s) { out_ += s; }
    void raw(const std::string &s) { out_ += s; }
    size_t size() const { return out_.size(); }
    Lcg &rng() { return rng_; }
    // Counts markup as well as words since the last lineEnd(). A line end written through raw()
    // does not reset it, so text after a raw prologue is still measured from the document's start.
    size_t lineBytes() const { return out_.size() - lineStart_; }
    void lineEnd() {
        out_ += "\r\n";
        lineStart_ = out_.size();
    }
    // Moves the text out, so the writer is finished with after this call.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    size_t target_;
    size_t lineStart_ = 0;
    Lcg rng_;
};

// Draws do not depend on lineEnds, so both settings pick the same sequence of words and bold
// spans. Without line ends the whole document is a single line and has no paragraph tags, since
// those are written only after a line end.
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
        // Tested after a whole word or bold span, so a line runs to at least 70 bytes and is never
        // cut inside a word or tag.
        if (lineEnds && w.lineBytes() >= 70) {
            w.lineEnd();
            if (++lines % 10 == 0) w.raw("<PB>");
        }
    }
    return w.take();
}

std::string dense(size_t bytes) {
    // Taken in rotation, not at random. Each toggle's off form follows its on form, so bold or
    // italic covers only the words of one step; keep such pairs adjacent when adding tags.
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

// Begins with definitions of the styles used below, then alternates three to six plain words with
// a styled span of two. After every tenth line comes a two-word heading in Section, then a return
// to Body.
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

// Link targets are drawn at random from 500 names, while destinations are numbered in order, one
// after every fifth line. Defining all 500 therefore takes 2500 lines; a shorter document can link
// to names it does not define, and a longer one starts again at "part 0".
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

// Keeps lines to two or three words, so line ends are far more frequent here than in the other
// shapes.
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

// The mixed shapes: every tag of the vocabulary in proportions a hand-written
// document might have, drawn at random for each seed. Spans (styles, fields, links)
// open and close within one step and never hold a paragraph end; hidden parts hold
// words only, so the text the reader drops is known exactly.
class Mixer {
public:
    // Multiplying by an odd constant modulo 2^32 maps different seeds to different states and
    // spreads neighbouring ones apart: seed 0 starts at 1, seed 1 at 2654435762. maxWords must not
    // be below minWords, because run() subtracts them unsigned.
    Mixer(size_t bytes, uint32_t seed, unsigned minWords, unsigned maxWords)
        : w_(bytes, seed * 2654435761u + 1u), minWords_(minWords), maxWords_(maxWords) {}

    // Each turn writes words, then one step of markup, and only then looks at the line length, so
    // a paragraph end cannot fall inside a span. hiddenText may be null.
    std::string run(uint64_t *hiddenText) {
        prologue();
        while (!w_.full()) {
            for (uint32_t k = minWords_ + below(maxWords_ - minWords_ + 1); k > 0; --k) w_.word();
            step();
            if (w_.lineBytes() >= 70) {
                w_.lineEnd();
                if (++lines_ >= paragraphLines_) paragraphEnd();
            }
        }
        if (hiddenText) *hiddenText = hidden_;
        return w_.take();
    }

private:
    static constexpr uint32_t kDests = 300;
    struct Face {
        const char *name, *family;
    };
    // The second field is the family code that face() writes after the quoted name, giving for
    // example "Arial",SN.
    static constexpr Face kFaces[] = {
        {"Arial", "SN"},         {"Courier New", "FX"}, {"Times New Roman", "SR"}, {"Helvetica", "SN"},
        {"Georgia", "SR"},       {"Verdana", "SN"},     {"Lucida Console", "FX"},  {"Garamond", "SR"},
        {"Comic Sans MS", "SC"}, {"Old English", "DV"}, {"Symbol", "SY"},          {"Palatino", "PC"}};
    static constexpr uint32_t kFaceCount = sizeof kFaces / sizeof kFaces[0];
    static constexpr const char *kCharStyles[] = {"Emph",  "Strong", "Code",  "Warning",
                                                  "Quote", "Key",    "Small", "Mark"};
    static constexpr const char *kParaStyles[] = {"Body", "Section", "Quote", "List", "Note"};
    static constexpr const char *kIdle[] = {"BK", "CE", "CL", "DQ", "DT", "FI", "GA", "GD",
                                            "GF", "GM", "GQ", "GR", "GT", "IX", "LH", "LN",
                                            "MS", "RC", "RO", "TA", "TP", "UG", "UR"};

    uint32_t below(uint32_t n) { return w_.rng().below(n); }
    std::string num(uint32_t n) { return std::to_string(n); }
    // A decimal of inches from 0 to top/10, one decimal.
    std::string inches(uint32_t top) {
        const uint32_t t = below(top + 1);
        return num(t / 10) + "." + num(t % 10);
    }
    std::string colour() { return num(below(256)) + "," + num(below(256)) + "," + num(below(256)); }
    std::string face() {
        const Face &f = kFaces[below(kFaceCount)];
        return std::string("\"") + f.name + "\"," + f.family;
    }
    std::string dest() { return "sec " + num(below(kDests)); }
    std::string sign() {
        switch (below(3)) {
            case 0:
                return "+";
            case 1:
                return "-";
        }
        return "";
    }
    // Measures how far the output grew, so the space after each word counts too: "a" and "or" add
    // 2 + 3 = 5 bytes. Hidden words must go through here or the total handed back by run() falls
    // short.
    void hiddenWords(uint32_t n) {
        const size_t before = w_.size();
        for (; n > 0; --n) w_.word();
        hidden_ += w_.size() - before;
    }
    void shownWords(uint32_t n) {
        for (; n > 0; --n) w_.word();
    }

    // One character code of a definition string; never a bare family code at the
    // end, where it would be read as a code of its own.
    std::string charCode() {
        switch (below(9)) {
            case 0:
                return "BD+";
            case 1:
                return "IT+";
            case 2:
                return "UN+";
            case 3:
                return "SO+";
            case 4:
                return "FT:" + face() + ",PT:" + num(8 + below(10));
            case 5:
                return "PT:" + num(8 + below(16));
            case 6:
                return "FC:" + colour();
            case 7:
                return "BC:" + colour();
        }
        return below(2) ? "SP" : "SB";
    }
    // One draw in eight falls through to charCode(), so paragraph definitions can hold character
    // codes as well.
    std::string paraCode() {
        switch (below(8)) {
            case 0:
                return "IN:" + inches(15) + "," + inches(5) + "," + inches(10);
            case 1: {
                static const char *const kJustify[] = {"LF", "RG", "CT", "FL"};
                return std::string("JU:") + kJustify[below(4)];
            }
            case 2:
                return "BP:" + inches(3);
            case 3:
                return "AP:" + inches(3);
            case 4:
                return below(2) ? "LS:1.5" : "LS:2";
            case 5:
                return "TS:" + inches(20) + ",LF,NO," + inches(40) + ",RT,DT";
            case 6:
                return "BR:0.02,0.02,0.02,0.02," + colour() + ",a,b,c,d," + colour();
        }
        return charCode();
    }
    // Calls the given member n times and joins the results with commas, as a definition needs: two
    // character codes may give "BD+,PT:9". No comma leads or trails.
    std::string codes(std::string (Mixer::*code)(), uint32_t n) {
        std::string out;
        for (uint32_t i = 0; i < n; ++i) out += (i ? "," : "") + (this->*code)();
        return out;
    }

    // Defines the styles and objects before the body uses them. The words of the header and footer
    // are counted as hidden.
    void prologue() {
        w_.raw(
            "<TT:\"A mixed document\"><AU:\"The bench\"><SU:\"Every tag at random\"><RE:\"1\"><RM:\"none\">");
        w_.raw("<AS:\"Generated for the benchmark\">\r\n");
        w_.raw("<HE>");
        hiddenWords(3);
        w_.raw("<GI>, page <GP></HE>");
        hidden_ += 7;  // ", page "
        w_.raw("<FO>");
        hiddenWords(4);
        w_.raw("<GP></FO>\r\n");
        for (const char *n : kCharStyles)
            w_.raw(std::string("<PD:\"") + n + "\"," + codes(&Mixer::charCode, 1 + below(3)) + ">\r\n");
        for (const char *n : kParaStyles)
            w_.raw(std::string("<PA:\"") + n + "\"," + codes(&Mixer::paraCode, 1 + below(4)) + ">\r\n");
        // paragraphEnd() refers to Aside, and step() to Term, Entry and Logo, by these literal
        // names, so a name changed here must change there too.
        w_.raw("<PA:\"Aside\",Aside," + codes(&Mixer::paraCode, 2) + ">\r\n");
        w_.raw("<PD:\"Term\",TX," + charCode() + "><ST:\"Keyword\",BD+,UN+><FE:\"Entry\",TX,IT+>\r\n");
        w_.raw("<LE:\"Caption\",JU:CT,IT+><OD:\"Logo\",Picture,\"logo.svg\">\r\n<PS:\"Body\">");
    }

    void paragraphEnd() {
        lines_ = 0;
        // The next paragraph lasts two to eight lines; the first one uses the initial value of
        // four.
        paragraphLines_ = 2 + below(7);
        switch (below(8)) {
            case 0:
                w_.raw("<HR>");
                break;
            case 1:
                // Ends the paragraph by naming the Aside style, and returns so that no other
                // style, destination or loose code follows it.
                w_.raw("<RD:\"Aside\">");
                return;
            default:
                w_.raw("<PB>");
        }
        if (below(4)) w_.raw(std::string("<PS:\"") + kParaStyles[below(5)] + "\">");
        if (below(3) == 0) w_.raw("<JD:\"" + dest() + "\">");
        for (uint32_t k = below(3); k > 0; --k) w_.raw("<" + paraCode() + ">");
    }

    // The words count as shown, so text meant to be hidden must not be written through here.
    void span(const std::string &open, uint32_t words, const std::string &close) {
        w_.raw(open);
        shownWords(words);
        w_.raw(close);
    }

    // The bounds are cumulative, so a branch's share in percent is its bound less the one before:
    // toggles get 16, fonts 24 - 16 = 8. Widening one branch means moving the later bounds too.
    // Draws from 79 to 99 match nothing and leave plain words.
    void step() {
        const uint32_t r = below(100);
        if (r < 16) {
            static const char *const kToggles[] = {"BD", "IT", "UN", "SO"};
            // Half the draws force "+" and the rest split evenly in three, so about two in three
            // switch on, one in six switches off and one in six has no sign.
            w_.raw(std::string("<") + kToggles[below(4)] + (below(2) ? "+" : sign()) + ">");
        } else if (r < 24) {
            w_.raw("<FT:" + face() + ">");
        } else if (r < 30) {
            w_.raw(below(5) ? "<PT:" + num(8 + below(16)) + ">" : std::string("<PT>"));
        } else if (r < 35) {
            w_.raw(std::string(below(2) ? "<FC" : "<BC") + (below(4) ? ":" + colour() : std::string()) + ">");
        } else if (r < 38) {
            span(below(2) ? "<SP>" : "<SB>", 1, "<SS>");
        } else if (r < 46) {
            span(std::string("<CS:\"") + kCharStyles[below(8)] + "\">", 1 + below(4), "</CS>");
        } else if (r < 47) {
            span(std::string("<PN:\"") + kCharStyles[below(8)] + "\">", 1 + below(3), "</PN>");
        } else if (r < 49) {
            span(below(2) ? "<FD:\"Term\">" : "<FD:\"Entry\">", 1 + below(3), "</FD>");
        } else if (r < 55) {
            const std::string style =
                below(2) ? std::string("\"") + kCharStyles[below(8)] + "\"" : std::string();
            // The style may be empty, but its comma stays, because toMarkdown() takes the target
            // from after the first comma. About one link in six ends with EL instead of its own
            // closing tag.
            span("<JL:" + style + ",\"" + dest() + "\">", 1 + below(4), below(6) ? "</JL>" : "<EL>");
        } else if (r < 56) {
            span(std::string("<QL:\"") + kCharStyles[below(8)] + "\",a query>", 1 + below(3), "</QL>");
        } else if (r < 57) {
            w_.raw(std::string("<PW:\"") + kCharStyles[below(8)] + "\",Note>");
            // Only the words before LT are hidden; those after it are the visible text of the
            // link.
            hiddenWords(2 + below(6));
            span("<LT>", 1 + below(3), "</PW>");
        } else if (r < 58) {
            span(std::string("<OL:\"") + kCharStyles[below(8)] + "\",Logo>", 1 + below(3), "</OL>");
        } else if (r < 59) {
            // This link is closed by a second PL without an argument, not by a slash form.
            span("<PL:notes.exe>", 1 + below(3), "<PL>");
        } else if (r < 64) {
            w_.raw("<TB>");
        } else if (r < 67) {
            w_.raw("<CR>");
        } else if (r < 71) {
            const char *idle = kIdle[below(sizeof kIdle / sizeof kIdle[0])];
            w_.raw(std::string("<") + idle + (below(2) ? ":" + num(below(1000)) : std::string()) + ">");
        } else if (r < 72) {
            w_.raw(below(2) ? "<ZZ:anything>" : "<QX>");
        } else if (r < 73) {
            w_.raw("<HD+>");
            hiddenWords(1 + below(5));
            w_.raw("<HD->");
        } else if (r < 74) {
            w_.raw("<NT>");
            hiddenWords(2 + below(8));
            w_.raw("<NT>");
        } else if (r < 75) {
            w_.raw("<CM>");
            hiddenWords(2 + below(8));
            w_.raw("</CM>");
        } else if (r < 76) {
            w_.raw("<OB:\"Logo\",Picture," + inches(20) + "," + inches(10) + ">");
        } else if (r < 77) {
            w_.raw("<LW:" + inches(60) + ">");
        } else if (r < 78) {
            w_.raw("<" + paraCode() + ">");
        } else if (r < 79) {
            w_.raw("<JD:\"" + dest() + "\">");
        }
        // The rest of the draws: words only.
    }

    Writer w_;
    unsigned minWords_, maxWords_;
    unsigned lines_ = 0, paragraphLines_ = 4;
    // Bytes of hidden text so far, including the spaces after words but no tags or line ends.
    uint64_t hidden_ = 0;
};

// The apostrophe must be escaped because toXml() puts arguments in single-quoted attributes;
// double quotes can then stay as they are.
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
        case Shape::Mix:
            return "mix";
        case Shape::MixDense:
            return "mix-dense";
    }
    return "?";
}

// Matches the exact spelling from shapeName(), case included. On no match *out is left untouched.
bool shapeByName(std::string_view name, Shape *out) {
    for (Shape s : kShapes)
        if (name == shapeName(s)) {
            *out = s;
            return true;
        }
    return false;
}

// The other shapes start from the Writer's default seed, so giving them another seed changes
// nothing.
bool seeded(Shape shape) { return shape == Shape::Mix || shape == Shape::MixDense; }

std::string document(Shape shape, size_t bytes, uint32_t seed, uint64_t *hiddenText) {
    // Cleared first because only the mixed shapes write a count; for the rest 0 is the answer.
    if (hiddenText) *hiddenText = 0;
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
        case Shape::Mix:
            // The mixed shapes differ only in the words between steps: three to ten here, one to
            // three for the dense one.
            return Mixer(bytes, seed, 3, 10).run(hiddenText);
        case Shape::MixDense:
            return Mixer(bytes, seed, 1, 3).run(hiddenText);
    }
    return {};
}

// Each tag becomes an empty element, and a closing tag gets its own name with "e." in front, so
// the XML is well formed even where fff tags do not pair. BD+ turns into element BD with attribute
// a='+', and /CS into e.CS.
std::string toXml(std::string_view fff) {
    std::string out;
    out.reserve(fff.size() + fff.size() / 4 + 64);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>";
    size_t at = 0;
    while (at < fff.size()) {
        size_t lt = fff.find('<', at);
        // With no further tag, the end of the document stands in for the next one, so trailing
        // text is escaped by the same call before the loop ends.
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
        // Tests the tag rather than arg, so a tag with nothing after its colon still gets an empty
        // attribute, unlike one with no colon.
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

std::string toMarkdown(std::string_view fff) {
    std::string out;
    out.reserve(fff.size() + fff.size() / 2 + 64);
    // Doubles as the flag for an open link: empty means none, so it must be cleared as soon as it
    // is written.
    std::string link;  // the "](#NAME)" that ends the open link
    size_t at = 0;
    while (at < fff.size()) {
        size_t lt = fff.find('<', at);
        if (lt == std::string_view::npos) lt = fff.size();
        for (char c : fff.substr(at, lt - at))
            if (c != '\r') out += c;  // CR LF is a soft break, LF alone
        if (lt == fff.size()) break;
        size_t gt = fff.find('>', lt);
        if (gt == std::string_view::npos) break;  // the generators never cut a tag
        std::string_view tag = fff.substr(lt + 1, gt - lt - 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.remove_prefix(1);
        const std::string_view name = tag.substr(0, 2);
        // Skips the two-letter code and the sign or colon after it.
        std::string_view arg = tag.size() > 3 ? tag.substr(3) : std::string_view{};
        // The destination of a jump link, a plain name for the anchor.
        auto anchor = [](std::string_view s) {
            std::string a;
            for (char c : s)
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) a += c;
            return a;
        };
        // On, off and unsigned forms all write the same marker, since Markdown opens and closes
        // emphasis with the same characters.
        if (name == "BD") {
            out += "**";
        } else if (name == "IT") {
            out += '*';
        } else if (name == "UN") {
            out += '_';
        } else if (name == "SO") {
            out += "~~";
        } else if (name == "PB" || name == "HR" || name == "RD") {
            out += "\n\n";
        } else if (name == "CR") {
            out += "\\\n";
        } else if (name == "TB") {
            out += "&#9;";
        } else if (name == "JD") {
            out += "<a id=\"" + anchor(arg) + "\"></a>";
        } else if ((name == "JL" || name == "QL" || name == "OL" || name == "PW" || name == "PL") &&
                   link.empty() && !closing) {
            // The target follows the first comma: JL:,"part 7" gives part7. Without a comma the
            // whole argument is used, so PL:notes.exe gives notesexe.
            const size_t comma = arg.find(',');
            link = "](#" + anchor(comma == std::string_view::npos ? arg : arg.substr(comma + 1)) + ")";
            out += '[';
        } else if (!link.empty() && (name == "JL" || name == "QL" || name == "OL" || name == "PW" ||
                                     name == "PL" || name == "EL")) {
            // Reached with a link open, by a closing tag, by EL or by the second PL. It has to be
            // tested before the general closing case, which would write the end of a span instead.
            out += link;
            link.clear();
        } else if (closing) {
            out += "</span>";
        } else {
            // Takes the tags not handled above, including those with no closing form such as
            // PT:12, so spans need not balance; Markdown lets inline HTML through as it is.
            out += "<span class=\"";
            out += name;
            out += "\">";
        }
        at = gt + 1;
    }
    out += '\n';
    return out;
}

// Multiplies by 31 and adds each byte, wrapping modulo 2^32, then reduces to 0 to 46. Reading
// bytes as unsigned keeps the result the same whether or not char is signed. Different names can
// share a bucket: "a" is 97 and "ab" is 97 * 31 + 98 = 3105, and both leave 3. An empty name gives
// 0.
uint32_t definitionBucket(std::string_view name) {
    uint32_t h = 0;
    for (unsigned char c : name) h = h * 31u + c;
    return h % 47u;
}

}  // namespace fffbench
