// The scanning subsystem's state: the input window over the document stream and the
// scanner's place in the text being read.
#pragma once

#include <cstdint>

#include "scan/textrun.h"

namespace fff {

inline constexpr uint32_t kWindowSize = 4096;
inline constexpr uint32_t kWindowPadding = 64;
// The longest tag name that can end a hidden-text skip, with its NUL.
inline constexpr uint32_t kSkipEndTagSize = 13;

// Which region the scanner is skipping across windows.
enum RegionKind : int32_t { kRegionNone = 0, kRegionComment = 1, kRegionHeader = 2, kRegionFooter = 3 };

// The window: a cache of the document stream at the position the text being read has
// reached. It holds nothing a text depends on beyond that position, so switching
// between the main text and a header or footer stream empties it (emptyWindow) and
// the next fill reads again from the stream.
struct ScanState {
    // kWindowSize bytes of the stream; the padding lets a run at any place in them be
    // copied in fixed-size blocks (placeTextPadded).
    uint8_t window[kWindowSize + kWindowPadding];
    uint8_t *scanPos;
    uint8_t *windowEnd;
    uint8_t *countedPos;  // window position up to which docPos has been counted
    int32_t carryLen;     // bytes of an unfinished tag moved to the window's start
    bool inputEnded;      // the stream is exhausted and the window holds nothing usable
    bool resumeWindow;    // the last scan stopped for the output
    uint32_t docSize;
    bool sizeUnknown;    // size 0 given and the stream could not be measured: read to its end
    uint32_t streamPos;  // offset of the document stream's next read (set by every seek)
    // The main text has reported 100: its later fills report 100 and read nothing,
    // wherever a failed seek of a stream's open or close left the document stream.
    bool mainEnded;
    uint32_t stepsTaken;  // moves on with every scan that takes a step (the fill compares it)
    // Set wherever a tag's work may turn a mode of the scanner on or off
    // (scanModesChanged): the scan's common path reads the modes once per pass and
    // again only after a tag that set this.
    bool recheckModes;
    // The output address at which the quick steps stop, as an integer: the roomy limit
    // while they run, 0 once a mode may have changed, so that one compare after each
    // step tests both the output's room and the modes.
    uintptr_t quickLimit;
    TextSearch textSearch;  // the text-run search, chosen for the processor at creation
    // The tag being handled; a definition string's codes keep the document tag that
    // applied them.
    bool closingTag;
    char tagName[3];
};

// The scanner's place in one text and its modes. Part of TextFlow: a header or footer
// stream sets it aside with the rest of the main text's reading state.
struct ScanFlow {
    uint32_t docPos;  // bytes of the main document consumed
    bool inComment;
    bool inNote;
    bool skipUntilTag;  // hidden text (HD+) is being skipped
    bool popupSkip;     // popup text is being skipped up to LT
    char skipEndTag[kSkipEndTagSize];
    bool longTagSkip;        // dropping a tag longer than the window up to its ">"
    int32_t regionKind;      // RegionKind being skipped
    int32_t regionMatched;   // bytes of the region's closing text matched so far
    bool regionContent;      // the header/footer body seen so far has content
    int32_t regionTagState;  // state of the emptiness test between windows
};

}  // namespace fff
