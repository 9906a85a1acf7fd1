// fff records: the printer of the golden files, fed record by record.
#include <string>

#include "fffhost/notify.h"
#include "fffhost/printer.h"
#include "render.h"

namespace fff::cli {

namespace {

class RecordsRenderer final : public fffhost::DocumentEvents {
public:
    RecordsRenderer(Output &out, const RecordsForm &form) : out_(out), form_(form) {}

    void begin(const fffhost::DocumentInfo &, fffhost::DocumentQueries &) override {}
    void notify(const fffhost::NotifyCall &call) override {
        if (!form_.notify) return;
        flushText();
        line(fffhost::NotifyRecorder::describe(call));
    }
    void record(const fffhost::Record &r, fffhost::Where where) override {
        if (where != fffhost::Where::Main && !begun_) beginStream();
        if (form_.mergeText && r.is<fffhost::RecText>()) {
            if (!pending_)
                pending_ = r;
            else
                std::get<fffhost::RecText>(pending_->body).text += r.as<fffhost::RecText>().text;
            return;
        }
        flushText();
        line(fffhost::printRecord(r));
    }
    void streamBegin(int32_t which) override {
        flushText();
        which_ = which;
        begun_ = false;
        indent_ = "    ";
    }
    void streamDone(const fffhost::StreamOutcome &o) override {
        flushText();
        indent_.clear();
        const std::string name = o.which == 0 ? "header-stream" : "footer-stream";
        if (o.openRc != 0) {
            line("  " + name + " open failed rc=" + std::to_string(o.openRc));
            return;
        }
        if (!begun_) beginStream();
        if (o.fillFailed)
            line("    fill failed rc=" + std::to_string(o.failCode));
        else if (!o.finished)
            line("    unfinished");
        line("  end " + name);
        if (o.closeRc != 0) line("  " + name + " close failed rc=" + std::to_string(o.closeRc));
    }
    void end(const fffhost::Outcome &o) override {
        flushText();
        if (!o.allocated)
            line("no context");
        else if (o.initRc != 0)
            line("init failed rc=" + std::to_string(o.initRc));
        else if (o.fillFailed)
            line("fill failed rc=" + std::to_string(o.failCode));
        else if (!o.finished)
            line("unfinished");
    }

private:
    void beginStream() {
        begun_ = true;
        out_.write(std::string("  begin ") + (which_ == 0 ? "header-stream" : "footer-stream") + "\n");
    }
    void flushText() {
        if (!pending_) return;
        const fffhost::Record r = std::move(*pending_);
        pending_.reset();
        line(fffhost::printRecord(r));
    }
    void line(const std::string &text) {
        out_.write(indent_);
        out_.write(text);
        out_.put('\n');
    }

    Output &out_;
    RecordsForm form_;
    std::optional<fffhost::Record> pending_;
    std::string indent_;
    int32_t which_ = 0;
    bool begun_ = false;
};

}  // namespace

std::unique_ptr<fffhost::DocumentEvents> makeRecordsRenderer(Output &out, const RecordsForm &form) {
    return std::make_unique<RecordsRenderer>(out, form);
}

}  // namespace fff::cli
