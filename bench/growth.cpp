/*
 * Turns a case name and a size N into a document, runs the reader over it once and formats the
 * figures as one line. runGrowthCase passes an empty document and a default ReaderSetup to build,
 * which fills both: the tagged text goes into the document, while the definition files it names
 * and the ids for the URL calls go into the setup. The run then takes both together, so a file
 * name has to be spelled the same in each.
 */
#include "growth.h"

#include <cstdio>
#include <vector>

#include "corpus.h"
#include "reader_run.h"

namespace fffbench {

namespace {

// The names are compared again, as literals, in build. A new case needs an entry in both places:
// one that stands here alone is listed, but runGrowthCase returns false for it.
const GrowthCase kCases[] = {
    {"defs-uses", "N character definitions, then N uses of them"},
    {"defs-missing", "N character definitions, then N uses of names not defined"},
    {"defs-one-bucket", "N definitions whose names share one hash bucket, then N uses"},
    {"dests", "N jump destinations"},
    {"link-dest-pairs", "N jump links, each followed by its destination"},
    {"geturl", "N destinations, then fffGetURL for ids 1..N (extra: the URL calls alone)"},
    {"geturl-unknown", "N destinations, then 1000 fffGetURL calls for an unknown id (extra: those calls)"},
    {"style-chain", "N styles each applying the next two, then 1000 applications of the first"},
    {"style-amplify", "a 40 KB style applied 300 times by another style, that one applied N times"},
    {"di-amplify", "N DI tags naming a 13 KB file of 1000 definitions that includes itself 3 times"},
    {"far-exponents", "N paragraphs of four measures like 1e-300 and 1e300 inches"},
    {"def-file-large",
     "a 30-byte document whose DI names an N MB file: a comment, then 1 MB of short definitions and the style "
     "it uses (host peak: the file held whole)"},
};

std::string name(const char *prefix, uint32_t k) { return prefix + std::to_string(k); }

void definitions(std::string &doc, const std::vector<std::string> &names) {
    for (const auto &n : names) doc += "<PD:\"" + n + "\",BD+>\r\n";
}
// Opens and closes the style around a single x, so the uses follow one another and never nest,
// however large N is.
void uses(std::string &doc, const std::vector<std::string> &names) {
    for (const auto &n : names) doc += "<CS:\"" + n + "\">x</CS>\r\n";
}

// Numbers run from 0 to n - 1, so "style " with n = 3 gives style 0, style 1 and style 2.
std::vector<std::string> names(const char *prefix, uint32_t n) {
    std::vector<std::string> out;
    out.reserve(n);
    for (uint32_t k = 0; k < n; ++k) out.push_back(name(prefix, k));
    return out;
}

// false for an unknown case.
bool build(std::string_view c, uint32_t n, std::string &doc, ReaderSetup &setup) {
    if (c == "defs-uses") {
        auto d = names("style ", n);
        definitions(doc, d);
        uses(doc, d);
    } else if (c == "defs-missing") {
        // The two prefixes share no name, so none of the N lookups can find a definition.
        definitions(doc, names("style ", n));
        uses(doc, names("missing ", n));
    } else if (c == "defs-one-bucket") {
        std::vector<std::string> d;
        // Counts the names kept, not those tried. With 47 buckets about one candidate in 47
        // passes, so N = 20 tries somewhere near 940 numbers.
        for (uint32_t k = 0; d.size() < n; ++k) {
            std::string s = name("style ", k);
            if (definitionBucket(s) == 0) d.push_back(std::move(s));
        }
        definitions(doc, d);
        uses(doc, d);
    } else if (c == "dests") {
        for (uint32_t k = 0; k < n; ++k) doc += "<JD:\"" + name("dest ", k) + "\">x\r\n";
    } else if (c == "link-dest-pairs") {
        for (uint32_t k = 0; k < n; ++k) {
            std::string d = name("dest ", k);
            doc += "<JL:,\"" + d + "\">x</JL><JD:\"" + d + "\">y\r\n";
        }
    } else if (c == "geturl" || c == "geturl-unknown") {
        for (uint32_t k = 0; k < n; ++k) doc += "<JD:\"" + name("dest ", k) + "\">x\r\n";
        // Ids 1 to N for the first case; for the other, 1000 times N + 1, so the number of calls
        // stays fixed while the table grows.
        if (c == "geturl")
            for (uint32_t k = 1; k <= n; ++k) setup.urlIds.push_back(static_cast<int32_t>(k));
        else
            setup.urlIds.assign(1000, static_cast<int32_t>(n) + 1);
    } else if (c == "style-chain") {
        // A name inside a definition string ends at its first letter, so the styles
        // that other styles apply are named by digits.
        for (uint32_t k = 0; k < n; ++k)
            doc += "<PD:\"" + std::to_string(k) + "\",PN:\"" + std::to_string(k + 1) + "\",PN:\"" +
                   std::to_string(k + 2) + "\",BD+>\r\n";
        // Style 0 applies 1 and 2, style 1 applies 2 and 3, and so on; expanding each reference
        // anew would grow like the Fibonacci numbers. The last two styles also name numbers from N
        // up, which have no definition.
        for (int k = 0; k < 1000; ++k) doc += "<CS:\"0\">x</CS>\r\n";
    } else if (c == "style-amplify") {
        // One long value, multiplied by every use of the style that applies it.
        std::string def = "<PD:\"1\"";
        while (def.size() < 40000) def += ",BD+,IT+";
        def += ">\r\n<PD:\"2\"";
        // Style 1 is about 40,000 bytes, so 300 applications stand for some 12 million bytes of
        // definition text behind one use of style 2.
        for (int k = 0; k < 300; ++k) def += ",PN:\"1\"";
        def += ">\r\n";
        setup.files["amplify.def"] = def;
        doc += "<DI:\"amplify.def\">\r\n";
        for (uint32_t k = 0; k < n; ++k) doc += "<CS:\"2\">x</CS>\r\n";
    } else if (c == "di-amplify") {
        // The file names itself, so following the includes without a limit would never end.
        std::string def = "<DI:\"self.def\"><DI:\"self.def\"><DI:\"self.def\">\r\n";
        for (int k = 0; k < 1000; ++k) def += "<PD:\"" + name("d", static_cast<uint32_t>(k)) + "\",BD+>";
        setup.files["self.def"] = def;
        for (uint32_t k = 0; k < n; ++k) doc += "<DI:\"self.def\">x\r\n";
    } else if (c == "def-file-large") {
        // Shared definition files are commonly far larger than the documents naming
        // them: the file is input and loads whole, whatever the document's size.
        std::string defs;
        for (uint32_t k = 0; defs.size() < (1u << 20); ++k) defs += "<PD:s" + std::to_string(k) + ",IT+>";
        // The style the document uses comes last, behind the filler and all the short definitions.
        defs += "<PD:Big,BD+>";
        const size_t total = static_cast<size_t>(n) << 20;
        std::string file = "<CM>";
        // The 9 is the length of <CM> and </CM> together, which makes the file exactly N MB. At N
        // = 1 the definitions alone pass 1 MB; the test then skips the filler and keeps the
        // unsigned subtraction from wrapping.
        if (total > defs.size() + 9) file.append(total - defs.size() - 9, 'c');
        file += "</CM>" + defs;
        setup.files["large.def"] = std::move(file);
        doc += "<DI:\"large.def\"><CS:Big>x</CS>";
    } else if (c == "far-exponents") {
        // A few bytes each, but a far decimal exponent is the costliest number to
        // convert exactly (in a style a letter ends the number, so only tags have them).
        for (uint32_t k = 0; k < n; ++k) doc += "<AP:1e-300><BP:1e300><LS:1e-300><LW:1e300>x\r\n";
    } else {
        return false;
    }
    return true;
}

}  // namespace

const GrowthCase *growthCases(size_t *count) {
    *count = sizeof kCases / sizeof kCases[0];
    return kCases;
}

// A false return leaves *line untouched. A run that stops early still returns true and says so in
// the last column.
bool runGrowthCase(std::string_view c, uint32_t n, std::string *line) {
    std::string doc;
    ReaderSetup setup;
    if (!build(c, n, doc, setup)) return false;
    ReaderRun run(doc, setup);
    ReaderResult r = run.run();
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.*s\t%u\t%.4f\t%llu\t%llu\t%llu\t%.4f\t%s", static_cast<int>(c.size()),
                  c.data(), n, r.seconds, static_cast<unsigned long long>(r.peakHostBytes),
                  static_cast<unsigned long long>(r.allocationCalls),
                  static_cast<unsigned long long>(r.fileOpens), r.urlSeconds,
                  r.complete ? "complete" : "incomplete");
    *line = buf;
    return true;
}

}  // namespace fffbench
