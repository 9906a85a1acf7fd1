/*
 * Turns a 64-bit seed into a tagged document and its definition files. generate builds a
 * Generator, whose run first fills the pools of style, destination and file names, then writes the
 * definition files, then appends pieces of text and tags until a drawn length is reached. The
 * helpers below piece return fragments that nest: a piece may hold a definition, a definition
 * holds formatting items, and those name styles from the pool. One Rng serves the whole document,
 * so adding, dropping or moving a draw changes what comes after it and with it the document a seed
 * stands for.
 */
#include "generator.h"

#include <string_view>
#include <vector>

namespace fffgen {
namespace {

// splitmix64: small, fast, and defined by integer operations alone.
class Rng {
public:
    // Seed 0 needs no special case, since next adds its constant before it mixes.
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        // The state is a counter that wraps modulo 2^64, which unsigned arithmetic defines; only
        // the copy in z is mixed, so the mixing doesn't feed back into the state.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A result from 0 to n - 1. For n = 0 it returns 0 without a draw, so the state doesn't move
    // and nothing is divided by zero.
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }
    // Costs one draw whatever the outcome; 0 is never true and 100 is always true.
    bool chance(uint32_t percent) { return below(100) < percent; }
    template <class T, size_t N>
    const T &pick(const T (&items)[N]) {
        // N is taken from the array's type, so a table can grow without a change here, though its
        // growth shifts which entry a given draw selects.
        return items[below(N)];
    }

private:
    uint64_t state_;
};

// The 80 tags of the vocabulary.
constexpr std::string_view kTags[] = {
    "AP", "AS", "AU", "BC", "BD", "BK", "BP", "BR", "CE", "CL", "CM", "CR", "CS", "DI", "DQ", "DT",
    "EL", "FC", "FD", "FE", "FI", "FO", "FT", "GA", "GD", "GF", "GI", "GM", "GP", "GQ", "GR", "GT",
    "HD", "HE", "HR", "IN", "IT", "IX", "JD", "JL", "JU", "LE", "LH", "LN", "LS", "LT", "LW", "MS",
    "NT", "OB", "OD", "OL", "PA", "PB", "PD", "PL", "PN", "PS", "PT", "PW", "QL", "RC", "RD", "RE",
    "RM", "RO", "SB", "SS", "SO", "SP", "ST", "SU", "TA", "TB", "TP", "TS", "TT", "UG", "UN", "UR",
};

// Besides plain values, these hold forms that strain a number parser: 1e400 exceeds a double,
// 4294967296 is 2^32, -2147483649 is one below the smallest signed 32-bit value, and "3abc" has a
// tail. "1,5" brings its own comma, so in a tag it counts as two arguments.
constexpr std::string_view kNumbers[] = {
    "0",    "1",   "2",     "0.5",    "1.25", "-1",  "12",          "10",          "72",
    ".5",   "1e3", "1e400", "-1e400", "nan",  "inf", "99999999999", "-2147483649", "4294967296",
    "0x10", " 3",  "+2",    "3abc",   "",     "1,5", "0.0001",
};
// The escapes in \xE9t\xE9 end at the t, which is no hex digit, so the word is three bytes, two of
// them above 127.
constexpr std::string_view kWords[] = {
    "the",    "reader", "flat", "file",      "window", "text", "tag", "style", "link", "header",
    "footer", "page",   "note", "\xE9t\xE9", "a",      "of",   "and", "to",    "in",   "is",
};
// Two faces carry their own quotes because formatting inserts a face as it stands, without quoted.
constexpr std::string_view kFaces[] = {"Arial", "\"Times New Roman\"", "Courier", "\"Symbol\"", "x", ""};
constexpr std::string_view kFamilies[] = {"SN", "SR", "FX", "DV", "SC", "XX", ""};
constexpr std::string_view kAlign[] = {"LF", "RG", "CT", "FL", "Center", "x", ""};
constexpr std::string_view kToggles[] = {"+", "-", "", "x"};
constexpr std::string_view kSimpleAttrs[] = {"BD", "IT", "UN", "SO", "SP", "SB", "HD"};

// run must fill the pools before other methods are used: style and dest index into them and have
// no answer for an empty pool.
class Generator {
public:
    explicit Generator(uint64_t seed) : rng_(seed) {}

    // The steps depend on each other: definition files name styles and files, and the text names
    // styles, destinations and files.
    Document run() {
        Document d;
        // At least one style, and below at least one destination, so that style and dest have
        // something to choose from; files may number zero.
        const uint32_t styles = 1 + rng_.below(8);
        for (uint32_t i = 0; i < styles; ++i) styleNames_.push_back(name(i));
        const uint32_t dests = 1 + rng_.below(5);
        for (uint32_t i = 0; i < dests; ++i) destNames_.push_back("D" + std::to_string(i));
        // Definition files: a few, some naming another (or themselves).
        const uint32_t files = rng_.below(4);
        // The whole list of names exists before the first file is written, so f0.def can include
        // f2.def, or itself.
        for (uint32_t i = 0; i < files; ++i) fileNames_.push_back("f" + std::to_string(i) + ".def");
        // The key has the folder of kDocumentPath in front, while the DI tags give the bare name:
        // f0.def in a tag is found as gen/f0.def.
        for (const std::string &f : fileNames_) d.files[std::string("gen/") + f] = definitionFile();

        std::string &out = d.text;
        // Three documents in ten draw a target from 200 to 14199 bytes, the others from 200 to
        // 3199. The length is checked between pieces, so the last piece may run past the target.
        const uint32_t target = 200 + rng_.below(rng_.chance(30) ? 14000 : 3000);
        while (out.size() < target) piece(out);
        // Now and then the document ends inside a tag.
        if (rng_.chance(10)) out += "<" + std::string(rng_.pick(kTags)) + ":cut";
        return d;
    }

private:
    // Names of digits are the ones a definition string can name (its arguments end
    // at the first letter), so most styles get one and nest.
    std::string name(uint32_t i) {
        // For i = 2 the outcomes are "S2", "Style 2", 130 times the letter c, or, in five cases of
        // eight, "3". The index is part of each form and stays below 8, so the names of one
        // document differ.
        switch (rng_.below(8)) {
            case 0:
                return "S" + std::to_string(i);
            case 1:
                return "Style " + std::to_string(i);
            case 2:
                return std::string(130, static_cast<char>('a' + i % 26));  // past the 127-byte name limit
            default:
                return std::to_string(i + 1);
        }
    }
    // Nothing is escaped, which suits the callers: style names, destination names and words
    // contain no quotes. A name such as "Style 2" also appears bare, with its space.
    std::string quoted(const std::string &s) { return rng_.chance(60) ? "\"" + s + "\"" : s; }
    std::string number() { return std::string(rng_.pick(kNumbers)); }
    // Two or three numbers; one fifth of the colours lack the third.
    std::string colour() {
        std::string c = number() + "," + number();
        if (rng_.chance(80)) c += "," + number();
        return c;
    }
    // The reference points into the pool, which no longer changes once run has filled it.
    const std::string &style() { return styleNames_[rng_.below(static_cast<uint32_t>(styleNames_.size()))]; }
    const std::string &dest() { return destNames_[rng_.below(static_cast<uint32_t>(destNames_.size()))]; }

    // One formatting tag, without the angle brackets (also a definition string's item).
    std::string formatting() {
        // The first and last cases are the same, giving the simple toggles two chances in
        // nineteen. The result has no brackets because piece wraps it in them and definition joins
        // it with commas.
        switch (rng_.below(19)) {
            case 0:
                return std::string(rng_.pick(kSimpleAttrs)) + std::string(rng_.pick(kToggles));
            case 1:
                return "FT:" + std::string(rng_.pick(kFaces)) +
                       (rng_.chance(70) ? "," + std::string(rng_.pick(kFamilies)) : "");
            case 2:
                return "PT:" + number();
            case 3:
                return "FC:" + colour();
            case 4:
                return "BC:" + colour();
            case 5:
                return "IN:" + number() + (rng_.chance(60) ? "," + number() + "," + number() : "");
            case 6:
                return "JU:" + std::string(rng_.pick(kAlign));
            case 7:
                return "LS:" + number();
            case 8:
                return "AP:" + number();
            case 9:
                return "BP:" + number();
            case 10: {
                std::string ts = "TS:";
                // Usually 0 to 4 stops, but one list in twenty may have up to 44; with none the
                // tag is a bare "TS:".
                const uint32_t n = rng_.below(rng_.chance(5) ? 45 : 5);
                for (uint32_t i = 0; i < n; ++i)
                    ts += (i ? "," : "") + number() + "," + std::string(rng_.pick(kAlign)) +
                          (rng_.chance(50) ? ",DT" : ",NO");
                return ts;
            }
            case 11:
                return "BR:" + number() + "," + number() + (rng_.chance(50) ? "," + colour() : "");
            case 12:
                return "LW:" + number() + (rng_.chance(30) ? "," + number() : "");
            case 13:
                return "CS:" + quoted(style());
            case 14:
                return "PS:" + quoted(style());
            case 15:
                return "RD:" + style();
            case 16:
                return "PN:" + style();
            case 17:
                return rng_.chance(50) ? "CR" : "TB";
            default:
                return std::string(rng_.pick(kSimpleAttrs)) + std::string(rng_.pick(kToggles));
        }
    }

    // A definition: a paragraph or character style, a field, a link style, or an object.
    std::string definition() {
        // PD and PA are listed twice, which gives each of them two chances in eight.
        static constexpr std::string_view kKinds[] = {"PD", "PA", "ST", "FD", "LE", "FE", "PD", "PA"};
        const std::string &n = style();
        std::string_view kind = rng_.pick(kKinds);
        std::string t = "<" + std::string(kind) + ":" + quoted(n);
        // One definition in ten may have up to 39 items, the others at most 5. An item can name a
        // style, even the one being defined, so chains and cycles of styles occur.
        const uint32_t items = rng_.below(rng_.chance(10) ? 40 : 6);
        for (uint32_t i = 0; i < items; ++i) t += "," + formatting();
        return t + ">";
    }

    std::string definitionFile() {
        std::string f;
        const uint32_t n = 1 + rng_.below(10);
        for (uint32_t i = 0; i < n; ++i) {
            switch (rng_.below(6)) {
                case 0:
                    f += "<CM>a comment " + words(3) + "</CM>";
                    break;
                case 1:
                    if (!fileNames_.empty())
                        f += "<DI:\"" + fileNames_[rng_.below(static_cast<uint32_t>(fileNames_.size()))] +
                             "\">";
                    break;
                case 2:
                    f += "<OD:" + quoted(style()) + ",Picture,\"pic" + std::to_string(i) + ".bmp\">";
                    break;
                default:
                    f += definition();
                    break;
            }
            // Half of the entries are followed by a line end; the others touch the next entry
            // directly.
            if (rng_.chance(50)) f += "\r\n";
        }
        return f;
    }

    // Words are joined by single spaces with none at the ends; n = 0 gives an empty string.
    std::string words(uint32_t n) {
        std::string w;
        for (uint32_t i = 0; i < n; ++i) w += (i ? " " : "") + std::string(rng_.pick(kWords));
        return w;
    }

    // Any tag of the vocabulary with an argument of one of the usual shapes.
    std::string anyTag() {
        std::string_view tag = rng_.pick(kTags);
        // A closing form keeps whatever argument is drawn next, so "</PT:12>" is possible.
        std::string t = rng_.chance(20) ? "</" : "<";
        t += tag;
        switch (rng_.below(8)) {
            case 0:
                break;
            case 1:
                t += ":";
                break;
            case 2:
                t += ":" + std::string(rng_.pick(kToggles));
                break;
            case 3:
                t += ":" + number();
                break;
            case 4:
                t += ":" + quoted(style());
                break;
            case 5:
                t += ":" + quoted(style()) + "," + quoted(dest());
                break;
            case 6:
                t += ":" + colour();
                break;
            default:
                // A semicolon stands here where the other shapes have a colon.
                t += ";" + words(2);
                break;
        }
        return t + ">";
    }

    void piece(std::string &out) {
        // Cases 0 to 3 are plain text, so about one piece in six is words; the other cases have
        // one chance in 24 each.
        switch (rng_.below(24)) {
            case 0:
            case 1:
            case 2:
            case 3:
                out += words(1 + rng_.below(12)) + " ";
                break;
            case 4:
                out += "<" + formatting() + ">";
                break;
            case 5:
                out += definition();
                break;
            case 6:
                // One style tag in five stays open and runs on into the pieces that follow.
                out += "<CS:" + quoted(style()) + ">" + words(2) + (rng_.chance(80) ? "</CS>" : "");
                break;
            case 7:
                out += "<PS:" + quoted(style()) + ">";
                break;
            case 8:
                out += rng_.chance(50) ? "<CR>" : "<PB>";
                break;
            case 9:
                out += "<TB>";
                break;
            case 10:
                out += "<JL:" + quoted(style()) + "," + quoted(dest()) + ">" + words(2) + "</JL>";
                break;
            case 11:
                out += "<JD:" + quoted(dest()) + ">";
                break;
            case 12: {
                static constexpr std::string_view kHotspots[] = {"PW", "QL", "OL", "PL"};
                std::string_view h = rng_.pick(kHotspots);
                // PW is ended by an LT tag, the other three by their own closing tag.
                out += "<" + std::string(h) + ":" + quoted(style()) + "," + words(1) + ">" + words(2) +
                       (h == "PW" ? "<LT>" : "</" + std::string(h) + ">");
                break;
            }
            case 13: {
                // Kept in a variable so that the closing tag matches the opening one; one in
                // twenty is left open, which puts the following pieces inside the header or
                // footer.
                const bool header = rng_.chance(50);
                out += header ? "<HE>" : "<FO>";
                out += words(rng_.below(4));
                if (rng_.chance(50)) out += "<GI>";
                if (rng_.chance(50)) out += "<GP>";
                if (rng_.chance(40)) out += "<" + formatting() + ">" + words(1);
                if (rng_.chance(95)) out += header ? "</HE>" : "</FO>";
                break;
            }
            case 14: {
                static constexpr std::string_view kInfo[] = {"TT", "AU", "SU", "AS", "RM", "RE"};
                out += "<" + std::string(rng_.pick(kInfo)) + ":" + quoted(words(1 + rng_.below(4))) + ">";
                break;
            }
            case 15:
                // OD and OB draw their names separately, so the object placed may be a different
                // one from the object just defined.
                out += "<OD:" + quoted(style()) + ",Picture," + (rng_.chance(70) ? "\"p.bmp\"" : "") + ">";
                out += "<OB:" + quoted(style()) + ",x," + number() + "," + number() + ">";
                break;
            case 16:
                // Without definition files the include names one that is absent from the
                // document's files, which exercises the failed lookup.
                if (!fileNames_.empty())
                    out +=
                        "<DI:\"" + fileNames_[rng_.below(static_cast<uint32_t>(fileNames_.size()))] + "\">";
                else
                    out += "<DI:\"missing.def\">";
                break;
            case 17:
                out += anyTag();
                break;
            case 18:
                // NT is closed by a second NT, whereas CM has a closing tag.
                out += rng_.chance(50) ? "<NT>" + words(2) + "<NT>" : "<CM>" + words(2) + "</CM>";
                break;
            case 19:
                out += rng_.chance(50) ? "\r\n" : "\n";
                break;
            case 20:
                out += "<<";
                break;
            case 21: {
                // Control bytes, high bytes and the odd stray ">".
                static constexpr std::string_view kOdd[] = {"\x01", "\t", "\x0b", "\x7f",
                                                            "\xff", ">",  "\x00"};
                std::string_view o = rng_.pick(kOdd);
                // The view of "\x00" has length 0, since its length is counted up to the first
                // zero byte; taking one byte anyway appends that zero.
                out.append(o.data(), o.size() ? o.size() : 1);
                break;
            }
            // The long form is 4 + 4200 + 1 = 4205 bytes, past the 4096-byte window, and comes up
            // in one of ten such pieces.
            case 22:
                // A tag longer than the window, or an unknown one.
                if (rng_.chance(10))
                    out += "<ZZ:" + std::string(4200, 'z') + ">";
                else
                    out += "<ZZ:" + words(3) + ">";
                break;
            default:
                out += "<GI><GP><HR><EL>";
                break;
        }
    }

    Rng rng_;
    // Filled by run before any text is made and left alone afterwards; only fileNames_ may be
    // empty, so its users check.
    std::vector<std::string> styleNames_, destNames_, fileNames_;
};

}  // namespace

// A new Generator per call keeps one seed's document independent of the seeds made before it.
Document generate(uint64_t seed) { return Generator(seed).run(); }

}  // namespace fffgen
