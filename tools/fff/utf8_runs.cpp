#include "utf8_runs.h"

#include "encoding.h"

namespace fff::cli {

using fffhost::Record;
using fffhost::RecText;
using fffhost::Where;

size_t unfinishedUtf8TailOfHigh(std::string_view text) {
    // Look back over at most three bytes for the lead byte of the last sequence.
    const size_t n = text.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(text[n - back]);
        if (b < 0x80) return 0;
        if (b >= 0xC0) {
            size_t prefix = 0;
            const auto *p = reinterpret_cast<const unsigned char *>(text.data()) + n - back;
            // Cut short at the end and valid so far: that is a tail to hold.
            if (utf8SequenceAt(p, back, &prefix) == 0 && prefix == back) return back;
            return 0;
        }
    }
    return 0;
}

void Utf8Runs::flushTail(Where where) {
    std::string &tail = tailOf(where);
    if (tail.empty()) return;
    Record r;
    r.type = 0;
    r.body = RecText{std::move(tail)};
    tail.clear();
    inner_.records(&r, 1, where);
}

void Utf8Runs::records(const Record *first, size_t count, Where where) {
    std::string &tail = tailOf(where);
    // Most batches need nothing: no held bytes, no run ending in a cut sequence.
    bool change = !tail.empty() || (where == Where::Main && !started_);
    for (size_t i = 0; i < count && !change; ++i)
        if (first[i].is<RecText>() && unfinishedUtf8Tail(first[i].as<RecText>().text)) change = true;
    if (!change) {
        inner_.records(first, count, where);
        return;
    }
    copy_.clear();
    for (size_t i = 0; i < count; ++i) {
        if (!first[i].is<RecText>()) {
            if (!tail.empty()) {
                Record r;
                r.body = RecText{std::move(tail)};
                tail.clear();
                copy_.push_back(std::move(r));
            }
            copy_.push_back(first[i]);
            continue;
        }
        Record r = first[i];
        std::string &text = std::get<RecText>(r.body).text;
        if (!tail.empty()) {
            text.insert(0, tail);
            tail.clear();
        }
        if (where == Where::Main && !started_) {
            started_ = true;
            if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        }
        const size_t cut = unfinishedUtf8Tail(text);
        if (cut) {
            tail.assign(text, text.size() - cut, cut);
            text.resize(text.size() - cut);
        }
        if (!text.empty()) copy_.push_back(std::move(r));
    }
    if (!copy_.empty()) inner_.records(copy_.data(), copy_.size(), where);
}

namespace {

// Whether a text record of these ends in a cut sequence. A text record's last byte
// is within it (its head comes first, 9 bytes) and is ASCII nearly always: only
// then is the record looked at further.
bool anyCutText(const fffhost::WireRecord *first, size_t count) {
    for (const fffhost::WireRecord *r = first, *const end = first + count; r != end; ++r)
        if (r->type == FFF_REC_TEXT && r->bytes[r->length - 1] >= 0x80 && unfinishedUtf8Tail(r->text()))
            return true;
    return false;
}

}  // namespace

void Utf8Runs::wire(const fffhost::WireRecord *first, size_t count, Where where) {
    if (count == 0) return;
    bool change = !tailOf(where).empty();
    // The main text's first text record loses a byte order mark; one without the
    // mark passes on as it is, and the main text has started.
    for (size_t i = 0; where == Where::Main && !started_ && !change && i < count; ++i) {
        if (first[i].type != FFF_REC_TEXT) continue;
        if (first[i].text().substr(0, 3) == "\xEF\xBB\xBF" || unfinishedUtf8Tail(first[i].text()))
            change = true;
        else
            started_ = true;
    }
    if (!change) change = anyCutText(first, count);
    if (!change) {
        inner_.wire(first, count, where);
        return;
    }
    // The views of one slice stand in a row in the fill's bytes.
    const fffhost::WireRecord &last = first[count - 1];
    batch_.decode(first->bytes, static_cast<size_t>(last.bytes + last.size - first->bytes));
    records(batch_.data(), batch_.size(), where);
}

void Utf8Runs::streamDone(const fffhost::PartResult &outcome) {
    flushTail(outcome.which == FFF_PART_HEADER ? Where::Header : Where::Footer);
    inner_.streamDone(outcome);
}

void Utf8Runs::end(const fffhost::RunResult &outcome) {
    flushTail(Where::Main);
    inner_.end(outcome);
}

}  // namespace fff::cli
