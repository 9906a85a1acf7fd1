// The driver with a renderer: one document through the reader, its records handed
// to a DocumentEvents as each fill delivers them and then forgotten, so memory
// stays bounded whatever the document's size. The checks are those of runStream,
// as RunOptions::checks selects them.
//
// Order for one document: the summary on a context of its own (begin), then a
// second context that fills the main text; all of a fill's records, then each
// header or footer stream that fill announced (streamBegin, its records,
// streamEnd), then the next fill; notify calls are forwarded as the reader makes
// them; end() comes last. A renderer that wants each stream where its
// announcement stands wraps itself in StreamsAtAnnouncements (events.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/events.h"
#include "fffhost/stream.h"

namespace fffhost {

// Where a document comes from; each context gets a stream of its own from open().
class DocumentSource {
public:
    virtual ~DocumentSource() = default;
    // The bytes held in memory (copied in).
    static std::unique_ptr<DocumentSource> memory(std::string bytes, std::string path = "memory");
    // A regular file of the file system; "-" is standard input, copied to a
    // temporary file first because the reader measures and repositions its stream.
    // Null with a message for a missing, unreadable or non-regular file.
    static std::unique_ptr<DocumentSource> file(const std::string &path, std::string *error);

    // A new stream over the document at its start, with options' settings.
    virtual std::unique_ptr<Stream> open(const StreamOptions &options, std::string *error) = 0;
    const std::string &path() const { return path_; }
    int64_t size() const { return size_; }
    bool isStandardInput() const { return path_ == "-"; }

protected:
    std::string path_;
    int64_t size_ = 0;
};

// Runs the document as options say (checks, flags, buffer size, stream settings,
// files, readParts, progress; maxFills and stallLimit bound the loop) and calls
// events. The result collects no records, bytes, fills, parts or notify calls.
// The notify answers are the recorder's defaults unless options.setupNotify changes them.
RunResult streamDocument(const ReaderInterface &api, DocumentSource &source, const RunOptions &options,
                         DocumentEvents &events);

// The summary alone, on one context of its own: events get begin (with the
// summary) and end, and no record.
RunResult summarizeDocument(const ReaderInterface &api, DocumentSource &source, const RunOptions &options,
                            DocumentEvents &events);

// The smallest buffer size with which the whole document reads without a failing
// fill, searched from above `failed` (a size that failed) up to `limit`; 0 when
// even `limit` fails. Runs the document again for each size it tries.
uint32_t smallestBufferSize(const ReaderInterface &api, DocumentSource &source, const RunOptions &options,
                            uint32_t failed, uint32_t limit);

}  // namespace fffhost
