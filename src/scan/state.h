// The scanning subsystem's state: the input window over the document stream, the
// scanner's place in the text being read, and the record writer's output and spill
// area.
#pragma once

#include <cstdint>

#include "scan/textrun.h"

namespace fff {

inline constexpr uint32_t kWindowSize = 4096;
// Records of one step that did not fit the host's buffer wait in a waiting area for
// the next fill (see scan/waiting.h). Its first kSpillSize bytes are part of the
// context, enough for every step whose size is bounded; a step that writes more
// grows it through the host.
inline constexpr uint32_t kSpillSize = 8192;
// The longest tag name that can end a hidden-text skip, with its NUL.
inline constexpr uint32_t kSkipEndTagSize = 13;

// Which region the scanner is skipping across windows.
enum RegionKind : int32_t { kRegionNone = 0, kRegionComment = 1, kRegionHeader = 2, kRegionFooter = 3 };

// The window: a cache of the document stream at the position the text being read has
// reached. It holds nothing a text depends on beyond that position, so switching
// between the main text and a header or footer stream empties it (emptyWindow) and
// the next fill reads again from the stream.
struct ScanState {
    uint8_t window[kWindowSize];
    uint8_t *scanPos;
    uint8_t *windowEnd;
    uint8_t *countedPos;  // window position up to which docPos has been counted
    int32_t carryLen;     // bytes of an unfinished tag moved to the window's start
    int32_t inputEnded;   // the stream is exhausted and the window holds nothing usable
    int32_t bufferFull;   // the last scan stopped for the output
    uint32_t docSize;
    int32_t sizeUnknown;  // size 0 given and the stream could not be measured: read to its end
    uint32_t streamPos;   // offset of the document stream's next read (set by every seek)
    // The main text has reported 100: its later fills report 100 and read nothing,
    // wherever a failed seek of a stream's open or close left the document stream.
    int32_t mainEnded;
    uint32_t stepsTaken;    // scanner steps taken over the context's life
    TextSearch textSearch;  // the text-run search, chosen for the processor at creation
    // The tag being handled; a definition string's codes keep the document tag that
    // applied them.
    int32_t closingTag;
    char tagName[3];
};

// The scanner's place in one text and its modes. Part of TextFlow: a header or footer
// stream sets it aside with the rest of the main text's reading state.
struct ScanFlow {
    uint32_t docPos;  // bytes of the main document consumed
    int32_t inComment;
    int32_t inNote;
    int32_t skipUntilTag;  // hidden text (HD+) is being skipped
    int32_t popupSkip;     // popup text is being skipped up to LT
    char skipEndTag[kSkipEndTagSize];
    int32_t longTagSkip;     // dropping a tag longer than the window up to its ">"
    int32_t regionKind;      // RegionKind being skipped
    int32_t regionMatched;   // bytes of the region's closing text matched so far
    int32_t regionContent;   // the header/footer body seen so far has content
    int32_t regionTagState;  // state of the emptiness test between windows
};

// Records waiting for the next fill of one text, in order.
struct WaitingArea {
    uint8_t *grown;     // host block once the records outgrew fixed, else null
    uint32_t capacity;  // of grown, or kSpillSize
    uint32_t len;       // bytes held
    uint32_t head;      // first byte not yet delivered
    int32_t owner;      // outputOwner() of the text whose records these are
    uint8_t fixed[kSpillSize];
};

// The host's buffer for the fill in progress, and the waiting areas: the main text's,
// and the one of the header or footer stream being read, so that a stream never
// competes with main-text records that wait while it is read.
struct OutputState {
    uint8_t *outCursor;
    uint8_t *outStart;
    uint8_t *outEnd;
    uint32_t outLimit;     // nine tenths of the host's buffer
    int32_t outputLost;    // a record fitted nowhere; the fill reports failure
    uint64_t recordBytes;  // bytes of every record placed, over the context's life
    WaitingArea mainWaiting;
    WaitingArea streamWaiting;
};

}  // namespace fff
