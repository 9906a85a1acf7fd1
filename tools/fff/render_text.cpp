// fff text: the document's plain text, written as it arrives.
#include <string>
#include <string_view>
#include <variant>

#include "render.h"

namespace fff::cli {

namespace {

class TextRenderer final : public fffhost::DocumentEvents {
public:
    TextRenderer(Output &out, const TextDecoder &decoder) : out_(out), decoder_(decoder) {}

    void begin(const fffhost::DocumentInfo &, fffhost::DocumentQueries &) override {}
    void record(const fffhost::Record &r, fffhost::Where) override {
        // The paragraph end is a break followed at once by RecParaEnd: one line end.
        const bool afterBreak = afterBreak_;
        afterBreak_ = false;
        if (const auto *t = std::get_if<fffhost::RecText>(&r.body)) {
            const std::string &text = t->text;
            if (TextDecoder::asciiPrefix(text) == text.size()) {
                emit(text);
            } else {
                scratch_.clear();
                decoder_.appendUtf8(scratch_, text);
                emit(scratch_);
            }
            return;
        }
        switch (r.body.index()) {
            case fffhost::kPayloadIndex<fffhost::RecTab>:
                emit("\t");
                break;
            case fffhost::kPayloadIndex<fffhost::RecBreak>:
                emit("\n");
                afterBreak_ = true;
                break;
            case fffhost::kPayloadIndex<fffhost::RecParaEnd>:
                if (!afterBreak) emit("\n");
                break;
            case fffhost::kPayloadIndex<fffhost::RecPageNumber>:
                if (inStream_) emit("{page}");
                break;
            default:
                break;
        }
    }
    void records(const fffhost::Record *first, size_t count, fffhost::Where where) override {
        for (size_t i = 0; i < count; ++i) TextRenderer::record(first[i], where);
    }
    void streamBegin(int32_t which) override {
        endLine();
        afterBreak_ = false;
        name_ = which == 0 ? "header" : "footer";
        inStream_ = true;
        opened_ = false;
    }
    void streamDone(const fffhost::PartResult &o) override {
        inStream_ = false;
        afterBreak_ = false;
        if (o.openRc != 0) {
            emit("--- " + name_ + ": could not be opened ---\n");
            return;
        }
        if (!opened_) emit("--- " + name_ + " ---\n");
        endLine();
        if (!o.finished) emit("--- " + name_ + ": unfinished ---\n");
        emit("--- end of " + name_ + " ---\n");
    }
    void end(const fffhost::RunResult &) override {}

private:
    void emit(std::string_view text) {
        if (text.empty()) return;
        if (inStream_ && !opened_) {
            opened_ = true;
            emit("--- " + name_ + " ---\n");
        }
        out_.write(text);
        last_ = text.back();
    }
    void endLine() {
        if (last_ != 0 && last_ != '\n') emit("\n");
    }

    Output &out_;
    const TextDecoder &decoder_;
    std::string name_, scratch_;
    bool inStream_ = false, opened_ = false, afterBreak_ = false;
    char last_ = 0;
};

}  // namespace

std::unique_ptr<fffhost::DocumentEvents> makeTextRenderer(Output &out, const TextDecoder &decoder) {
    return std::make_unique<TextRenderer>(out, decoder);
}

}  // namespace fff::cli
