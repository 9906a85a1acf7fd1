// Header and footer definitions and their streams, and the tags that hide text:
// comments (CM), notes (NT), hidden text (HD) and the end of popup text (LT). The
// scanner does the skipping; these handlers switch its modes.
//
// Choices: docs/choices.md, Links, headers and footers, information.
//
// Only destinations are shared between the main text and a stream, as they must be
// for a header's link to find them: a destination that a stream names first takes
// the next id, and later ones number on from it.
#include "parts/parts.h"

#include <cstring>

#include "format/flush.h"
#include "format/state.h"
#include "reader/host.h"
#include "links/links.h"
#include "scan/modes.h"
#include "scan/scanner.h"
#include "scan/window.h"
#include "out/writer.h"
#include "args/argument.h"
#include "tags/definitions.h"
#include "tags/expand.h"
#include "tags/handlers.h"

namespace fff {

namespace {

// The fields of one part (header or footer), so that HE and FO share their code.
// The header or footer state of the page setup is the format subsystem's: read
// here, set through setPartState.
struct PartFields {
    bool header;
    bool &inDef;
    bool &reading;
    bool &done;
    const int32_t &state;
    uint32_t &pos;
    uint32_t &contentPos;
    bool &contentSeen;
    uint32_t &end;
    uint32_t &contentEnd;
};

PartFields headerFields(FffContext *c) {
    return {true,
            c->text.parts.inHeaderDef,
            c->parts.readingHeader,
            c->parts.headerDone,
            c->text.format.page.headerState,
            c->parts.headerPos,
            c->parts.headerContentPos,
            c->parts.headerContentSeen,
            c->parts.headerEnd,
            c->parts.headerContentEnd};
}
PartFields footerFields(FffContext *c) {
    return {false,
            c->text.parts.inFooterDef,
            c->parts.readingFooter,
            c->parts.footerDone,
            c->text.format.page.footerState,
            c->parts.footerPos,
            c->parts.footerContentPos,
            c->parts.footerContentSeen,
            c->parts.footerEnd,
            c->parts.footerContentEnd};
}

// The state after a definition's region skip is -1 exactly when its body was empty
// (or when there never was one); 0 and -2 both mean it had content.
void newDefinition(FffContext *c, PartFields f) {
    if (f.state != -1 && f.pos == c->text.scan.docPos) return;
    if (f.state != -1) {
        f.contentPos = f.pos;
        f.contentEnd = f.end;
        f.contentSeen = 1;
    }
    f.pos = c->text.scan.docPos;
    f.end = 0;
    setPartState(c, f.header, 0);
}

// Where a stream of the part starts: the latest definition, unless it was empty and
// an earlier one had content. A part never defined starts at the document's start.
uint32_t partStart(const PartFields &f) {
    if (f.state == -1 && f.contentSeen) return f.contentPos;
    return f.pos;
}
// And where it ends: where the main text's skip of that definition ended, or (0) at
// the end of the document when the skip has not ended or there was none.
uint32_t partEnd(const PartFields &f) {
    if (f.state == -1 && f.contentSeen) return f.contentEnd;
    return f.end;
}

void partTag(FffContext *c, PartFields f) {
    if (f.inDef) {
        if (f.reading) {
            f.reading = 0;
            f.done = 1;
        }
        f.inDef = 0;
        return;
    }
    // Only the main text defines parts. A stream counts as open until fffCloseStream,
    // also after its closing tag: a definition string that goes on past that tag
    // (an FO from an expansion) must not move the main text's positions.
    if (!c->parts.streamOpen) {
        newDefinition(c, f);
        markGroupsChanged(c, kChangedPage);  // the header or footer state
    }
    f.inDef = 1;
    // The definition's body is skipped as a region from the next tag without an
    // argument on: the scanner's quick steps leave that to its general way.
    scanModesChanged(c);
}

// Positions the document stream at pos, by way of its start (a seek to 0 first).
bool seekDocument(FffContext *c, uint32_t pos, bool *movedToStart) {
    HostStream *s = c->docStream;
    if (movedToStart) *movedToStart = false;
    if (!s) return false;
    if (!streamSeek(s, 0, 0)) return false;
    if (movedToStart) *movedToStart = true;
    // The host's seek takes an i32 offset; positions past 2 GiB cannot be reached.
    if (!streamSeek(s, static_cast<int32_t>(pos), 0)) return false;
    c->parts.seekBackPending = false;
    return true;
}

}  // namespace

void handleHE(FffContext *c, const char *, int32_t) { return partTag(c, headerFields(c)); }
void handleFO(FffContext *c, const char *, int32_t) { return partTag(c, footerFields(c)); }

// Also in the closing form: a stray </CM> opens a comment that runs to the next </CM>.
void handleCM(FffContext *c, const char *, int32_t) { startComment(c); }

void handleNT(FffContext *c, const char *, int32_t) { toggleNote(c); }

void handleHD(FffContext *c, const char *argument, int32_t length) {
    if (!argument || length <= 0) {
        // The scanner ends hidden text at any HD before dispatching it; when this one
        // did, the formatting held back is sent.
        if (takeHiddenTextEnded(c)) setFormatPending(c, true);
        return;
    }
    const char sign = ArgCursor(argument, length).peek();
    if (sign == '+')
        hideTextUntilThisTag(c);
    else if (sign == '-')
        endHiddenText(c);
    // Pending formatting waits while text is hidden and goes out with the next text.
    setFormatPending(c, !hidingText(c));
}

void handleLT(FffContext *c, const char *, int32_t) { endPopupSkip(c); }

void handleGI(FffContext *c, const char *, int32_t) {
    if (!readingPart(c) || !c->info.ttText || c->info.summaryScan) return;
    if (c->text.format.formatPending) flushFormat(c);
    const auto *title = reinterpret_cast<const uint8_t *>(c->info.ttText);
    size_t left = std::strlen(c->info.ttText);
    // An empty title still gives its (empty) text record.
    do {
        const uint32_t n = left > kWindowSize ? kWindowSize : static_cast<uint32_t>(left);
        writeText(c, title, n);
        title += n;
        left -= n;
    } while (left > 0);
}

void handleGP(FffContext *c, const char *, int32_t) {
    if (!readingPart(c) || c->info.summaryScan) return;
    if (c->text.format.formatPending) flushFormat(c);
    writePageNumber(c);
}

namespace {

bool takePartClosed(FffContext *c) {
    if (!c->parts.headerDone && !c->parts.footerDone) return false;
    c->parts.headerDone = c->parts.footerDone = false;
    c->parts.streamEnded = true;
    return true;
}

void endPartWithInput(FffContext *c) {
    c->parts.readingHeader = c->parts.readingFooter = false;
    c->text.parts.inHeaderDef = c->text.parts.inFooterDef = false;
    c->parts.streamEnded = true;
}

void endPartDefinition(FffContext *c, bool header, bool hadContent, uint32_t endPos) {
    PartFields f = header ? headerFields(c) : footerFields(c);
    if (!readingPart(c)) f.end = endPos;
    if (!hadContent) {
        setPartState(c, f.header, -1);
    }
    f.inDef = 0;
}

bool documentInPlace(FffContext *c) {
    return !c->parts.seekBackPending || seekDocument(c, c->scan.streamPos, nullptr);
}

}  // namespace

bool partProgress(FffContext *c, const PartProgress &progress) {
    switch (progress.step) {
        case PartStep::kFillStarts:
            return documentInPlace(c);
        case PartStep::kTakeClosed:
            return takePartClosed(c);
        case PartStep::kInputEnded:
            endPartWithInput(c);
            return true;
        case PartStep::kHeaderDefinitionEnded:
        case PartStep::kFooterDefinitionEnded:
            endPartDefinition(c, progress.step == PartStep::kHeaderDefinitionEnded, progress.hadContent,
                              progress.endPos);
            return true;
    }
    return false;
}

// Switching the text being read: the window is emptied (the next fill reads from
// the stream's new position) and the text's reading state is set aside or put back
// whole, as one TextFlow.
int32_t openStream(FffContext *c, int32_t which) {
    // One stream at a time: a second open would set the stream's state aside as the
    // main text's, and the close would then put the stream's state back.
    if (c->parts.streamOpen) return FFF_FAILED;
    if (which == 0 || which == 1) {
        HostStream *s = c->docStream;
        const int32_t told = s ? streamTell(s) : 0;
        const PartFields f = which == 0 ? headerFields(c) : footerFields(c);
        const uint32_t start = partStart(f);
        bool moved = false;
        if (!seekDocument(c, start, &moved)) {
            if (moved) {
                // The stream left the main text's position: put it back, or have the
                // next fill try again before it reads.
                streamMovedTo(c, static_cast<uint32_t>(told > 0 ? told : 0));
                if (!seekDocument(c, c->scan.streamPos, nullptr)) c->parts.seekBackPending = true;
            }
            return FFF_FAILED;
        }
        streamMovedTo(c, start);
        openPartDefinitions(c, which, start);
        c->parts.streamLimit = partEnd(f);
    }
    c->mainText = c->text;
    c->parts.readingHeader = which == 0;
    c->parts.readingFooter = which == 1;
    c->parts.headerDone = c->parts.footerDone = false;
    // Any other value names no text: the state is set aside and reset as for a
    // header, and the stream is empty (its first fill reports 100 and writes nothing),
    // so the main text's bytes are never read as a stream's.
    c->parts.streamEnded = !(which == 0 || which == 1);
    emptyWindow(c);
    // The stream starts with no mode, no style, no link and nothing pending; what was
    // sent stays as the host last saw it, so the stream's first flush reports the
    // differences from that. Its paragraph reset takes the sent borders and shading
    // back to the default where they were overridden.
    resetScanModes(c);
    startStreamFormat(c);
    clearStyles(c);
    clearLinks(c);
    c->text.parts = PartFlow{};
    c->parts.streamOpen = true;
    ++c->parts.streamSerial;
    return FFF_OK;
}

int32_t closeStream(FffContext *c) {
    // Nothing to put back: the main text's state is the context's, untouched.
    if (!c->parts.streamOpen) return FFF_FAILED;
    bool moved = false;
    if (!seekDocument(c, c->mainText.scan.docPos, &moved)) {
        if (moved) streamMovedTo(c, 0);
        return FFF_FAILED;
    }
    streamMovedTo(c, c->mainText.scan.docPos);
    c->text = c->mainText;
    c->mainText = TextFlow{};
    c->parts.readingHeader = c->parts.readingFooter = false;
    c->parts.headerDone = c->parts.footerDone = false;
    c->parts.streamEnded = false;
    // A region skip or a long tag of the main text in progress resumes at docPos.
    emptyWindow(c);
    c->parts.streamOpen = false;
    closePartDefinitions(c);
    return FFF_OK;
}

}  // namespace fff
