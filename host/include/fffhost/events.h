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
//   record(r, Where::Main)           every main-text record, fill by fill
//   streamBegin(which)               right after the record announcing a header (0) or footer (1)
//                                    (the stream is read once its fill is done),
//   record(r, Where::Header/Footer)  that stream's records,
//   streamEnd(which, finished)       then back to main-text records: the rest of that fill
//   end(outcome)                     once; outcome says whether the main text reached 100
//
// fffhost::streamDocument (streaming.h) is the driver that makes these calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fffhost/notify.h"
#include "fffhost/records.h"

namespace fffhost {

enum class Where { Main, Header, Footer };

// What the summary context reported (fffGetSummaryInfo), as strings owned here.
struct DocumentInfo {
    std::string path;  // as the user named it ("-" for standard input)
    std::optional<std::string> title, subject, author, abstract, remarks, revision;
    uint32_t docSize = 0;
    int32_t charSet = 0;
};

struct Outcome {
    bool finished = false;    // the main text reached 100 percent
    bool fillFailed = false;  // a fill returned non-zero
    int32_t failCode = 0;
    std::string problem;      // a broken contract or a failed fill, readable; empty when none
    bool allocated = false;   // the main context was created
    int32_t initRc = -1;      // what fffInitDoc returned
};

// How a header or footer stream ended.
struct StreamOutcome {
    int32_t which = 0;
    int32_t openRc = 0, closeRc = 0;  // fffOpenStream, fffCloseStream
    bool finished = false;            // reached 100
    bool fillFailed = false;
    int32_t failCode = 0;
    bool ok() const { return openRc == 0 && finished && closeRc == 0; }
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
    virtual void streamBegin(int32_t which) { (void)which; }
    virtual void streamEnd(int32_t which, bool finished) { (void)which, (void)finished; }
    // What the driver calls at a stream's end; by default streamEnd(which, ok).
    virtual void streamDone(const StreamOutcome &outcome) { streamEnd(outcome.which, outcome.ok()); }
    virtual void end(const Outcome &outcome) = 0;
};

}  // namespace fffhost
