#include "corpus.h"

#include <cstdint>

namespace fffbench {

namespace {

const char *const kWords[] = {"the",   "reader", "turns", "a",      "flat",    "file",  "into",
                              "records", "for",  "host",  "program", "which",  "renders", "indexes",
                              "or",    "converts", "text", "runs",   "of",      "plain", "markup",
                              "with",  "tags",   "between", "angle", "brackets", "every", "line"};

struct Lcg {
    uint32_t s = 12345;
    uint32_t next() { return s = s * 1103515245u + 12345u; }
};

std::string prose(size_t bytes, bool lineEnds, bool tags) {
    std::string out;
    out.reserve(bytes + 128);
    Lcg rng;
    size_t line = 0, lines = 0;
    while (out.size() < bytes) {
        const char *w = kWords[(rng.next() >> 8) % (sizeof kWords / sizeof kWords[0])];
        out += w;
        out += ' ';
        line += 1;
        if (tags && (rng.next() >> 8) % 97 == 0) out += (rng.next() & 0x100) ? "<BD+>" : "<BD->";
        if (lineEnds && out.size() - line > 0 && line >= 11) {
            line = 0;
            out += "\r\n";
            if (tags && ++lines % 10 == 0) out += "<PB>\r\n";
        }
    }
    out.resize(bytes);
    return out;
}

}  // namespace

std::string textHeavyDocument(size_t bytes) { return prose(bytes, true, true); }
std::string plainTextDocument(size_t bytes) { return prose(bytes, false, false); }

}  // namespace fffbench
