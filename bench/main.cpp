// The benchmark suite: the reader beside its baselines, shape by shape, in one run.
//
//   fff_bench suite [--sizes 1,16,256] [--shapes prose,dense] [--min-seconds S] [--seed N]
//                   [--no-converters]
//   fff_bench growth CASE N
//   fff_bench cases
//   fff_bench read SHAPE MB
//   fff_bench run WHAT SHAPE MB [--seed N]
//   fff_bench write SHAPE MB [--seed N] [--xml | --md]
//   fff_bench check
//
// suite prints one tab-separated row per shape and size; scripts/bench turns the
// rows of both builds into the table. Ratios are what to quote: on a shared machine
// the absolute figures move from run to run, the ratios of one run much less.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselines.h"
#include "converters.h"
#include "corpus.h"
#include "fffhost/stream.h"
#include "growth.h"
#include "measured.h"
#include "reader_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using fffbench::Shape;

// Goes by pointer size alone: 8 bytes gives x86_64, anything else i386.
const char *buildName() { return sizeof(void *) == 8 ? "x86_64" : "i386"; }

// The caller picks the stream: standard output when help was asked for, standard error after a
// mistake, so that a table being piped is not mixed with it.
void usage(FILE *to) {
    std::fprintf(to,
                 "usage: fff_bench suite [--sizes MB,MB,...] [--shapes NAME,...] [--min-seconds S]\n"
                 "                       [--seed N] [--no-converters]\n"
                 "       fff_bench growth CASE N\n"
                 "       fff_bench cases\n"
                 "       fff_bench read SHAPE MB\n"
                 "       fff_bench run WHAT SHAPE MB [--seed N]\n"
                 "       fff_bench write SHAPE MB [--seed N] [--xml | --md]\n"
                 "       fff_bench check\n"
                 "\n"
                 "suite   the reader, the tokenizer floor, the memcpy floor and expat on the\n"
                 "        XML twin; fff html, md4c on the Markdown twin, fff json and the bare\n"
                 "        fill loop (not with --no-converters); per shape and size (MB = 2^20\n"
                 "        bytes; default sizes 1,16,256; shapes prose, dense, styles, links,\n"
                 "        long-lines, crlf, mix, mix-dense; mix and mix-dense are drawn from the\n"
                 "        seed, default 1); each figure is the median of repeated runs, interleaved\n"
                 "growth  one growth case at N: seconds and the reader's host memory\n"
                 "cases   the growth cases, one a line\n"
                 "read    the reader alone on one document, once, with its MB/s\n"
                 "run     one workload once on one document, for a profiler: WHAT is reader,\n"
                 "        floor, memcpy, expat, html, md4c, json or fill-loop; the work is done\n"
                 "        inside fffbench::measured; prints the bytes of the workload's own input\n"
                 "write   a document, its XML twin or its Markdown twin, to standard output\n"
                 "check   the baselines do the work they claim, on 1 MB of every shape\n");
}

// Empty pieces are dropped: "1,,16," gives 1 and 16, and an empty string gives an empty list. The
// loop ends because the last piece sets at to one past the length.
std::vector<std::string> split(const std::string &s) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= s.size()) {
        size_t comma = s.find(',', at);
        if (comma == std::string::npos) comma = s.size();
        if (comma > at) out.push_back(s.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

// Uses the steady clock, which does not jump when the system time is set.
template <typename F>
double timed(F &&f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes its own copy because it sorts. The list must not be empty. An even count averages the
// middle two: 1, 2, 4, 8 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The seconds are for one pass over the document, whatever the number of passes in a sample. The
// converter figures stay 0, and are printed as 0, when the converters are left out.
struct Row {
    double reader = 0, tokenizer = 0, memcpy = 0, expat = 0;  // median seconds
    double html = 0, md4c = 0, json = 0, fill = 0;            // the converters and theirs, median seconds
    uint64_t peakHost = 0, outBytes = 0;
    int reps = 0;
    // Starts true and can only be turned false, so one bad pass marks the whole row.
    bool ok = true;
};

// Small documents are run several times back to back per sample, so that a sample
// is long enough for the clock and every size is measured warm, as a large one is
// after its first megabytes.
// The converters work on files, as fff does: docFile holds the document, mdFile
// its Markdown twin; both null for a run without them.
Row measure(const std::string &doc, const std::string &xml, const fffbench::TempFile *docFile,
            const fffbench::TempFile *mdFile, double minSeconds) {
    Row row;
    std::vector<double> reader, tokenizer, copy, expat, html, md4c, json, fill;
    // Seconds spent inside the workloads, added up over all repetitions; it is compared with
    // minSeconds to decide when to stop.
    double spent = 0;
    // Three repetitions are made even when one already takes longer than minSeconds; 41 is the cap
    // for fast documents.
    constexpr int kMinReps = 3, kMaxReps = 41;
    constexpr size_t kSampleBytes = 16u << 20;
    // A document of exactly 1 MB is run 16 times per sample; one a few bytes longer gives 15,
    // since the division rounds down. From 16 MB up it is one pass. The document must not be
    // empty, or this divides by zero.
    const int inner = doc.size() >= kSampleBytes ? 1 : static_cast<int>(kSampleBytes / doc.size());
    // Reads the clock once around all the passes and divides by their number, so the result is
    // seconds per pass and the cost of the clock is spread out.
    auto each = [inner](auto &&f) {
        return timed([&] {
                   for (int i = 0; i < inner; ++i) f();
               }) /
               inner;
    };
    fffbench::ReaderRun run(doc);  // built once: its stream copies the document in
    while (row.reps < kMinReps || (spent < minSeconds && row.reps < kMaxReps)) {
        double readerSeconds = 0;
        // The reader does not go through each: its result carries its own seconds, and the
        // comparisons below run after those have been taken.
        for (int i = 0; i < inner; ++i) {
            fffbench::ReaderResult r = run.run();
            readerSeconds += r.seconds;
            row.ok = row.ok && r.complete;
            // The very first pass supplies the reference figures; all later ones, in this
            // repetition and the next, are compared with them.
            if (row.reps == 0 && i == 0) {
                row.peakHost = r.peakHostBytes;
                row.outBytes = r.outBytes;
            } else if (r.peakHostBytes != row.peakHost || r.outBytes != row.outBytes) {
                row.ok = false;  // the same document gives the same records and memory every time
            }
        }
        reader.push_back(readerSeconds / inner);
        // The workloads take turns within a repetition instead of running in blocks, so a slow
        // spell of the machine falls on all of them and the ratios suffer less. The floors'
        // results are not looked at here; check compares them.
        tokenizer.push_back(each([&] { fffbench::tokenizerFloor(doc); }));
        copy.push_back(each([&] { fffbench::memcpyFloor(doc); }));
        // The call stands left of && on purpose: with row.ok first, an earlier failure would skip
        // the parse and the sample would time nothing. The converter lines below keep the same
        // order.
        expat.push_back(each([&] { row.ok = fffbench::expatParse(xml).ok && row.ok; }));
        // The samples are per pass, so they are multiplied by inner again to give the time really
        // spent.
        spent += (reader.back() + tokenizer.back() + copy.back() + expat.back()) * inner;
        // Both files are needed: the document for fff's converters and the fill loop, the Markdown
        // twin for md4c.
        if (docFile && mdFile) {
            const std::string &path = docFile->path();
            html.push_back(
                each([&] { row.ok = fffbench::fffConvert(fffbench::Converter::Html, path) == 0 && row.ok; }));
            md4c.push_back(each([&] { row.ok = fffbench::md4cHtml(mdFile->path()).ok && row.ok; }));
            json.push_back(
                each([&] { row.ok = fffbench::fffConvert(fffbench::Converter::Json, path) == 0 && row.ok; }));
            fill.push_back(each([&] { row.ok = fffbench::fillLoop(path).complete && row.ok; }));
            spent += (html.back() + md4c.back() + json.back() + fill.back()) * inner;
        }
        ++row.reps;
    }
    row.reader = median(reader);
    row.tokenizer = median(tokenizer);
    row.memcpy = median(copy);
    row.expat = median(expat);
    // Without converters these lists are empty, which median cannot take. The four are filled
    // together, so testing one is enough.
    if (!html.empty()) {
        row.html = median(html);
        row.md4c = median(md4c);
        row.json = median(json);
        row.fill = median(fill);
    }
    return row;
}

// A seed from the command line: a whole number below 2^32.
bool parseSeed(const char *text, uint32_t *seed) {
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // An empty string has to be refused separately, since strtoull turns it into 0 with nothing
    // left over. *end catches trailing characters as in "12x", and a number too large for strtoull
    // comes back as its maximum, which the range test refuses. *seed is written only on success.
    if (!*text || *end || v > 0xFFFFFFFFull) return false;
    *seed = static_cast<uint32_t>(v);
    return true;
}

// Gets the arguments after the word suite. Returns 0 when all rows are ok, 1 when a row failed or
// the temporary files could not be written, 2 for bad arguments.
int suite(int argc, char **argv) {
    std::vector<std::string> sizes{"1", "16", "256"}, shapes;
    // Applies to one row, that is, one shape at one size, not to the whole suite.
    double minSeconds = 2.0;
    uint32_t seed = 1;
    bool converters = true;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-converters") {
            converters = false;
        } else if (a == "--seed" && i + 1 < argc) {
            if (!parseSeed(argv[++i], &seed)) {
                std::fprintf(stderr, "fff_bench suite: the seed is a number from 0 to 4294967295\n");
                return 2;
            }
        } else if ((a == "--sizes" || a == "--shapes" || a == "--min-seconds") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--sizes")
                sizes = split(v);
            else if (a == "--shapes")
                shapes = split(v);
            else
                minSeconds = std::atof(v.c_str());
        } else {
            std::fprintf(stderr, "fff_bench suite: unknown argument %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    std::vector<Shape> chosen;
    // No --shapes, or an empty list, means all of them in the order of kShapes; named shapes keep
    // the order of the command line.
    if (shapes.empty()) chosen.assign(std::begin(fffbench::kShapes), std::end(fffbench::kShapes));
    for (const auto &s : shapes) {
        Shape shape;
        // Names are resolved before the header is printed, so a misspelled shape gives no table at
        // all.
        if (!fffbench::shapeByName(s, &shape)) {
            std::fprintf(stderr, "fff_bench suite: no shape %s\n", s.c_str());
            return 2;
        }
        chosen.push_back(shape);
    }
    // Goes to standard error, which leaves standard output with nothing but the table.
    std::fprintf(stderr, "fff_bench suite: seed %lu\n", static_cast<unsigned long>(seed));
    // The columns must stay in step with the row printed at the end of the loop below, in number
    // and order.
    std::printf(
        "build\tshape\tMB\tseed\tdoc_bytes\txml_bytes\tmd_bytes\treps\treader_s\ttokenizer_s\tmemcpy_s\t"
        "expat_s\thtml_s\tmd4c_s\tjson_s\tfill_s\tpeak_host_bytes\tout_bytes\tok\n");
    bool allOk = true;
    for (Shape shape : chosen) {
        for (const auto &mb : sizes) {
            // Text that is not a number becomes 0 here and is refused by the range test.
            const long n = std::atol(mb.c_str());
            if (n <= 0 || n > 2048) {  // the size a host gives the reader is 32 bits
                std::fprintf(stderr, "fff_bench suite: sizes are 1 to 2048 MB, not %s\n", mb.c_str());
                return 2;
            }
            std::string doc = fffbench::document(shape, static_cast<size_t>(n) << 20, seed);
            std::string xml = fffbench::toXml(doc);
            std::string md = fffbench::toMarkdown(doc);
            // Declared outside the if so that the files outlive measure, which works from their
            // paths. With --no-converters both stay null, which is how measure knows to skip the
            // converters.
            std::unique_ptr<fffbench::TempFile> docFile, mdFile;
            if (converters) {
                docFile = std::make_unique<fffbench::TempFile>(doc, ".fff");
                mdFile = std::make_unique<fffbench::TempFile>(md, ".md");
                // An empty path is how a TempFile shows that it could not be written.
                if (docFile->path().empty() || mdFile->path().empty()) {
                    std::fprintf(stderr,
                                 "fff_bench suite: cannot write the documents to the temporary directory\n");
                    return 1;
                }
            }
            Row row = measure(doc, xml, docFile.get(), mdFile.get(), minSeconds);
            // A failed row does not stop the suite: it is printed as FAILED, the rest still run,
            // and the exit status tells at the end.
            allOk = allOk && row.ok;
            std::printf(
                "%s\t%s\t%ld\t%lu\t%zu\t%zu\t%zu\t%d\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%.6f\t%llu\t%llu\t"
                "%s\n",
                buildName(), fffbench::shapeName(shape), n, static_cast<unsigned long>(seed), doc.size(),
                xml.size(), md.size(), row.reps, row.reader, row.tokenizer, row.memcpy, row.expat, row.html,
                row.md4c, row.json, row.fill, static_cast<unsigned long long>(row.peakHost),
                static_cast<unsigned long long>(row.outBytes), row.ok ? "ok" : "FAILED");
            // A row can take minutes at the large sizes; flushing shows it at once even when the
            // output is a pipe or a file, which would otherwise be buffered.
            std::fflush(stdout);
        }
    }
    return allOk ? 0 : 1;
}

// Matches do not overlap, since the search resumes after the whole match: "\r\n\r\n" holds two
// "\r\n". The pattern must not be empty, or the search would never move on.
size_t count(const std::string &s, const char *what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + std::strlen(what))) ++n;
    return n;
}

// The baselines must see the same content as the reader: the same text bytes out
// of the floor as out of the reader (less what the reader is told to drop), every
// byte through the memcpy floor, in the XML twin one element per tag and the same
// text (expat turns CR LF into LF); fff's converters and md4c must finish, and the
// bare fill loop must write the reader's records.
int check() {
    // Mismatches are counted and reported without stopping, so one run shows all of them; any at
    // all makes the exit status 1.
    int failures = 0;
    // The condition alone decides; a and b are just the two figures printed to help explain a
    // mismatch.
    auto expect = [&](bool ok, const char *shape, const char *what, unsigned long long a,
                      unsigned long long b) {
        if (ok) return;
        ++failures;
        std::fprintf(stderr, "check %s: %s (%llu, %llu)\n", shape, what, a, b);
    };
    // The Markdown twin, construct by construct.
    static const struct {
        // The right side is the exact output, final line end included. Names lose their spaces, so
        // "part 7" becomes #part7 in the link and part7 in the anchor, and the two still meet.
        const char *fff, *md;
    } kTwins[] = {
        {"a<BD+>b<BD->c<IT+>d<IT->", "a**b**c*d*\n"},
        {"<UN+>u<UN-> <SO+>s<SO->", "_u_ ~~s~~\n"},
        {"one\r\ntwo<PB>three<HR>four<RD:\"Aside\">five", "one\ntwo\n\nthree\n\nfour\n\nfive\n"},
        {"x<CR>y<TB>z", "x\\\ny&#9;z\n"},
        {"<JL:\"Strong\",\"part 7\">go</JL> <JD:\"part 7\">", "[go](#part7) <a id=\"part7\"></a>\n"},
        {"<JL:,\"a b\">go<EL>", "[go](#ab)\n"},
        {"<CS:\"Emph\">e</CS><PT:12>p", "<span class=\"CS\">e</span><span class=\"PT\">p\n"},
    };
    for (const auto &t : kTwins) {
        // The source text stands in for the shape name in the message, so a mismatch shows which
        // construct it was.
        const std::string md = fffbench::toMarkdown(t.fff);
        expect(md == t.md, t.fff, "Markdown twin", md.size(), std::strlen(t.md));
    }
    for (Shape shape : fffbench::kShapes) {
        const char *name = fffbench::shapeName(shape);
        uint64_t hidden = 0;
        // Seed 7 is used again further down, where a shorter document is compared with the start
        // of this one.
        std::string doc = fffbench::document(shape, 1u << 20, 7, &hidden);
        std::string xml = fffbench::toXml(doc);
        fffbench::ReaderSetup setup;
        // Asks the reader for the count of text bytes that the comparisons below rest on; measure
        // runs without it.
        setup.countText = true;
        fffbench::ReaderRun run(doc, setup);
        fffbench::ReaderResult r = run.run();
        fffbench::FloorResult tok = fffbench::tokenizerFloor(doc);
        fffbench::FloorResult copy = fffbench::memcpyFloor(doc);
        fffbench::ExpatResult ex = fffbench::expatParse(xml);
        // Counting "<" counts tags as long as the generated text has no such character of its own;
        // opening and closing tags both count.
        const size_t tags = count(doc, "<"), crlf = count(doc, "\r\n");
        expect(doc.size() >= (1u << 20), name, "document size", doc.size(), 1u << 20);
        expect(r.complete, name, "reader reached 100 percent", r.complete, 1);
        // The floor counts text the reader drops as well, so the dropped bytes are added back
        // before the two are compared.
        expect(r.textBytes + hidden == tok.textBytes, name,
               "reader text and dropped text = tokenizer floor text", r.textBytes + hidden, tok.textBytes);
        // Works both ways: a seeded shape must hide something and any other shape must hide
        // nothing.
        expect(fffbench::seeded(shape) == (hidden > 0), name, "only the mixed shapes hide text", hidden, 0);
        expect(tok.textBytes > 0 && tok.textBytes < doc.size(), name, "floor text within the document",
               tok.textBytes, doc.size());
        expect(tok.outBytes > tok.textBytes, name, "floor wrote heads", tok.outBytes, tok.textBytes);
        expect(copy.textBytes == doc.size() && copy.outBytes == doc.size(), name, "memcpy floor copied all",
               copy.outBytes, doc.size());
        expect(ex.ok, name, "expat parsed the twin", ex.ok, 1);
        // The one extra is the root element around the twin. A closing tag is an empty element of
        // its own there, so it counts like any other.
        expect(ex.elements == tags + 1, name, "one element per tag", ex.elements, tags + 1);
        // A line end leaves one LF in the twin's text but adds nothing to the floor's: "ab", CR
        // LF, "cd" is 4 bytes for the floor and 5 for expat.
        expect(ex.textBytes == tok.textBytes + crlf, name, "twin text = floor text", ex.textBytes,
               tok.textBytes + crlf);
        expect(tags > 0 && (shape == Shape::LongLines) == (crlf == 0), name,
               "shape has tags, line ends as named", tags, crlf);
        if (fffbench::seeded(shape)) {
            // With the same seed the 64 KB document must be the beginning of the 1 MB one, which
            // holds only if the requested size decides where generation stops and nothing else.
            // Seed 8 must give a different beginning.
            const std::string same = fffbench::document(shape, 1u << 16, 7),
                              other = fffbench::document(shape, 1u << 16, 8);
            expect(same == doc.substr(0, same.size()) && other != doc.substr(0, other.size()), name,
                   "the seed and only the seed changes the document", same.size(), other.size());
        }
        // The converters on files, as fff reads them.
        fffbench::TempFile docFile(doc, ".fff"), mdFile(fffbench::toMarkdown(doc), ".md"),
            htmlOut("", ".html"), jsonOut("", ".jsonl");
        expect(!docFile.path().empty() && !mdFile.path().empty(), name, "documents written", 0, 0);
        // Object paths start with the document's folder: the reader is named as the file.
        fffbench::ReaderSetup asFile;
        asFile.streamName = docFile.path();
        fffbench::ReaderRun onFile(doc, asFile);
        const uint64_t fileOut = onFile.run().outBytes;
        const fffbench::FillResult fill = fffbench::fillLoop(docFile.path());
        // Compares the number of bytes written, not their content.
        expect(fill.complete && fill.outBytes == fileOut, name, "the fill loop wrote the reader's records",
               fill.outBytes, fileOut);
        std::string page, lines, error;
        const int htmlStatus =
            fffbench::fffConvert(fffbench::Converter::Html, docFile.path(), htmlOut.path());
        const int jsonStatus =
            fffbench::fffConvert(fffbench::Converter::Json, docFile.path(), jsonOut.path());
        fffhost::readFile(htmlOut.path(), &page, &error);
        fffhost::readFile(jsonOut.path(), &lines, &error);
        // Every shown text byte is on the page, so it is at least that long.
        expect(htmlStatus == 0 && page.size() > r.textBytes && page.find("</html>") != std::string::npos,
               name, "fff html wrote the page", static_cast<unsigned long long>(htmlStatus), page.size());
        // A loose lower bound, because a tag need not give a line of its own: 1000 tags ask for
        // more than 250 lines.
        expect(jsonStatus == 0 && lines.size() > r.textBytes && count(lines, "\n") > tags / 4, name,
               "fff json wrote its lines", static_cast<unsigned long long>(jsonStatus), lines.size());
        const fffbench::Md4cResult md = fffbench::md4cHtml(mdFile.path());
        expect(md.ok && md.outBytes > tok.textBytes, name, "md4c rendered the twin", md.ok, md.outBytes);
    }
    size_t n = 0;
    const fffbench::GrowthCase *cases = fffbench::growthCases(&n);
    for (size_t i = 0; i < n; ++i) {
        std::string line;
        // N = 20 keeps most cases tiny, though for def-file-large it means a definition file of 20
        // MB.
        const bool known = fffbench::runGrowthCase(cases[i].name, 20, &line);
        // The tab in front matters: without it "incomplete" would match too.
        expect(known && line.find("\tcomplete") != std::string::npos, cases[i].name,
               "growth case ran to 100 percent", known, 1);
    }
    if (failures)
        std::fprintf(stderr, "check: %d mismatches\n", failures);
    else
        std::printf("check: the baselines and the reader saw the same content\n");
    return failures ? 1 : 0;
}

// A document, or one of its twins, to standard output.
int writeOne(int argc, char **argv) {
    // Stays unset when the name is unknown; ok is then false and the function returns before shape
    // is used. The caller guarantees that argv[0] and argv[1] exist.
    Shape shape;
    const long mb = std::atol(argv[1]);
    uint32_t seed = 1;
    // Set to "xml" or "md" by skipping the two dashes of the option; if both are given, the last
    // one wins.
    std::string form = "fff";
    bool ok = fffbench::shapeByName(argv[0], &shape) && mb > 0 && mb <= 2048;
    for (int i = 2; ok && i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            ok = parseSeed(argv[++i], &seed);
        else if (!std::strcmp(argv[i], "--xml") || !std::strcmp(argv[i], "--md"))
            form = argv[i] + 2;
        else
            ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "fff_bench write: SHAPE MB [--seed N] [--xml | --md]\n");
        return 2;
    }
    // MB is the size of the fff document; a twin made from it comes out at whatever size its own
    // markup gives.
    std::string doc = fffbench::document(shape, static_cast<size_t>(mb) << 20, seed);
    if (form == "xml") doc = fffbench::toXml(doc);
    if (form == "md") doc = fffbench::toMarkdown(doc);
    // The flush is part of the test because buffered output may fail only when it reaches the disk
    // or pipe, after fwrite has reported success.
    return std::fwrite(doc.data(), 1, doc.size(), stdout) == doc.size() && std::fflush(stdout) == 0 ? 0 : 1;
}

// One workload once, inside fffbench::measured, for callgrind; prints the bytes of
// its own input (the document, its XML twin or its Markdown twin).
int runOne(int argc, char **argv) {
    // Three arguments, or five with the seed: "reader prose 16 --seed 7".
    if (argc != 3 && !(argc == 5 && !std::strcmp(argv[3], "--seed"))) {
        std::fprintf(stderr, "fff_bench run: WHAT SHAPE MB [--seed N]\n");
        return 2;
    }
    const std::string what = argv[0];
    Shape shape;
    const long mb = std::atol(argv[2]);
    uint32_t seed = 1;
    // The seed is parsed only when there are five arguments; with three, argv[4] is not there to
    // read.
    if (!fffbench::shapeByName(argv[1], &shape) || mb <= 0 || mb > 2048 ||
        (argc == 5 && !parseSeed(argv[4], &seed))) {
        std::fprintf(stderr,
                     "fff_bench run: a shape, a size from 1 to 2048 MB and a seed from 0 to 4294967295\n");
        return 2;
    }
    const std::string doc = fffbench::document(shape, static_cast<size_t>(mb) << 20, seed);
    bool ok = true;
    // Replaced below by the twin's size for expat and md4c, so a cost per byte is worked out on
    // the bytes that workload really read.
    size_t input = doc.size();
    if (what == "reader") {
        // Built ahead of measured, so copying the document into the stream stays out of the
        // profile. The other branches prepare their twins and files outside it for the same
        // reason.
        fffbench::ReaderRun run(doc);
        fffbench::measured([&] { ok = run.run().complete; });
    } else if (what == "floor") {
        // The workload's result feeds ok, which decides the last column and the exit status.
        fffbench::measured([&] { ok = fffbench::tokenizerFloor(doc).textBytes > 0; });
    } else if (what == "memcpy") {
        fffbench::measured([&] { ok = fffbench::memcpyFloor(doc).outBytes == doc.size(); });
    } else if (what == "expat") {
        const std::string xml = fffbench::toXml(doc);
        input = xml.size();
        fffbench::measured([&] { ok = fffbench::expatParse(xml).ok; });
    } else if (what == "md4c") {
        const fffbench::TempFile md(fffbench::toMarkdown(doc), ".md");
        // Taken from the file itself, as the twin's string is gone once the file has been made
        // from it.
        input = std::filesystem::file_size(md.path());
        fffbench::measured([&] { ok = fffbench::md4cHtml(md.path()).ok; });
    } else if (what == "html" || what == "json" || what == "fill-loop") {
        // These three all read the document from a file, and the converters are called without an
        // output path, as in measure.
        const fffbench::TempFile file(doc, ".fff");
        if (what == "fill-loop")
            fffbench::measured([&] { ok = fffbench::fillLoop(file.path()).complete; });
        else
            fffbench::measured([&] {
                ok = fffbench::fffConvert(
                         what == "html" ? fffbench::Converter::Html : fffbench::Converter::Json,
                         file.path()) == 0;
            });
    } else {
        std::fprintf(
            stderr,
            "fff_bench run: no workload %s (reader, floor, memcpy, expat, md4c, html, json, fill-loop)\n",
            what.c_str());
        return 2;
    }
    std::printf("%s\t%s\t%ld\t%zu\t%s\n", what.c_str(), fffbench::shapeName(shape), mb, input,
                ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    // Asking for help is a success on standard output; giving no command is an error on standard
    // error with status 2.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    // Every workload runs under the heap settings fff runs under, from the first
    // sample on (not only once the first converter has set them).
    fffbench::useFffHeapSettings();
    const std::string cmd = argv[1];
    // The commands get their arguments with the program and command names stripped, so argv[0] is
    // the first real argument there.
    if (cmd == "suite") return suite(argc - 2, argv + 2);
    // A surplus argument makes the test fail and ends at the unknown command message below; the
    // other argc tests work the same way.
    if (cmd == "check" && argc == 2) return check();
    if (cmd == "run") return runOne(argc - 2, argv + 2);
    // From SHAPE MB alone, argc 4, up to SHAPE MB --seed N --xml, argc 7. writeOne reads its first
    // two arguments unchecked and relies on this.
    if (cmd == "write" && (argc == 4 || argc == 5 || argc == 6 || argc == 7))
        return writeOne(argc - 2, argv + 2);
    if (cmd == "cases" && argc == 2) {
        size_t n = 0;
        const fffbench::GrowthCase *cases = fffbench::growthCases(&n);
        for (size_t i = 0; i < n; ++i) std::printf("%s\t%s\n", cases[i].name, cases[i].what);
        return 0;
    }
    if (cmd == "read" && argc == 4) {
        Shape shape;
        const long mb = std::atol(argv[3]);
        if (!fffbench::shapeByName(argv[2], &shape) || mb <= 0) {
            std::fprintf(stderr, "fff_bench read: a shape and a size in MB\n");
            return 2;
        }
        // No seed is taken here, so the mixed shapes use the default of 1.
        std::string doc = fffbench::document(shape, static_cast<size_t>(mb) << 20);
        fffbench::ReaderRun run(doc);
        fffbench::ReaderResult r = run.run();
        // The rate uses the document's real size, which can pass the requested one by part of a
        // word or tag, in units of 2^20 bytes: 16 MB in 0.1 s prints as 160 MB/s.
        std::printf("%s\t%ld\t%.6f\t%.1f MB/s\t%s\n", fffbench::shapeName(shape), mb, r.seconds,
                    static_cast<double>(doc.size()) / 1048576.0 / r.seconds,
                    r.complete ? "complete" : "incomplete");
        return r.complete ? 0 : 1;
    }
    if (cmd == "growth" && argc == 4) {
        char *end = nullptr;
        unsigned long n = std::strtoul(argv[3], &end, 10);
        // Refuses an empty argument, trailing characters, zero and anything above ten million, so
        // the cast to 32 bits below loses nothing.
        if (!*argv[3] || *end || n == 0 || n > 10000000) {
            std::fprintf(stderr, "fff_bench growth: N must be a number from 1 to 10000000\n");
            return 2;
        }
        std::string line;
        if (!fffbench::runGrowthCase(argv[2], static_cast<uint32_t>(n), &line)) {
            std::fprintf(stderr, "fff_bench growth: no case %s (fff_bench cases lists them)\n", argv[2]);
            return 2;
        }
        std::printf("%s\n", line.c_str());
        // The status is 0 even when the reader stopped early; the last column of the line tells
        // the two apart.
        return 0;
    }
    std::fprintf(stderr, "fff_bench: unknown command or arguments\n");
    usage(stderr);
    return 2;
}
