// Text runs of a UTF-8 document, made whole before a renderer sees them: a
// character's bytes split over two text records are joined.
//
// Choices: docs/choices.md, fff and the host kit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fffhost/events.h"

namespace fff::cli {

class Utf8Runs final : public fffhost::DocumentEvents {
public:
    explicit Utf8Runs(fffhost::DocumentEvents &inner) : inner_(inner) {}
    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &queries) override {
        inner_.begin(info, queries);
    }
    void notify(const fffhost::NotifyCall &call) override { inner_.notify(call); }
    void record(const fffhost::Record &record, fffhost::Where where) override { records(&record, 1, where); }
    void records(const fffhost::Record *first, size_t count, fffhost::Where where) override;
    // A renderer's quick path stays open: bytes whose text needs no joining pass
    // through as they are, the rest is decoded and joined as records.
    bool takesWire() const override { return inner_.takesWire(); }
    void wire(const fffhost::WireRecord *first, size_t count, fffhost::Where where) override;
    void streamBegin(int32_t which) override { inner_.streamBegin(which); }
    void streamDone(const fffhost::PartResult &outcome) override;
    void end(const fffhost::RunResult &outcome) override;

private:
    std::string &tailOf(fffhost::Where where) { return tails_[static_cast<int>(where)]; }
    void flushTail(fffhost::Where where);

    fffhost::DocumentEvents &inner_;
    std::string tails_[3];
    bool started_ = false;  // the main text's first text record has been seen
    std::vector<fffhost::Record> copy_;
    fffhost::RecordBatch batch_;  // bytes that need joining, decoded
};

// unfinishedUtf8Tail for text that ends in a byte from 0x80.
size_t unfinishedUtf8TailOfHigh(std::string_view text);

// The bytes at the end of text that start a UTF-8 sequence it does not finish:
// 0 to 3. Asked of every text record, and nearly every one ends in ASCII.
inline size_t unfinishedUtf8Tail(std::string_view text) {
    if (text.empty() || static_cast<unsigned char>(text.back()) < 0x80) return 0;
    return unfinishedUtf8TailOfHigh(text);
}

}  // namespace fff::cli
