// The reader context: the whole state of one open document. Allocated through the
// host, cleared at creation; every table hanging from it is the host's memory too.
#pragma once

#include <cstdint>

#include "fffreader/fffreader.h"
#include "format/state.h"

namespace fff {
struct TagNode;
struct Definition;

inline constexpr uint32_t kWindowSize = 4096;
inline constexpr int32_t kDefBuckets = 47;
inline constexpr int32_t kTagBuckets = 37;
inline constexpr int32_t kMaxName = 127;        // definition, style and destination names
inline constexpr int32_t kMaxPath = 259;        // file paths, without the NUL
// Records of one step that did not fit the host's buffer wait here for the next
// fill (see scan/writer.h). Large enough for every step whose size is bounded.
inline constexpr uint32_t kSpillSize = 8192;

// Which region the scanner is skipping across windows.
enum RegionKind : int32_t { kRegionNone = 0, kRegionComment = 1, kRegionHeader = 2, kRegionFooter = 3 };

// What the main text's reading depends on beyond its formats and link flags, set
// aside while a header or footer stream is read (links/parts.cpp).
struct SavedMainState {
    int32_t inComment;
    int32_t inNote;
    int32_t popupSkip;
    int32_t skipUntilTag;
    char skipEndTag[13];
    int32_t inHeaderDef;
    int32_t inFooterDef;
    int32_t regionKind;
    int32_t regionMatched;
    int32_t regionContent;
    int32_t regionTagState;
    int32_t longTagSkip;
    PageSetup page;
    PageSetup sentPage;
    int32_t bordersOverride;
    int32_t shadingOverride;
    int32_t paraStyleId;
    int32_t charStyleId;
    int32_t sentCharStyleId;
    int32_t charStyleRefOpen;
    int32_t pendingLinkId;
    int32_t pendingDestId;
};
}  // namespace fff

struct FffContext;

namespace fff {
// Whose output a record belongs to: 0 the main text, otherwise the header or footer
// stream opened by the fffOpenStream call of that serial number.
int32_t outputOwner(const FffContext *c);
}  // namespace fff

struct FffContext {
    // Host links.
    HostServices *host;
    HostStream *docStream;
    uintptr_t hostUser;
    FffNotifyFn notify;

    // Input window and output positions.
    uint8_t window[fff::kWindowSize];
    uint8_t *scanPos;
    uint8_t *windowEnd;
    int32_t carryLen;
    uint32_t docPos;
    uint32_t docSize;
    uint8_t *outCursor;
    uint32_t outLimit;
    int32_t bufferFull;

    // Safe writing: the host buffer's bounds for this fill, and the spill area.
    uint8_t *outStart;
    uint8_t *outEnd;
    int32_t spilling;        // this step's records go to the spill area, in order
    int32_t outputLost;      // a record fitted nowhere; the fill reports failure
    uint32_t spillLen;       // bytes held in spill
    uint32_t spillHead;      // first byte of spill not yet delivered
    int32_t spillOwner;      // outputOwner() of the text whose records are in spill
    uint8_t spill[fff::kSpillSize];

    // Scanner bookkeeping beyond the format's own fields.
    uint8_t *countedPos;     // window position up to which docPos has been counted
    uint32_t stepsTaken;     // scanner steps taken over the context's life
    int32_t inputEnded;      // the stream is exhausted and the window holds nothing usable
    int32_t longTagSkip;     // dropping a tag longer than the window up to its ">"
    int32_t regionKind;      // fff::RegionKind being skipped
    int32_t regionMatched;   // bytes of the region's closing text matched so far
    int32_t regionContent;   // the header/footer body seen so far has content
    int32_t regionTagState;  // state of the emptiness test between windows

    // Scanner modes.
    int32_t inComment;
    int32_t inNote;
    int32_t closingTag;
    int32_t skipUntilTag;
    int32_t popupSkip;
    char tagName[3];
    char skipEndTag[13];

    // Header and footer streams.
    uint32_t headerPos;
    uint32_t footerPos;
    int32_t inHeaderDef;
    int32_t inFooterDef;
    int32_t readingHeader;
    int32_t readingFooter;
    int32_t headerDone;
    int32_t footerDone;
    uint32_t savedDocPos;
    int32_t savedCharStyleOpen;
    fff::ParaFormat savedCurPara;
    fff::ParaFormat savedSentPara;
    fff::CharFormat savedCurChar;
    fff::CharFormat savedSentChar;
    fff::CharFormat savedPrevSentChar;
    int32_t savedInJumpLink;
    int32_t savedInObjectLink;
    int32_t savedInPopupLink;
    int32_t savedInProgramLink;
    int32_t savedInQueryLink;
    int32_t savedInFieldDef;
    int32_t streamOpen;      // fffOpenStream ran and fffCloseStream has not yet
    int32_t streamSerial;    // counts fffOpenStream calls: tells the streams' output apart
    int32_t streamEnded;     // the stream's text has been reported finished (100)
    fff::SavedMainState savedMain;
    // The latest header and footer definitions whose body had content.
    uint32_t headerContentPos;
    uint32_t footerContentPos;
    int32_t headerContentSeen;
    int32_t footerContentSeen;

    // Modes.
    int32_t styleRefs;
    int32_t summaryScan;
    int32_t summaryTaken;    // the summary scan has run; later summaries only copy out
    int32_t defsDone;

    // Formatting state.
    int32_t formatDirty;
    int32_t formatPrimed;
    int32_t bordersOverride;
    int32_t shadingOverride;
    fff::PageSetup page;     // pageWidth ... footerState
    fff::PageSetup sentPage;
    fff::ParaFormat defaultPara;
    fff::ParaFormat curPara;
    fff::ParaFormat sentPara;
    fff::CharFormat defaultChar;
    fff::CharFormat curChar;
    fff::CharFormat sentChar;
    fff::CharFormat prevSentChar;

    // Definitions and styles.
    fff::Definition *paraDefs[fff::kDefBuckets];
    fff::Definition *charDefs[fff::kDefBuckets];
    fff::Definition *objectDefs[fff::kDefBuckets];
    fff::Definition *destDefs[fff::kDefBuckets];
    int32_t nextParaDefId;
    int32_t nextCharDefId;
    int32_t nextObjectDefId;
    int32_t paraStyleId;
    int32_t charStyleId;
    int32_t sentCharStyleId;
    int32_t charStyleOpen;
    int32_t charStyleRefOpen;
    int32_t expandKind;
    int32_t expandDepth;     // nesting of definition expansions in progress
    int32_t includeDepth;    // nesting of definition files being pre-scanned
    int32_t expandsNested;   // expansions started inside the outermost one in progress
    int32_t includesNested;  // definition files loaded inside the outermost one in progress

    // Links.
    int32_t lastDestId;
    int32_t destCapacity;
    int32_t *destList;
    int32_t pendingDestId;
    int32_t pendingLinkId;
    int32_t inJumpLink;
    int32_t inObjectLink;
    int32_t inPopupLink;
    int32_t inProgramLink;
    int32_t inQueryLink;
    int32_t inFieldDef;
    int32_t linkColour;
    int32_t hotspotCursor;

    // Tag dispatch.
    fff::TagNode *tagBuckets[fff::kTagBuckets];

    // Document information.
    int32_t charSet;
    char *ttText;
    char *suText;
    char *auText;
    char *asText;
    char *rmText;
    char *reText;

    // Paths and definition file.
    char docDir[fff::kMaxPath + 1];
    char docBaseName[256];
    HostStream *defStream;
    char *defText;
    uint32_t defLen;
};

inline int32_t fff::outputOwner(const FffContext *c) { return c->streamOpen ? c->streamSerial : 0; }
