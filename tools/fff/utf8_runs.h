// Text runs of a UTF-8 document, made whole before a renderer sees them. The
// reader cuts a run wherever its window or the output buffer ends, so a
// character's bytes can be split over two text records; held back and joined to
// the next run of the same stream, they come out as the character they are.
// Bytes cut off by a record that is not text are invalid where they stand and go
// on as a run of their own (the decoder makes them U+FFFD). A byte order mark at
// the start of the main text is dropped.
#pragma once

#include <string>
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
};

// The bytes at the end of text that start a UTF-8 sequence it does not finish:
// 0 to 3.
size_t unfinishedUtf8Tail(const std::string &text);

}  // namespace fff::cli
