// The scanning subsystem's state: the input window over the document stream, the
// scanner's place in the text being read, and the record writer's output and spill
// area.
#pragma once

#include <cstdint>

namespace fff {

inline constexpr uint32_t kWindowSize = 4096;
// Records of one step that did not fit the host's buffer wait here for the next
// fill (see scan/writer.h). Large enough for every step whose size is bounded.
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
    uint32_t stepsTaken;  // scanner steps taken over the context's life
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

// The host's buffer for the fill in progress, and the spill area.
struct OutputState {
    uint8_t *outCursor;
    uint8_t *outStart;
    uint8_t *outEnd;
    uint32_t outLimit;   // nine tenths of the host's buffer
    int32_t spilling;    // this step's records go to the spill area, in order
    int32_t outputLost;  // a record fitted nowhere; the fill reports failure
    uint32_t spillLen;   // bytes held in spill
    uint32_t spillHead;  // first byte of spill not yet delivered
    int32_t spillOwner;  // outputOwner() of the text whose records are in spill
    uint8_t spill[kSpillSize];
};

}  // namespace fff
