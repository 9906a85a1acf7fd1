// What the scanner and the fill loop hand to the subsystems above them. scan/ sits
// below tags/, format/ and parts/, yet a scan dispatches the tags it meets, flushes
// formatting before the text it writes and tells the header and footer parts where
// their texts end; these are the only calls it makes upwards. Each is declared here
// and defined by its owner, so scan/ includes nothing above it.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

// tags/dispatch.cpp: the handler of the tag name, called with the tag's argument.
void dispatchTag(FffContext *c, const char *name, const char *argument, int32_t length);
// Every pair of upper-case letters to its handler, null for a pair that is no tag:
// what dispatchTag calls once the context's tag table is built (c->tags.lookup
// null) and no note is open. The scanner's common path looks a tag up here itself.
inline constexpr int32_t kTagLetters = 26;
struct LetterIndex {
    TagHandler handler[kTagLetters * kTagLetters];
};
extern const LetterIndex kLetterIndex;

// format/flush.cpp: the change flush, written before the content it belongs to.
void flushFormat(FffContext *c);
// flushFormat where the caller has made sure the records go straight to the cursor:
// the host's buffer holds rec::kMaxFlush more bytes there, no record of the text
// being read waits, and this is no summary (the quick steps' plain mode).
void flushFormatWithRoom(FffContext *c);
// The main text has ended: a header or footer definition still waiting for its
// announcement is announced as a flush would do it (the announcement, then the page
// setup that carries its state), since no flush will come. Nothing else is flushed:
// no content follows the other groups. Does nothing while a stream is read.
void flushAnnouncementsAtEnd(FffContext *c);
// The exact number of bytes flushFormat would write now, without writing, changing
// anything or calling the host. Lets the scanner decide whether a step fits the
// buffer. Counts every record, wherever the writer places it (buffer or waiting
// area); 0 in summary mode, where the writer drops every record.
uint32_t flushSize(const FffContext *c);

// parts/parts.cpp: the header and footer parts' progress, one step at a time.
enum class PartStep : int32_t {
    // A fill is about to read. True when the document stream stands where the text
    // being read goes on; after a failed fffOpenStream whose seek back failed too,
    // it seeks there again (false while that fails).
    kFillStarts,
    // True (once) when the text being read met its closing tag; the stream counts as
    // reported finished from then on.
    kTakeClosed,
    // The stream gave out before the closing tag: the text ends there and counts as
    // reported finished.
    kInputEnded,
    // The scanner skipped a header (footer) definition of the main text up to its
    // closing tag, which ends at document offset endPos; an empty body (hadContent
    // false) tells the next page setup record that from there on there is no header
    // (footer).
    kHeaderDefinitionEnded,
    kFooterDefinitionEnded,
};
struct PartProgress {
    PartStep step;
    bool hadContent = false;  // the two definition steps only
    uint32_t endPos = 0;
};
bool partProgress(FffContext *c, const PartProgress &progress);

}  // namespace fff
