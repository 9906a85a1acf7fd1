// Runs generated documents through the linked module and prints one line per
// document: digests of the main stream's bytes (cursor handles only as set or
// not), of each header and footer stream,
// of the notify calls, the fffGetURL answers and the summary. The x86_64, i386 and
// Windows builds must print the same lines (scripts/crossbuild compares them), and
// every run must keep the host's contracts.
//
//   fff_generated FIRST COUNT [--out FILE]   digests of seeds FIRST .. FIRST+COUNT-1
//   fff_generated --show SEED                 the document, its files and its records
//   fff_generated --fuzz-seeds DIR COUNT      seeds 0 .. COUNT-1 as inputs of fuzz_calls
// Exit status: 0 every run clean, 1 a run broke a contract, 2 bad usage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/printer.h"
#include "generator.h"

namespace {

uint64_t digest(const std::string &bytes, uint64_t h = 0xCBF29CE484222325ull) {
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

// The stream's bytes with the one platform value in it, the cursor handle of a link
// start, reduced to whether it is set: the DLL loads a real cursor, the Linux
// builds a stand-in.
std::string comparable(const std::string &bytes) {
    std::vector<fffhost::Record> records = fffhost::decodeRecords(bytes);
    if (fffhost::decodeError(records)) return bytes;
    for (auto &r : records)
        if (auto *link = std::get_if<fffhost::RecLinkStart>(&r.body)) link->cursor = link->cursor != 0;
    return fffhost::encodeRecords(records);
}

std::string hex(uint64_t v) {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

fffhost::RunOptions optionsFor(uint64_t seed, const fffgen::Document &doc) {
    fffhost::RunOptions o;
    o.flags = seed % 3 == 0 ? FFF_FLAG_STYLE_REFS : 0;
    o.streamKind = 3;
    o.streamName = fffgen::kDocumentPath;
    o.files = doc.files;
    o.chunk = static_cast<uint32_t>(seed % 5 == 0 ? 7 : 0);
    o.urlIds = {0, 1, 2, 3, 4, 5, 6, 7, -1, 1000};
    o.hotspots = {1, -7};
    o.maxFills = 100000;
    return o;
}

std::string line(const ReaderInterface &api, uint64_t seed, bool &clean) {
    const fffgen::Document doc = fffgen::generate(seed);
    const fffhost::RunOptions o = optionsFor(seed, doc);
    const fffhost::RunResult r = fffhost::runDocument(api, doc.text, o);
    std::string out = "seed " + std::to_string(seed) + " main=" + hex(digest(comparable(r.bytes)));
    uint64_t parts = digest("");
    for (const auto &p : r.parts)
        parts = digest(comparable(p.bytes), digest(std::to_string(p.which) + ":", parts));
    std::string notes;
    for (const auto &n : r.notifications) notes += fffhost::NotifyRecorder::describe(n) + "\n";
    std::string urls;
    for (const auto &u : r.urls) urls += std::to_string(u.first) + "=" + (u.second ? *u.second : "-") + "\n";
    const fffhost::RunResult s = fffhost::summarize(api, doc.text, o);
    std::string summary;
    for (const auto *v : {&s.tt, &s.su, &s.au, &s.as, &s.rm, &s.re}) summary += (*v ? **v : "-") + "\n";
    summary += std::to_string(s.docSize) + " " + std::to_string(s.charSet);
    out += " parts=" + hex(parts) + " notify=" + hex(digest(notes)) + " urls=" + hex(digest(urls)) +
           " summary=" + hex(digest(summary)) + (r.finished ? " finished" : " unfinished");
    if (!r.clean() || !s.problems.empty() || s.leakedBlocks != 0) {
        clean = false;
        std::fprintf(stderr, "seed %llu: %s", static_cast<unsigned long long>(seed), r.report().c_str());
        for (const auto &p : s.problems)
            std::fprintf(stderr, "seed %llu: summary: %s\n", static_cast<unsigned long long>(seed),
                         p.c_str());
    }
    return out + "\n";
}

// An input of fuzz/fuzz_calls.cpp (its layout is described there): display or
// style-reference mode, a read to the end with a 4700-byte buffer and the header
// streams read, then the document and its definition files.
bool writeFuzzSeed(const std::string &dir, uint64_t seed) {
    const fffgen::Document doc = fffgen::generate(seed);
    const unsigned char script[] = {20 << 3 | 1, 2, 20 << 3 | 1, 3, 27 << 3 | 1};
    std::string input;
    input += static_cast<char>(seed % 3 == 0 ? 1 : 0);
    input += std::string(6, '\0');
    input += static_cast<char>(sizeof script);
    input.append(reinterpret_cast<const char *>(script), sizeof script);
    input += doc.text;
    for (const auto &f : doc.files) input += "\xFF\xFE" + f.second;
    const std::string path = dir + "/generated-" + std::to_string(seed);
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(input.data(), 1, input.size(), out) == input.size();
    return std::fclose(out) == 0 && ok;
}

bool number(const char *s, uint64_t &out) {
    char *end = nullptr;
    out = std::strtoull(s, &end, 10);
    return *s != '\0' && *end == '\0';
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::unique_ptr<fffhost::Module> module = fffhost::linkedModule(&error);
    if (!module) {
        std::fprintf(stderr, "fff_generated: %s\n", error.c_str());
        return 1;
    }
    uint64_t first = 0, count = 0;
    if (args.size() == 3 && args[0] == "--fuzz-seeds" && number(args[2].c_str(), count)) {
        for (uint64_t seed = 0; seed < count; ++seed)
            if (!writeFuzzSeed(args[1], seed)) {
                std::fprintf(stderr, "fff_generated: cannot write into %s\n", args[1].c_str());
                return 1;
            }
        return 0;
    }
    if (args.size() == 2 && args[0] == "--show" && number(args[1].c_str(), first)) {
        const fffgen::Document doc = fffgen::generate(first);
        std::printf("document: %s\n", fffhost::quoteText(doc.text).c_str());
        for (const auto &f : doc.files)
            std::printf("file %s: %s\n", f.first.c_str(), fffhost::quoteText(f.second).c_str());
        const fffhost::RunResult r = fffhost::runDocument(module->api(), doc.text, optionsFor(first, doc));
        std::printf("%s%s", fffhost::printRun(r).c_str(), r.report().c_str());
        return r.clean() ? 0 : 1;
    }
    if ((args.size() != 2 && args.size() != 4) || !number(args[0].c_str(), first) ||
        !number(args[1].c_str(), count) || (args.size() == 4 && args[2] != "--out")) {
        std::fprintf(
            stderr, "usage: fff_generated FIRST COUNT [--out FILE] | --show SEED | --fuzz-seeds DIR COUNT\n");
        return 2;
    }
    std::FILE *out = stdout;
    if (args.size() == 4 && !(out = std::fopen(args[3].c_str(), "wb"))) {
        std::fprintf(stderr, "fff_generated: cannot write %s\n", args[3].c_str());
        return 1;
    }
    bool clean = true;
    for (uint64_t seed = first; seed < first + count; ++seed)
        std::fputs(line(module->api(), seed, clean).c_str(), out);
    if (out != stdout) std::fclose(out);
    return clean ? 0 : 1;
}
