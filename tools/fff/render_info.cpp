// fff info: the document summary, as lines of "name: value" or as one JSON object.
#include <string>

#include "encoding.h"
#include "fffhost/printer.h"
#include "json_writer.h"
#include "render.h"

namespace fff::cli {

namespace {

// Keeps the summary it gets in begin, lets the records pass unused, and writes nothing before end.
// There the run's result decides whether there is output at all, and the form picks JSON or lines.
// Either way the whole summary is built as one string and handed to the output in a single write.
class InfoRenderer final : public fffhost::DocumentEvents {
public:
    // The output and decoder are held by reference, so both must outlive the renderer; the form is
    // copied.
    InfoRenderer(Output &out, const TextDecoder &decoder, const InfoForm &form)
        : out_(out), decoder_(decoder), form_(form) {}

    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &) override { info_ = info; }
    void record(const fffhost::Record &, fffhost::Where) override {}
    // Written at the end, once the run says whether the reader could start at all.
    void end(const fffhost::RunResult &r) override {
        // Only a failed start suppresses the summary: a run that stops later, with initRc 0, still
        // prints it.
        if (!r.opened || !r.allocated || r.initRc != 0) return;
        if (form_.json)
            json();
        else
            lines();
    }

private:
    // An absent value becomes an empty string here, so callers that must tell absent from empty
    // test the optional first.
    std::string text(const std::optional<std::string> &v) const {
        return v ? decoder_.toUtf8(*v) : std::string();
    }

    void json() {
        std::string line;
        JsonLine j(line);
        j.begin().str("path", decoder_.toUtf8(info_.path));
        // An absent field is written as null, a present but empty one as a string, so the keys
        // stay the same for every document.
        auto put = [&](const char *key, const std::optional<std::string> &v) {
            if (v)
                j.str(key, text(v));
            else
                j.null(key);
        };
        put("title", info_.title);
        put("subject", info_.subject);
        put("author", info_.author);
        put("abstract", info_.abstract);
        put("remarks", info_.remarks);
        put("revision", info_.revision);
        j.num("size", info_.docSize).num("charset", info_.charSet).end();
        out_.write(line);
    }

    void lines() {
        std::string o;
        if (form_.fileLine) o += "file: " + fffhost::quoteText(info_.path) + "\n";
        // Size and character set are left out too in this case, whereas json() writes its members
        // without looking at summarized.
        if (!info_.summarized) {
            o += "no summary: the document is empty\n";
        } else {
            // Absent gives the bare word none; a present value goes through quoteUtf8 after
            // decoding.
            auto value = [&](const std::optional<std::string> &v) {
                return v ? quoteUtf8(text(v)) : std::string("none");
            };
            o += "title: " + value(info_.title) + "\n";
            o += "subject: " + value(info_.subject) + "\n";
            o += "author: " + value(info_.author) + "\n";
            o += "abstract: " + value(info_.abstract) + "\n";
            o += "remarks: " + value(info_.remarks) + "\n";
            o += "revision: " + value(info_.revision) + "\n";
            o += "size: " + std::to_string(info_.docSize) + "\n";
            o += "character set: " + std::to_string(info_.charSet) + "\n";
        }
        out_.write(o);
    }

    Output &out_;
    const TextDecoder &decoder_;
    InfoForm form_;
    fffhost::DocumentInfo info_;
};

}  // namespace

std::unique_ptr<fffhost::DocumentEvents> makeInfoRenderer(Output &out, const TextDecoder &decoder,
                                                          const InfoForm &form) {
    return std::make_unique<InfoRenderer>(out, decoder, form);
}

}  // namespace fff::cli
