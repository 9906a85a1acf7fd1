// The plain text of a run with its header and footer texts: each stream read for
// an announcement is printed where the announcement stood in the main text, as a
// block of its own between marker lines, the page number shown as {page}.
#include <string>
#include <vector>

#include "command.h"
#include "fffhost/printer.h"

namespace fff::cli {

namespace {

std::string partText(const fffhost::PartResult &part) {
    std::vector<fffhost::Record> records;
    records.reserve(part.records.size());
    for (const auto &r : part.records) {
        if (r.is<fffhost::RecPageNumber>()) {
            fffhost::Record page = r;
            page.body = fffhost::RecText{"{page}"};
            records.push_back(std::move(page));
        } else {
            records.push_back(r);
        }
    }
    return fffhost::renderText(records);
}

void endLine(std::string &out) {
    if (!out.empty() && out.back() != '\n') out += '\n';
}

}  // namespace

std::string renderDocumentText(const fffhost::RunResult &run) {
    std::string out;
    std::vector<fffhost::Record> pending;
    size_t nextPart = 0;
    for (size_t i = 0; i < run.records.size(); ++i) {
        pending.push_back(run.records[i]);
        while (nextPart < run.parts.size() && run.parts[nextPart].announceIndex == i) {
            const fffhost::PartResult &part = run.parts[nextPart++];
            const std::string name = part.which == 0 ? "header" : "footer";
            out += fffhost::renderText(pending);
            pending.clear();
            endLine(out);
            if (part.openRc != 0) {
                out += "--- " + name + ": could not be opened ---\n";
                continue;
            }
            out += "--- " + name + " ---\n";
            out += partText(part);
            endLine(out);
            if (!part.finished) out += "--- " + name + ": unfinished ---\n";
            out += "--- end of " + name + " ---\n";
        }
    }
    out += fffhost::renderText(pending);
    return out;
}

}  // namespace fff::cli
