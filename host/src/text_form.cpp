#include "fffhost/text_form.h"

#include "fffhost/printer.h"

namespace fffhost {

namespace {

// The script marks in force: superscript, subscript, or both (in the order they
// were opened, so they close in reverse).
struct Scripts {
    bool super = false, sub = false;
};

class TextPrinter final : public DocumentEvents {
public:
    TextPrinter(std::function<void(std::string_view)> write, TextOptions options)
        : write_(std::move(write)), options_(std::move(options)) {}

    void begin(const DocumentInfo &, DocumentQueries &) override {}
    void record(const Record &r, Where) override {
        // The paragraph end is a break followed at once by RecParaEnd, so a break
        // waits for the record after it to say whether it is a line break.
        if (breakPending_ && !r.is<RecParaEnd>()) {
            breakPending_ = false;
            content("\n");
        }
        switch (r.body.index()) {
            case kPayloadIndex<RecText>:
                text(r.as<RecText>().text);
                break;
            case kPayloadIndex<RecTab>:
                content("\t");
                break;
            case kPayloadIndex<RecBreak>:
                closeMarks();
                breakPending_ = true;
                break;
            case kPayloadIndex<RecParaEnd>:
                breakPending_ = false;
                paragraphEnd();
                break;
            case kPayloadIndex<RecCharAttr>:
                attribute(r.as<RecCharAttr>().value);
                break;
            case kPayloadIndex<RecPageNumber>:
                if (inStream_) content("{page}");
                break;
            default:
                break;
        }
    }
    void records(const Record *first, size_t count, Where where) override {
        for (size_t i = 0; i < count; ++i) TextPrinter::record(first[i], where);
    }
    void streamBegin(int32_t which) override {
        closeMarks();
        mainScripts_ = want_;
        mainBreak_ = breakPending_;
        mainBlank_ = blankPending_;
        breakPending_ = blankPending_ = false;
        endLine();
        name_ = which == FFF_PART_HEADER ? "header" : "footer";
        inStream_ = true;
        opened_ = false;
    }
    void streamDone(const PartResult &o) override {
        closeMarks();
        inStream_ = false;
        // The reader gives the main text its own state back.
        want_ = mainScripts_;
        breakPending_ = mainBreak_;
        blankPending_ = mainBlank_;
        if (o.openRc != 0) {
            put("--- " + name_ + ": could not be opened ---\n");
            return;
        }
        if (!opened_) put("--- " + name_ + " ---\n");
        endLine();
        if (!o.finished) put("--- " + name_ + ": unfinished ---\n");
        put("--- end of " + name_ + " ---\n");
    }
    void end(const RunResult &) override {
        closeMarks();
        if (breakPending_) emit("\n");
        flush();
    }

private:
    void text(std::string_view bytes) {
        if (bytes.empty()) return;
        scratch_.clear();
        if (options_.convert)
            options_.convert(scratch_, bytes);
        else
            scratch_.assign(bytes);
        if (options_.showControls) showControls(scratch_);
        content(scratch_);
    }
    static void showControls(std::string &s) {
        size_t i = 0;
        while (i < s.size() && !isControl(static_cast<unsigned char>(s[i]))) ++i;
        if (i == s.size()) return;
        std::string out(s, 0, i);
        for (; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (!isControl(c)) {
                out += s[i];
                continue;
            }
            out += '^';
            out += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
        }
        s = std::move(out);
    }
    static bool isControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

    void attribute(int32_t value) {
        const int32_t bit = value & ~FFF_ATTR_ON;
        const bool on = (value & FFF_ATTR_ON) != 0;
        if (bit == FFF_ATTR_SUPER)
            want_.super = on;
        else if (bit == FFF_ATTR_SUB)
            want_.sub = on;
        else
            return;
        // A mark that is no longer wanted closes now; one that is opens with the
        // next text, so a switch with no text between leaves no empty mark.
        if ((open_.super && !want_.super) || (open_.sub && !want_.sub)) closeMarks();
    }
    void openMarks() {
        if (options_.plainScripts) return;
        if (want_.super && !open_.super) {
            emit("^{");
            open_.super = true;
            order_ += 's';
        }
        if (want_.sub && !open_.sub) {
            emit("_{");
            open_.sub = true;
            order_ += 'b';
        }
    }
    void closeMarks() {
        while (!order_.empty()) {
            emit("}");
            order_.pop_back();
        }
        open_ = Scripts{};
    }

    // What a paragraph holds: the blank line the paragraph before left pending
    // comes first.
    void content(std::string_view s) {
        if (s.empty()) return;
        if (blankPending_) {
            blankPending_ = false;
            emit("\n");
        }
        if (s != "\n") openMarks();
        emit(s);
    }
    // The line ends, and a blank line comes before whatever follows; an empty
    // paragraph adds no second one.
    void paragraphEnd() {
        closeMarks();
        if (last_ != 0 && last_ != '\n') emit("\n");
        blankPending_ = last_ != 0;
    }

    void emit(std::string_view s) {
        if (s.empty()) return;
        if (inStream_ && !opened_) {
            opened_ = true;
            put("--- " + name_ + " ---\n");
        }
        put(s);
    }
    void put(std::string_view s) {
        out_.append(s);
        last_ = s.back();
        if (out_.size() >= 16384) flush();
    }
    void flush() {
        if (out_.empty()) return;
        write_(out_);
        out_.clear();
    }
    void endLine() {
        if (last_ != 0 && last_ != '\n') put("\n");
    }

    std::function<void(std::string_view)> write_;
    TextOptions options_;
    std::string name_, scratch_, out_;
    Scripts want_, open_, mainScripts_;
    std::string order_;  // the open marks, oldest first ('s' superscript, 'b' subscript)
    bool inStream_ = false, opened_ = false;
    bool breakPending_ = false, blankPending_ = false;
    bool mainBreak_ = false, mainBlank_ = false;  // the main text's, while a stream is read
    char last_ = 0;
};

}  // namespace

std::unique_ptr<DocumentEvents> makeTextPrinter(std::function<void(std::string_view)> write,
                                                TextOptions options) {
    return std::make_unique<TextPrinter>(std::move(write), std::move(options));
}

std::string renderText(const std::vector<Record> &records) {
    std::string out;
    TextOptions options;
    options.plainScripts = true;
    std::unique_ptr<DocumentEvents> printer =
        makeTextPrinter([&out](std::string_view s) { out.append(s); }, std::move(options));
    if (!records.empty()) printer->records(records.data(), records.size(), Where::Main);
    printer->end(RunResult{});
    return out;
}

}  // namespace fffhost
