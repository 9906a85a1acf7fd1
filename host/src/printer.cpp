/*
 * Renders reader records as text, one line per record, for a live document or for a finished run.
 * LinePrinter formats a single record body, and fields that differ from their expected value are
 * added to the line with a trailing "!". RecordsPrinter receives document events, indents header
 * and footer streams, optionally joins adjacent text records, and passes finished lines to a write
 * function. printRun replays a stored RunResult through that same printer, so stored and live
 * output share their formatting.
 */
#include "fffhost/printer.h"

#include <cstdio>
#include <optional>
#include <type_traits>

#include "fffhost/notify.h"

namespace fffhost {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// A fixed field that is not what the format prescribes.
void deviation(std::string &line, const char *name, int64_t value, int64_t expected) {
    // A field with the expected value prints nothing: 3 where 2 is expected adds " byte6=3!", and
    // 2 adds nothing.
    if (value != expected) line += std::string(" ") + name + "=" + num(value) + "!";
}

const char *attrName(int32_t bit) {
    // The argument must be exactly one attribute bit; zero or a combination of bits matches no
    // case and gives null.
    switch (bit) {
        case FFF_ATTR_BOLD:
            return "bold";
        case FFF_ATTR_ITALIC:
            return "italic";
        case FFF_ATTR_UNDERLINE:
            return "underline";
        case FFF_ATTR_STRIKE:
            return "strike";
        case FFF_ATTR_SUPER:
            return "super";
        case FFF_ATTR_SUB:
            return "sub";
        default:
            return nullptr;
    }
}

std::string hex32(int32_t v) {
    char buf[16];
    // The casts to unsigned make a negative value print as eight digits: -1 becomes 0xffffffff.
    std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(static_cast<uint32_t>(v)));
    return buf;
}

// std::visit needs an overload for each type a record body can hold, so a new record type without
// one does not compile.
struct LinePrinter {
    std::string operator()(const RecText &r) const { return "text " + quoteText(r.text); }
    std::string operator()(const RecParaIndents &r) const {
        static const char *names[] = {"left", "right", "centre", "full"};
        std::string s = "indents i1=" + num(r.indent1) + " i2=" + num(r.indent2) + " i3=" + num(r.indent3);
        // The names cover 0 to 3: align 2 prints "centre", and 5 prints "align=5!".
        if (r.align < 4)
            s += std::string(" align=") + names[r.align];
        else
            s += " align=" + num(r.align) + "!";
        return s;
    }
    std::string operator()(const RecTabStops &r) const {
        std::string s = "tabs n=" + num(static_cast<int64_t>(r.stops.size()));
        for (const auto &t : r.stops) s += " [" + num(t.pos) + " kind=" + num(t.kind) + "]";
        return s;
    }
    std::string operator()(const RecTab &r) const {
        std::string s = "tab";
        deviation(s, "byte5", r.constant, 0);
        return s;
    }
    std::string operator()(const RecCharAttr &r) const {
        // With the on bit removed, what is left must be a single known attribute; otherwise the
        // whole value is printed raw, the on bit included.
        int32_t bit = r.value & ~static_cast<int32_t>(FFF_ATTR_ON);
        const char *name = attrName(bit);
        if (!name) return "attr raw=" + hex32(r.value) + "!";
        return std::string("attr ") + ((r.value & FFF_ATTR_ON) ? "+" : "-") + name;
    }
    std::string operator()(const RecParaSpacing &r) const {
        return "para-spacing before=" + num(r.before) + " after=" + num(r.after);
    }
    std::string operator()(const RecHeaderFooter &r) const {
        std::string s = r.which == FFF_PART_HEADER ? "header announce" : "footer announce";
        deviation(s, "byte6", r.constant, 2);
        deviation(s, "word7", r.zero, 0);
        return s;
    }
    std::string operator()(const RecPageNumber &r) const {
        std::string s = "page-number";
        deviation(s, "byte6", r.zero, 0);
        deviation(s, "bad-filler", r.fillerMismatches, 0);
        return s;
    }
    std::string operator()(const RecParaEnd &) const { return "para-end"; }
    std::string operator()(const RecBreak &) const { return "break"; }
    std::string operator()(const RecFont &r) const {
        return "font index=" + num(r.font) + " size=" + num(r.pointSize);
    }
    std::string operator()(const RecPageSetup &r) const {
        std::string s = "page width=" + num(r.pageWidth) + " height=" + num(r.pageHeight) +
                        " left=" + num(r.marginLeft) + " top=" + num(r.marginTop) +
                        " right=" + num(r.marginRight) + " bottom=" + num(r.marginBottom) +
                        " header=" + num(r.headerState) + " footer=" + num(r.footerState);
        deviation(s, "byte5", r.constant, 2);
        return s;
    }
    std::string operator()(const RecLinkEnd &) const { return "link end"; }
    std::string operator()(const RecLinkStart &r) const {
        // The cursor is shown as set or not set, so the line does not depend on its actual value.
        std::string s = "link start id=" + num(r.id) + " colour=" + formatColour(r.colour) +
                        " cursor=" + (r.cursor != 0 ? "yes" : "0");
        // The second id is expected to repeat the first, so it appears only when the two differ.
        deviation(s, "id2", r.id2, r.id);
        return s;
    }
    std::string operator()(const RecLinkDest &r) const { return "link dest id=" + num(r.id); }
    std::string operator()(const RecLineSpacing &r) const {
        static const char *names[] = {"single", "onehalf", "double"};
        if (r.value < 3) return std::string("line-spacing ") + names[r.value];
        return "line-spacing " + num(r.value) + "!";
    }
    std::string operator()(const RecColour &r) const {
        std::string which = r.which == 0   ? "text"
                            : r.which == 1 ? "background"
                                           : "which=" + num(r.which) + "!";
        return "colour " + which + " " + formatColour(r.colour);
    }
    std::string operator()(const RecObject &r) const {
        std::string s =
            "object path=" + quoteText(r.path) + " length1=" + num(r.length1) + " length2=" + num(r.length2);
        if (!r.pathNul) s += " path-nul-missing!";
        // Named by their byte position after the path, as 14+p.
        for (size_t i = 0; i < r.words.size(); ++i) {
            // Words are four bytes apart, so the word at index 1 is labelled @18+p. The tail
            // labels below start at 78, which is 64 bytes past the first word, and go up by one
            // per byte.
            std::string name = "@" + num(static_cast<int64_t>(14 + 4 * i)) + "+p";
            deviation(s, name.c_str(), r.words[i], RecObject::kWords[i]);
        }
        for (size_t i = 0; i < r.tail.size(); ++i) {
            std::string name = "@" + num(static_cast<int64_t>(78 + i)) + "+p";
            deviation(s, name.c_str(), r.tail[i], RecObject::kTail[i]);
        }
        return s;
    }
    std::string operator()(const RecShading &r) const {
        std::string s = "shading id=" + num(r.id);
        deviation(s, "byte5", r.constant, 0);
        return s;
    }
    std::string operator()(const RecBorders &r) const {
        std::string s = "borders id=" + num(r.id);
        deviation(s, "byte5", r.constant, 0);
        return s;
    }
    std::string operator()(const RecStyleRef &r) const {
        std::string kind = r.kind == 2 ? "para" : r.kind == 1 ? "char" : "kind=" + num(r.kind) + "!";
        return "style-ref " + kind + " id=" + num(r.id);
    }
    std::string operator()(const RecError &r) const { return "error " + r.message; }
};

}  // namespace

std::string quoteText(std::string_view text) {
    std::string out = "\"";
    // Reading the bytes as unsigned char keeps those from 0x80 up positive, so 0xe9 prints as \xe9
    // and not as a sign-extended number.
    for (unsigned char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Everything outside printable ASCII is escaped, so the result stays on one line
                // whatever the text's character set.
                if (c < 0x20 || c >= 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string hexByte(uint8_t value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", value);
    return buf;
}

std::string formatColour(int32_t colour) {
    uint32_t u = static_cast<uint32_t>(colour);
    // A plain colour uses the low three bytes, red lowest: 0x00ff8040 gives rgb(64,128,255). If
    // the top byte is set, the value is printed raw so that nothing is lost.
    if ((u >> 24) != 0) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "raw(0x%08x)", static_cast<unsigned>(u));
        return buf;
    }
    return "rgb(" + std::to_string(u & 0xFF) + "," + std::to_string((u >> 8) & 0xFF) + "," +
           std::to_string((u >> 16) & 0xFF) + ")";
}

std::string printRecord(const Record &record) { return std::visit(LinePrinter{}, record.body); }

std::string printRecords(const std::vector<Record> &records, const std::string &indent) {
    std::string out;
    for (const auto &r : records) {
        out += indent;
        out += printRecord(r);
        out += '\n';
    }
    return out;
}

}  // namespace fffhost

namespace fffhost {

namespace {

// Turns events into lines as they arrive and holds back at most one text record, in pending_. A
// method that writes a line must call flushText first, or the held text would come out after it.
// Between streamBegin and streamDone, indent_ sets the lines off from those of the main document.
class RecordsPrinter final : public DocumentEvents {
public:
    RecordsPrinter(std::function<void(std::string_view)> write, const PrintOptions &options)
        : write_(std::move(write)), options_(options) {}

    void begin(const DocumentInfo &, DocumentQueries &) override {}
    void notify(const NotifyCall &call) override {
        // Returns before the flush, so that calls which are not printed do not break a run of text
        // being merged.
        if (!options_.notify) return;
        flushText();
        line(NotifyRecorder::describe(call));
    }
    void record(const Record &r, Where where) override {
        // The begin line waits for the first record of the stream, because an open failure,
        // reported in streamDone, prints no begin line.
        if (where != Where::Main && !begun_) beginStream();
        // The first text record of a run is held and later ones are appended to it: "Hel" and "lo"
        // print as one line, text "Hello".
        if (options_.mergeText && r.is<RecText>()) {
            if (!pending_)
                pending_ = r;
            else
                std::get<RecText>(pending_->body).text += r.as<RecText>().text;
            return;
        }
        flushText();
        line(printRecord(r));
    }
    void records(const Record *first, size_t count, Where where) override {
        for (size_t i = 0; i < count; ++i) RecordsPrinter::record(first[i], where);
    }
    void streamBegin(int32_t which) override {
        // Flushed before the indent changes, so held text from the main document keeps its own
        // indent and is not merged with text of the stream.
        flushText();
        which_ = which;
        begun_ = false;
        indent_ = "    ";
    }
    void streamDone(const PartResult &o) override {
        // Held text must go out while the stream's indent is still set. The lines written below
        // carry their leading spaces themselves.
        flushText();
        indent_.clear();
        const std::string name = o.which == FFF_PART_HEADER ? "header-stream" : "footer-stream";
        if (o.openRc != 0) {
            line("  " + name + " open failed rc=" + std::to_string(o.openRc));
            return;
        }
        // A stream that opened but delivered no records still gets its begin line, to pair with
        // the end line.
        if (!begun_) beginStream();
        if (o.fillFailed)
            line("    fill failed rc=" + std::to_string(o.failCode));
        else if (!o.finished)
            line("    unfinished");
        line("  end " + name);
        if (o.closeRc != 0) line("  " + name + " close failed rc=" + std::to_string(o.closeRc));
    }
    void end(const RunResult &o) override {
        flushText();
        // Reports the earliest stage that went wrong and nothing after it; a run that finished
        // normally adds no line.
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
        write_(std::string("  begin ") + (which_ == 0 ? "header-stream" : "footer-stream") + "\n");
    }
    void flushText() {
        if (!pending_) return;
        // The record is moved out and pending_ emptied before the line is written, so the next
        // text record starts a new run.
        const Record r = std::move(*pending_);
        pending_.reset();
        line(printRecord(r));
    }
    void line(const std::string &text) {
        std::string l;
        l.reserve(indent_.size() + text.size() + 1);
        l += indent_;
        l += text;
        l += '\n';
        // The whole line goes out in one call, newline included. The view points into a local
        // string, so a write function that wants to keep the text must copy it.
        write_(l);
    }

    std::function<void(std::string_view)> write_;
    PrintOptions options_;
    std::optional<Record> pending_;
    std::string indent_;
    int32_t which_ = 0;
    bool begun_ = false;
};

// Stands in for a live document during printRun: it knows no destination names, and RecordsPrinter
// does not ask for any.
class NoQueries final : public DocumentQueries {
public:
    std::optional<std::string> destinationName(int32_t) override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<DocumentEvents> makeRecordsPrinter(std::function<void(std::string_view)> write,
                                                   const PrintOptions &options) {
    return std::make_unique<RecordsPrinter>(std::move(write), options);
}

std::string printRun(const RunResult &run, bool mergeTextRuns) {
    std::string out;
    PrintOptions options;
    options.mergeText = mergeTextRuns;
    std::unique_ptr<DocumentEvents> printer =
        makeRecordsPrinter([&out](std::string_view text) { out.append(text); }, options);
    NoQueries queries;
    printer->begin(DocumentInfo{}, queries);
    // Each stream where its announcement stands: the records up to and including
    // it, then the stream.
    size_t from = 0, nextPart = 0;
    // Prints the main records from the last stop up to, but not including, end. Parts must come in
    // ascending announceIndex, since a smaller end would move from back and print records twice.
    auto mainUpTo = [&](size_t end) {
        if (end > from) printer->records(run.records.data() + from, end - from, Where::Main);
        from = end;
    };
    while (nextPart < run.parts.size()) {
        const PartResult &part = run.parts[nextPart++];
        // The + 1 takes in the announcement itself: with indexes 4 and 9, records 0 to 4 come
        // before the first stream and 5 to 9 before the second. The minimum keeps an index past
        // the end within the records.
        mainUpTo(std::min(part.announceIndex + 1, run.records.size()));
        printer->streamBegin(part.which);
        if (!part.records.empty())
            printer->records(part.records.data(), part.records.size(),
                             part.which == FFF_PART_HEADER ? Where::Header : Where::Footer);
        printer->streamDone(part);
    }
    // Prints what follows the last announcement, or all the records if there are no parts.
    mainUpTo(run.records.size());
    printer->end(run);
    return out;
}

}  // namespace fffhost
