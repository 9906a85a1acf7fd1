// The benchmark suite: the reader beside its baselines, shape by shape, in one run.
//
//   fff_bench suite [--sizes 1,16,256] [--shapes prose,dense] [--min-seconds S]
//   fff_bench growth CASE N
//   fff_bench cases
//   fff_bench read SHAPE MB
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
#include <string>
#include <vector>

#include "baselines.h"
#include "corpus.h"
#include "growth.h"
#include "reader_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using fffbench::Shape;

const char *buildName() { return sizeof(void *) == 8 ? "x86_64" : "i386"; }

void usage(FILE *to) {
    std::fprintf(to,
                 "usage: fff_bench suite [--sizes MB,MB,...] [--shapes NAME,...] [--min-seconds S]\n"
                 "       fff_bench growth CASE N\n"
                 "       fff_bench cases\n"
                 "       fff_bench read SHAPE MB\n"
                 "       fff_bench check\n"
                 "\n"
                 "suite   the reader, the tokenizer floor, the memcpy floor and expat on the\n"
                 "        XML twin, per shape and size (MB = 2^20 bytes; default sizes 1,16,256;\n"
                 "        shapes prose, dense, styles, links, long-lines, crlf); each figure is\n"
                 "        the median of repeated runs, interleaved\n"
                 "growth  one growth case at N: seconds and the reader's host memory\n"
                 "cases   the growth cases, one a line\n"
                 "read    the reader alone on one document, once (for a profiler)\n"
                 "check   the baselines do the work they claim, on 1 MB of every shape\n");
}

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

template <typename F>
double timed(F &&f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Row {
    double reader = 0, tokenizer = 0, memcpy = 0, expat = 0;  // median seconds
    uint64_t peakHost = 0, outBytes = 0;
    int reps = 0;
    bool ok = true;
};

// Small documents are run several times back to back per sample, so that a sample
// is long enough for the clock and every size is measured warm, as a large one is
// after its first megabytes.
Row measure(const std::string &doc, const std::string &xml, double minSeconds) {
    Row row;
    std::vector<double> reader, tokenizer, copy, expat;
    double spent = 0;
    constexpr int kMinReps = 3, kMaxReps = 41;
    constexpr size_t kSampleBytes = 16u << 20;
    const int inner = doc.size() >= kSampleBytes ? 1 : static_cast<int>(kSampleBytes / doc.size());
    auto each = [inner](auto &&f) {
        return timed([&] {
                   for (int i = 0; i < inner; ++i) f();
               }) /
               inner;
    };
    fffbench::ReaderRun run(doc);  // built once: its stream copies the document in
    while (row.reps < kMinReps || (spent < minSeconds && row.reps < kMaxReps)) {
        double readerSeconds = 0;
        for (int i = 0; i < inner; ++i) {
            fffbench::ReaderResult r = run.run();
            readerSeconds += r.seconds;
            row.ok = row.ok && r.complete;
            if (row.reps == 0 && i == 0) {
                row.peakHost = r.peakHostBytes;
                row.outBytes = r.outBytes;
            } else if (r.peakHostBytes != row.peakHost || r.outBytes != row.outBytes) {
                row.ok = false;  // the same document gives the same records and memory every time
            }
        }
        reader.push_back(readerSeconds / inner);
        tokenizer.push_back(each([&] { fffbench::tokenizerFloor(doc); }));
        copy.push_back(each([&] { fffbench::memcpyFloor(doc); }));
        expat.push_back(each([&] { row.ok = fffbench::expatParse(xml).ok && row.ok; }));
        spent += (reader.back() + tokenizer.back() + copy.back() + expat.back()) * inner;
        ++row.reps;
    }
    row.reader = median(reader);
    row.tokenizer = median(tokenizer);
    row.memcpy = median(copy);
    row.expat = median(expat);
    return row;
}

int suite(int argc, char **argv) {
    std::vector<std::string> sizes{"1", "16", "256"}, shapes;
    double minSeconds = 2.0;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--sizes" || a == "--shapes" || a == "--min-seconds") && i + 1 < argc) {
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
    if (shapes.empty()) chosen.assign(std::begin(fffbench::kShapes), std::end(fffbench::kShapes));
    for (const auto &s : shapes) {
        Shape shape;
        if (!fffbench::shapeByName(s, &shape)) {
            std::fprintf(stderr, "fff_bench suite: no shape %s\n", s.c_str());
            return 2;
        }
        chosen.push_back(shape);
    }
    std::printf(
        "build\tshape\tMB\tdoc_bytes\txml_bytes\treps\treader_s\ttokenizer_s\tmemcpy_s\texpat_s\t"
        "peak_host_bytes\tout_bytes\tok\n");
    bool allOk = true;
    for (Shape shape : chosen) {
        for (const auto &mb : sizes) {
            const long n = std::atol(mb.c_str());
            if (n <= 0 || n > 2048) {  // the size a host gives the reader is 32 bits
                std::fprintf(stderr, "fff_bench suite: sizes are 1 to 2048 MB, not %s\n", mb.c_str());
                return 2;
            }
            std::string doc = fffbench::document(shape, static_cast<size_t>(n) << 20);
            std::string xml = fffbench::toXml(doc);
            Row row = measure(doc, xml, minSeconds);
            allOk = allOk && row.ok;
            std::printf("%s\t%s\t%ld\t%zu\t%zu\t%d\t%.6f\t%.6f\t%.6f\t%.6f\t%llu\t%llu\t%s\n", buildName(),
                        fffbench::shapeName(shape), n, doc.size(), xml.size(), row.reps, row.reader,
                        row.tokenizer, row.memcpy, row.expat, static_cast<unsigned long long>(row.peakHost),
                        static_cast<unsigned long long>(row.outBytes), row.ok ? "ok" : "FAILED");
            std::fflush(stdout);
        }
    }
    return allOk ? 0 : 1;
}

size_t count(const std::string &s, const char *what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + std::strlen(what))) ++n;
    return n;
}

// The baselines must see the same content as the reader: the same text bytes out
// of the floor as out of the reader, every byte through the memcpy floor, and in the
// XML twin one element per tag and the same text (expat turns CR LF into LF).
int check() {
    int failures = 0;
    auto expect = [&](bool ok, const char *shape, const char *what, unsigned long long a,
                      unsigned long long b) {
        if (ok) return;
        ++failures;
        std::fprintf(stderr, "check %s: %s (%llu, %llu)\n", shape, what, a, b);
    };
    for (Shape shape : fffbench::kShapes) {
        const char *name = fffbench::shapeName(shape);
        std::string doc = fffbench::document(shape, 1u << 20);
        std::string xml = fffbench::toXml(doc);
        fffbench::ReaderSetup setup;
        setup.countText = true;
        fffbench::ReaderRun run(doc, setup);
        fffbench::ReaderResult r = run.run();
        fffbench::FloorResult tok = fffbench::tokenizerFloor(doc);
        fffbench::FloorResult copy = fffbench::memcpyFloor(doc);
        fffbench::ExpatResult ex = fffbench::expatParse(xml);
        const size_t tags = count(doc, "<"), crlf = count(doc, "\r\n");
        expect(doc.size() >= (1u << 20), name, "document size", doc.size(), 1u << 20);
        expect(r.complete, name, "reader reached 100 percent", r.complete, 1);
        expect(r.textBytes == tok.textBytes, name, "reader text = tokenizer floor text", r.textBytes,
               tok.textBytes);
        expect(tok.textBytes > 0 && tok.textBytes < doc.size(), name, "floor text within the document",
               tok.textBytes, doc.size());
        expect(tok.outBytes > tok.textBytes, name, "floor wrote heads", tok.outBytes, tok.textBytes);
        expect(copy.textBytes == doc.size() && copy.outBytes == doc.size(), name, "memcpy floor copied all",
               copy.outBytes, doc.size());
        expect(ex.ok, name, "expat parsed the twin", ex.ok, 1);
        expect(ex.elements == tags + 1, name, "one element per tag", ex.elements, tags + 1);
        expect(ex.textBytes == tok.textBytes + crlf, name, "twin text = floor text", ex.textBytes,
               tok.textBytes + crlf);
        expect(tags > 0 && (shape == Shape::LongLines) == (crlf == 0), name,
               "shape has tags, line ends as named", tags, crlf);
    }
    size_t n = 0;
    const fffbench::GrowthCase *cases = fffbench::growthCases(&n);
    for (size_t i = 0; i < n; ++i) {
        std::string line;
        const bool known = fffbench::runGrowthCase(cases[i].name, 20, &line);
        expect(known && line.find("\tcomplete") != std::string::npos, cases[i].name,
               "growth case ran to 100 percent", known, 1);
    }
    if (failures)
        std::fprintf(stderr, "check: %d mismatches\n", failures);
    else
        std::printf("check: the baselines and the reader saw the same content\n");
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string cmd = argv[1];
    if (cmd == "suite") return suite(argc - 2, argv + 2);
    if (cmd == "check" && argc == 2) return check();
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
        std::string doc = fffbench::document(shape, static_cast<size_t>(mb) << 20);
        fffbench::ReaderRun run(doc);
        fffbench::ReaderResult r = run.run();
        std::printf("%s\t%ld\t%.6f\t%.1f MB/s\t%s\n", fffbench::shapeName(shape), mb, r.seconds,
                    static_cast<double>(doc.size()) / 1048576.0 / r.seconds,
                    r.complete ? "complete" : "incomplete");
        return r.complete ? 0 : 1;
    }
    if (cmd == "growth" && argc == 4) {
        char *end = nullptr;
        unsigned long n = std::strtoul(argv[3], &end, 10);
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
        return 0;
    }
    std::fprintf(stderr, "fff_bench: unknown command or arguments\n");
    usage(stderr);
    return 2;
}
