// The streaming side of the host kit: what a renderer sees of one document, in
// the order the reader delivers it, as each fill delivers it. Nothing here holds
// the whole document; a renderer that needs state keeps its own.
//
// Order of calls for one document:
//   begin(info)                      once, after the summary was taken on a context of its own
//                                    and before the main context is created (destinationName
//                                    answers nothing until records arrive)
//   notify(call)                     whenever the reader notifies (fonts, shading, borders,
//                                    style registrations), before the records that use the answer
//   record(r, Where::Main)           every main-text record of one fill, then
//   streamBegin(which)               for each header (0) or footer (1) that fill announced,
//                                    in announcement order:
//   record(r, Where::Header/Footer)  that stream's records,
//   streamEnd(which, finished)       then the next fill's records
//   end(result)                      once; the run's result (records not collected)
//
// A stream's records are differences from the state the whole announcing fill left.
// Choices: docs/choices.md, fff and the host kit.
//
// fffhost::streamDocument (streaming.h) is the driver that makes these calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fffhost/notify.h"
#include "fffhost/records.h"
#include "fffhost/result.h"

namespace fffhost {

enum class Where { Main, Header, Footer };

// What the summary context reported (fffGetSummaryInfo), as strings owned here.
struct DocumentInfo {
    std::string path;  // as the user named it ("-" for standard input)
    std::optional<std::string> title, subject, author, abstract, remarks, revision;
    // The summary's size; the file system's where that 32-bit field cannot hold it.
    uint64_t docSize = 0;
    int32_t charSet = 0;
    bool summarized = false;  // the reader filled the summary record (not for an empty document)

    // The summary of a run (summarize), for the document at path of size bytes
    // (-1: unknown).
    static DocumentInfo of(const std::string &path, const RunResult &summary, int64_t size = -1);
};

// Answers a renderer may ask for while records arrive (the context is live).
class DocumentQueries {
public:
    virtual ~DocumentQueries() = default;
    // fffGetURL: the destination's name, or nothing when the reader has none for the id.
    virtual std::optional<std::string> destinationName(int32_t id) = 0;
};

class DocumentEvents {
public:
    virtual ~DocumentEvents() = default;
    virtual void begin(const DocumentInfo &info, DocumentQueries &queries) = 0;
    virtual void notify(const NotifyCall &call) { (void)call; }
    virtual void record(const Record &record, Where where) = 0;
    // A run of records of one stream, in order, as the driver hands them out (a
    // fill's in slices of about 64 KiB of record bytes); by default record() for each. A renderer overrides
    // it to spare a virtual call per record.
    virtual void records(const Record *first, size_t count, Where where) {
        for (size_t i = 0; i < count; ++i) record(first[i], where);
    }
    // A renderer with a quick path of its own takes the records as the reader wrote
    // them: when takesWire() is true (asked once a run), the driver hands each slice
    // of records to wire() as views of their bytes, each checked as the decoder
    // checks it (checkRecords), instead of to records(); a record that does not
    // parse still comes to records() as a RecError. The views and their bytes live
    // during the call only. Not when streams are handed out at their announcements.
    virtual bool takesWire() const { return false; }
    virtual void wire(const WireRecord *first, size_t count, Where where) {
        (void)first, (void)count, (void)where;
    }
    virtual void streamBegin(int32_t which) { (void)which; }
    virtual void streamEnd(int32_t which, bool finished) { (void)which, (void)finished; }
    // What the driver calls at a stream's end; by default streamEnd(which, ok).
    virtual void streamDone(const PartResult &outcome) { streamEnd(outcome.which, outcome.ok()); }
    // The run as far as it went (the context is freed); outcome.problem() says what
    // went wrong, if anything.
    virtual void end(const RunResult &outcome) = 0;
};

// Hands a renderer each header or footer stream where its announcement stands, as
// the golden files print them: the main-text records after an announcement are
// held (at most the rest of one fill, as record bytes) until the announced stream
// has ended, then passed on. Only for renderers that keep no state across the stream's records
// (the records and text forms); the stream's records still are differences from
// the state the whole fill left. streamsRead: the driver reads announced streams
// (RunOptions::readParts); when it does not, nothing is held.
class StreamsAtAnnouncements final : public DocumentEvents {
public:
    StreamsAtAnnouncements(DocumentEvents &inner, bool streamsRead)
        : inner_(inner), streamsRead_(streamsRead) {}
    void begin(const DocumentInfo &info, DocumentQueries &queries) override { inner_.begin(info, queries); }
    void notify(const NotifyCall &call) override { inner_.notify(call); }
    void record(const Record &record, Where where) override { records(&record, 1, where); }
    void records(const Record *first, size_t count, Where where) override;
    void streamBegin(int32_t which) override { inner_.streamBegin(which); }
    void streamDone(const PartResult &outcome) override;
    void end(const RunResult &outcome) override;

private:
    void pass(const Record *first, size_t count);
    void release();

    DocumentEvents &inner_;
    bool streamsRead_;
    // A held run: the records as their wire bytes (at most one buffer's worth, where
    // the decoded records would take many times that), and a decode error, which
    // has no bytes, after them.
    struct Piece {
        std::string bytes;
        std::optional<Record> error;
    };
    // One run of held pieces per announced stream still to come, oldest first.
    std::deque<std::vector<Piece>> held_;
    RecordBatch batch_;  // what a held run decodes into when it is passed on
};

}  // namespace fffhost
