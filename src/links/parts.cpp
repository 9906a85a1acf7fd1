// Header and footer definitions and their streams, and the tags that hide text:
// comments (CM), notes (NT), hidden text (HD) and the end of popup text (LT). The
// scanner does the skipping; these handlers switch its modes.
//
// Choices of this reader where the format leaves them open, or where it goes further
// than the plain rules:
// - Several header (or footer) definitions. An opening HE in the main text makes its
//   definition the one waiting to be announced (state 0) instead of adding 1 to the
//   state: the flush announces the latest definition exactly once, also when an
//   earlier one was announced already (so the host learns that the header changed)
//   and also when two come before one flush (only the latest). A definition whose
//   body turns out empty sets the state to -1, as the region skip does for a single
//   definition, and the next page setup record tells the host that from there on
//   there is no header. fffOpenStream reads the latest definition that had content:
//   an empty later definition does not make the earlier text unreadable. With one
//   header and one footer definition the bytes are those of the plain rules.
// - The same definition met twice in the main text (the main text read again after
//   fffOpenStream with a value other than 0 and 1) is not announced twice.
// - HE and FO met while a header or footer stream is read (a footer definition inside
//   a header's text) change neither position nor announcement state.
// - fffOpenStream sets aside, with the formats and the link flags, all the main
//   text's state that would otherwise pass between the main text and the stream:
//   the comment, note, popup and hidden-text modes, the definition flags, a region
//   skip or an over-long tag in progress, the page setup with the header and footer
//   states as sent, the border and shading overrides, the style references, and the
//   pending link start and destination. The stream starts with none of them.
//   fffCloseStream puts all of it back, and the link flags, charStyleOpen and docPos
//   exactly as they were, whether or not the stream reached its closing tag. So the
//   main text's records do not depend on whether or when the host reads a stream: a
//   link, style reference or destination of the main text never lands in a stream,
//   a header waiting for its announcement is still announced, and a link or style
//   left open in a header's text never reaches the main text. Only destinations are
//   shared, as they must be for a header's link to find them: a destination that a
//   stream names first takes the next id, and later ones number on from it.
// - A second fffOpenStream before fffCloseStream switches to the other part and keeps
//   the main text's state saved by the first; fffCloseStream with no stream open does
//   nothing and returns 0.
// - When the second seek of fffOpenStream fails after the first succeeded, the stream
//   is put back where the main text had left it (as far as the host lets it), so the
//   main text's next read does not start at offset 0.
// - HD without an argument that ends hidden text (the scanner ended the skip at it)
//   makes the next text flush, as HD- does; otherwise formatting held back by HD+
//   would never be sent.
// - GI writes a title longer than the window as several text records of at most
//   4096 bytes, the size of any other text record.
#include "links/parts.h"

#include <cstring>

#include "format/flush.h"
#include "format/state.h"
#include "reader/host.h"
#include "scan/writer.h"
#include "tags/handlers.h"

namespace fff {

namespace {

// The fields of one part (header or footer), so that HE and FO share their code.
struct PartFields {
    int32_t &inDef;
    int32_t &reading;
    int32_t &done;
    int32_t &state;
    uint32_t &pos;
    uint32_t &contentPos;
    int32_t &contentSeen;
};

PartFields headerFields(FffContext *c) {
    return {c->inHeaderDef, c->readingHeader,    c->headerDone,       c->page.headerState,
            c->headerPos,   c->headerContentPos, c->headerContentSeen};
}
PartFields footerFields(FffContext *c) {
    return {c->inFooterDef, c->readingFooter,    c->footerDone,       c->page.footerState,
            c->footerPos,   c->footerContentPos, c->footerContentSeen};
}

// The state after a definition's region skip is -1 exactly when its body was empty
// (or when there never was one); 0 and -2 both mean it had content.
void newDefinition(const FffContext *c, PartFields f) {
    if (f.state != -1 && f.pos == c->docPos) return;
    if (f.state != -1) {
        f.contentPos = f.pos;
        f.contentSeen = 1;
    }
    f.pos = c->docPos;
    f.state = 0;
}

// Where a stream of the part starts: the latest definition, unless it was empty and
// an earlier one had content. A part never defined starts at the document's start.
uint32_t partStart(const PartFields &f) {
    if (f.state == -1 && f.contentSeen) return f.contentPos;
    return f.pos;
}

int32_t partTag(FffContext *c, PartFields f) {
    if (f.inDef) {
        if (f.reading) {
            f.reading = 0;
            f.done = 1;
        }
        f.inDef = 0;
        return 1;
    }
    if (!c->readingHeader && !c->readingFooter) newDefinition(c, f);
    f.inDef = 1;
    return 1;
}

// Positions the document stream at pos, by way of its start as the format has it.
bool seekDocument(FffContext *c, uint32_t pos, bool *movedToStart) {
    HostStream *s = c->docStream;
    if (movedToStart) *movedToStart = false;
    if (!s) return false;
    if (!streamSeek(s, 0, 0)) return false;
    if (movedToStart) *movedToStart = true;
    // The host's seek takes an i32 offset; positions past 2 GiB cannot be reached.
    return streamSeek(s, static_cast<int32_t>(pos), 0) != 0;
}

// The window is given up: the next fill refills from the stream's position.
void emptyWindow(FffContext *c) {
    c->carryLen = 0;
    c->bufferFull = 0;
    c->scanPos = c->windowEnd = c->countedPos = c->window;
    c->inputEnded = 0;
    c->regionKind = kRegionNone;
    c->regionMatched = 0;
    c->regionContent = 0;
    c->regionTagState = 0;
    c->longTagSkip = 0;
    c->streamEnded = 0;
}

void saveMainState(FffContext *c) {
    SavedMainState &s = c->savedMain;
    s.inComment = c->inComment;
    s.inNote = c->inNote;
    s.popupSkip = c->popupSkip;
    s.skipUntilTag = c->skipUntilTag;
    std::memcpy(s.skipEndTag, c->skipEndTag, sizeof s.skipEndTag);
    s.inHeaderDef = c->inHeaderDef;
    s.inFooterDef = c->inFooterDef;
    s.regionKind = c->regionKind;
    s.regionMatched = c->regionMatched;
    s.regionContent = c->regionContent;
    s.regionTagState = c->regionTagState;
    s.longTagSkip = c->longTagSkip;
    s.page = c->page;
    s.sentPage = c->sentPage;
    s.bordersOverride = c->bordersOverride;
    s.shadingOverride = c->shadingOverride;
    s.paraStyleId = c->paraStyleId;
    s.charStyleId = c->charStyleId;
    s.sentCharStyleId = c->sentCharStyleId;
    s.charStyleRefOpen = c->charStyleRefOpen;
    s.pendingLinkId = c->pendingLinkId;
    s.pendingDestId = c->pendingDestId;
}

// The stream starts with no mode, no style reference and nothing pending. Its
// paragraph reset has already taken the sent borders and shading back to the
// default where the main text had them overridden.
void clearMainState(FffContext *c) {
    c->inComment = 0;
    c->inNote = 0;
    c->popupSkip = 0;
    c->skipUntilTag = 0;
    std::memset(c->skipEndTag, 0, sizeof c->skipEndTag);
    c->inHeaderDef = 0;
    c->inFooterDef = 0;
    c->bordersOverride = 0;
    c->shadingOverride = 0;
    c->paraStyleId = -1;
    c->charStyleId = -1;
    c->sentCharStyleId = -1;
    c->charStyleRefOpen = 0;
    c->pendingLinkId = 0;
    c->pendingDestId = 0;
}

// After emptyWindow: a region skip or long tag in progress resumes at savedDocPos.
void restoreMainState(FffContext *c) {
    const SavedMainState &s = c->savedMain;
    c->inComment = s.inComment;
    c->inNote = s.inNote;
    c->popupSkip = s.popupSkip;
    c->skipUntilTag = s.skipUntilTag;
    std::memcpy(c->skipEndTag, s.skipEndTag, sizeof c->skipEndTag);
    c->inHeaderDef = s.inHeaderDef;
    c->inFooterDef = s.inFooterDef;
    c->regionKind = s.regionKind;
    c->regionMatched = s.regionMatched;
    c->regionContent = s.regionContent;
    c->regionTagState = s.regionTagState;
    c->longTagSkip = s.longTagSkip;
    c->page = s.page;
    c->sentPage = s.sentPage;
    c->bordersOverride = s.bordersOverride;
    c->shadingOverride = s.shadingOverride;
    c->paraStyleId = s.paraStyleId;
    c->charStyleId = s.charStyleId;
    c->sentCharStyleId = s.sentCharStyleId;
    c->charStyleRefOpen = s.charStyleRefOpen;
    c->pendingLinkId = s.pendingLinkId;
    c->pendingDestId = s.pendingDestId;
    std::memset(&c->savedMain, 0, sizeof c->savedMain);
}

struct FlagPair {
    int32_t FffContext::*flag;
    int32_t FffContext::*saved;
};
constexpr FlagPair kSavedFlags[] = {
    {&FffContext::charStyleOpen, &FffContext::savedCharStyleOpen},
    {&FffContext::inFieldDef, &FffContext::savedInFieldDef},
    {&FffContext::inJumpLink, &FffContext::savedInJumpLink},
    {&FffContext::inObjectLink, &FffContext::savedInObjectLink},
    {&FffContext::inPopupLink, &FffContext::savedInPopupLink},
    {&FffContext::inProgramLink, &FffContext::savedInProgramLink},
    {&FffContext::inQueryLink, &FffContext::savedInQueryLink},
};

}  // namespace

int32_t handleHE(FffContext *c, const char *, int32_t) { return partTag(c, headerFields(c)); }
int32_t handleFO(FffContext *c, const char *, int32_t) { return partTag(c, footerFields(c)); }

// Also in the closing form: a stray </CM> opens a comment that runs to the next </CM>.
int32_t handleCM(FffContext *c, const char *, int32_t) {
    c->inComment = 1;
    return 1;
}

int32_t handleNT(FffContext *c, const char *, int32_t) {
    c->inNote = c->inNote ? 0 : 1;
    return 1;
}

int32_t handleHD(FffContext *c, const char *argument, int32_t length) {
    if (!argument || length <= 0) {
        // The scanner ends hidden text at any HD before dispatching it; a name left in
        // skipEndTag shows that this one did, so the formatting held back is sent.
        if (!c->skipUntilTag && c->skipEndTag[0] != '\0') {
            c->skipEndTag[0] = '\0';
            c->formatDirty = 1;
        }
        return 1;
    }
    if (argument[0] == '+') {
        // Inside a definition string being expanded, tagName is still the document
        // tag that applied it (CS, JL, ...): that tag's next occurrence ends the skip.
        c->skipUntilTag = 1;
        std::memset(c->skipEndTag, 0, sizeof c->skipEndTag);
        std::memcpy(c->skipEndTag, c->tagName, sizeof c->tagName);
        c->skipEndTag[sizeof c->tagName - 1] = '\0';
    } else if (argument[0] == '-') {
        c->skipUntilTag = 0;
        c->skipEndTag[0] = '\0';
    }
    // Pending formatting waits while text is hidden and goes out with the next text.
    c->formatDirty = c->skipUntilTag ? 0 : 1;
    return 1;
}

int32_t handleLT(FffContext *c, const char *, int32_t) {
    c->popupSkip = 0;
    return 1;
}

int32_t handleGI(FffContext *c, const char *, int32_t) {
    if ((!c->readingHeader && !c->readingFooter) || !c->ttText || c->summaryScan) return 1;
    if (c->formatDirty) flushFormat(c);
    const auto *title = reinterpret_cast<const uint8_t *>(c->ttText);
    size_t left = std::strlen(c->ttText);
    // An empty title still gives its (empty) text record.
    do {
        const uint32_t n = left > kWindowSize ? kWindowSize : static_cast<uint32_t>(left);
        writeText(c, title, n);
        title += n;
        left -= n;
    } while (left > 0);
    return 1;
}

int32_t handleGP(FffContext *c, const char *, int32_t) {
    if ((!c->readingHeader && !c->readingFooter) || c->summaryScan) return 1;
    if (c->formatDirty) flushFormat(c);
    writePageNumber(c);
    return 1;
}

int32_t openStream(FffContext *c, int32_t which) {
    const bool first = !c->streamOpen;
    if (first) c->savedDocPos = c->docPos;
    if (which == 0 || which == 1) {
        HostStream *s = c->docStream;
        const int32_t told = s ? streamTell(s) : 0;
        const uint32_t start = partStart(which == 0 ? headerFields(c) : footerFields(c));
        bool moved = false;
        if (!seekDocument(c, start, &moved)) {
            if (moved) {
                streamSeek(s, 0, 0);
                streamSeek(s, told, 0);
            }
            return FFF_FAILED;
        }
    }
    if (first) {
        c->savedCurPara = c->curPara;
        c->savedSentPara = c->sentPara;
        c->savedCurChar = c->curChar;
        c->savedSentChar = c->sentChar;
        c->savedPrevSentChar = c->prevSentChar;
        for (const FlagPair &f : kSavedFlags) c->*f.saved = c->*f.flag;
        saveMainState(c);
    }
    for (const FlagPair &f : kSavedFlags) c->*f.flag = 0;
    c->readingHeader = which == 0 ? 1 : 0;
    c->readingFooter = which == 1 ? 1 : 0;
    c->headerDone = c->footerDone = 0;
    emptyWindow(c);
    resetParaFormat(c);
    clearMainState(c);
    c->streamOpen = 1;
    ++c->streamSerial;
    return FFF_OK;
}

int32_t closeStream(FffContext *c) {
    if (!c->streamOpen) return FFF_OK;
    if (!seekDocument(c, c->savedDocPos, nullptr)) return FFF_FAILED;
    c->curPara = c->savedCurPara;
    c->sentPara = c->savedSentPara;
    c->curChar = c->savedCurChar;
    c->sentChar = c->savedSentChar;
    c->prevSentChar = c->savedPrevSentChar;
    for (const FlagPair &f : kSavedFlags) {
        c->*f.flag = c->*f.saved;
        c->*f.saved = 0;
    }
    c->readingHeader = c->readingFooter = 0;
    c->headerDone = c->footerDone = 0;
    c->docPos = c->savedDocPos;
    emptyWindow(c);
    restoreMainState(c);
    c->formatDirty = 1;
    c->streamOpen = 0;
    return FFF_OK;
}

}  // namespace fff
