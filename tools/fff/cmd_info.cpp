// fff info: the document summary, as fffGetSummaryInfo reports it.
#include <cstdio>
#include <optional>
#include <string>

#include "command.h"
#include "fffhost/printer.h"

namespace fff::cli {

namespace {

// An absent field prints as the bare word none; a present one goes through quoteText even when it
// is empty, so the two cases take different paths.
std::string value(const std::optional<std::string> &text) {
    return text ? fffhost::quoteText(*text) : std::string("none");
}

}  // namespace

// A missing context or a refused document leaves before anything reaches standard output, with the
// reason on stderr only.
int runInfo(Invocation &inv) {
    const fffhost::SummaryResult r = fffhost::summarize(inv.module->api(), inv.document, inv.options.run);
    const char *p = inv.program.c_str();
    const char *file = inv.inputPath.c_str();
    if (!r.allocated) {
        std::fprintf(stderr, "%s: %s: the reader could not create a context\n", p, file);
        return kExitFailed;
    }
    if (r.initRc != 0) {
        std::fprintf(stderr, "%s: %s: the reader refused the document (fffInitDoc returned %d)\n", p, file,
                     r.initRc);
        return kExitFailed;
    }
    std::string out;
    // An unwritten summary is not a failure in itself: the line goes to standard output and, with
    // no problems recorded, the status is still kExitOk.
    if (!r.written) {
        out += "no summary: the document is empty\n";
    } else {
        out += "title: " + value(r.tt) + "\n";
        out += "subject: " + value(r.su) + "\n";
        out += "author: " + value(r.au) + "\n";
        out += "abstract: " + value(r.as) + "\n";
        out += "remarks: " + value(r.rm) + "\n";
        out += "revision: " + value(r.re) + "\n";
        out += "size: " + std::to_string(r.docSize) + "\n";
        out += "character set: " + std::to_string(r.charSet) + "\n";
    }
    // Written before the problems are looked at, so a run that broke the contract still prints its
    // summary and then returns kExitFailed.
    writeOut(out);
    if (!r.problems.empty()) {
        std::fprintf(stderr, "%s: %s: the reader broke the host's contract:\n", p, file);
        for (const auto &line : r.problems) std::fprintf(stderr, "%s\n", line.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace fff::cli
