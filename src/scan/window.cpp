// The input window and the fill loop. Every fill ends: each pass of the loop either
// consumes bytes of the stream or finds it exhausted.
//
// Choices: docs/choices.md, Reading and output; Documents of unknown size.
#include <cstring>

#include "scan/window.h"

#include "scan/hooks.h"
#include "scan/regions.h"
#include "scan/scanner.h"
#include "out/writer.h"
#include "reader/host.h"

namespace fff {

int32_t refill(FffContext *c) {
    uint32_t carry = c->scan.carryLen > 0 ? static_cast<uint32_t>(c->scan.carryLen) : 0;
    if (carry > kWindowSize) carry = kWindowSize;
    // The carried bytes start at scanPos and may overlap their destination.
    if (carry && c->scan.scanPos != c->scan.window) std::memmove(c->scan.window, c->scan.scanPos, carry);
    // The size given to fffInitDoc is the document's end: nothing past it is read,
    // so where the text ends does not depend on how much each read asked for. A
    // stream shorter than the size ends the document at its own end.
    uint32_t room = kWindowSize - carry;
    if (!c->scan.sizeUnknown) {
        const uint32_t left = c->scan.streamPos < c->scan.docSize ? c->scan.docSize - c->scan.streamPos : 0;
        if (left < room) room = left;
    }
    // A header or footer stream ends where the main text's skip of its definition
    // ended, also when its own scanner reads the closing text into a longer tag (a
    // stray "</H" before "</HE>").
    if (c->parts.streamOpen && c->parts.streamLimit != 0) {
        const uint32_t limit = c->parts.streamLimit;
        const uint32_t left = c->scan.streamPos < limit ? limit - c->scan.streamPos : 0;
        if (left < room) room = left;
    }
    int32_t n = 0;
    if (c->docStream && room > 0)
        n = streamRead(c->docStream, c->scan.window + carry, static_cast<int32_t>(room));
    c->scan.streamPos += static_cast<uint32_t>(n);
    c->scan.scanPos = c->scan.countedPos = c->scan.window;
    c->scan.windowEnd = c->scan.window + carry + static_cast<uint32_t>(n);
    // Ends the last text run of the window for the search that tests no end, and a
    // tag cut by the window's end before its name's second letter is read past it.
    *c->scan.windowEnd = kWindowStop;
    // Ends the quick steps' search for a tag's ">" one byte past the window.
    c->scan.windowEnd[1] = kWindowTagStop;
    c->scan.carryLen = 0;
    c->scan.inputEnded = n == 0;
    return n;
}

void startScan(FffContext *c) {
    emptyWindow(c);
    c->scan.textSearch = chooseTextSearch();
}

void startDocumentScan(FffContext *c, uint32_t size, bool sizeUnknown) {
    c->scan.sizeUnknown = sizeUnknown;
    c->scan.docSize = size;
    c->scan.streamPos = 0;
    c->scan.mainEnded = false;
}

void streamMovedTo(FffContext *c, uint32_t pos) { c->scan.streamPos = pos; }

void emptyWindow(FffContext *c) {
    c->scan.carryLen = 0;
    c->scan.resumeWindow = false;
    c->scan.scanPos = c->scan.windowEnd = c->scan.countedPos = c->scan.window;
    c->scan.inputEnded = false;
}

bool scanForSummary(FffContext *c) {
    if (refill(c) == 0) return false;
    // In summary mode the scan writes nothing: the buffer plays no part.
    scanWindow(c, nullptr);
    return true;
}

int32_t progressPercent(uint32_t docPos, uint32_t docSize) {
    if (docPos >= docSize) return 100;
    // Below 42949672 the product fits in 32 bits; above, double precision is exact
    // for these magnitudes and truncation gives the same floor.
    if (docSize < 42949672u) return static_cast<int32_t>(docPos * 100u / docSize);
    return static_cast<int32_t>(static_cast<double>(docPos) * 100.0 / static_cast<double>(docSize));
}

namespace {

bool windowExhausted(const FffContext *c) {
    return c->scan.carryLen == 0 && c->scan.scanPos >= c->scan.windowEnd;
}

int32_t capBelowDone(int32_t p) { return p > 99 ? 99 : p; }

// The main document's progress; a document of unknown size stays at 0 until its end.
int32_t mainProgress(const FffContext *c) {
    return c->scan.sizeUnknown ? 0 : progressPercent(c->text.scan.docPos, c->scan.docSize);
}

// The progress after a pass, in the order: a header or footer text that reached its
// end, the main document's position, an exhausted stream.
// Records of the text being read wait in its waiting area.
bool ownRecordsWait(FffContext *c) { return waitingBytes(c) != 0; }

// The main text is finished. A header or footer defined at its end (after the last
// text, or in a definition the end cut short) waits for a flush that will not come:
// it is announced here, before the 100 that ends the main text. Those records may
// have to wait for the next fill, which then reports the 100.
int32_t endMainText(FffContext *c) {
    endRegionWithInput(c);
    flushAnnouncementsAtEnd(c);
    if (ownRecordsWait(c)) return capBelowDone(mainProgress(c));
    return 100;
}

int32_t decideProgress(FffContext *c) {
    if (ownRecordsWait(c)) {
        // Records still wait in the waiting area: never report the end before they
        // have been handed out.
        return capBelowDone(mainProgress(c));
    }
    if (partProgress(c, {PartStep::kTakeClosed})) return 100;
    if (c->parts.reading()) {
        // A header or footer text is finished by its closing tag, not by the main
        // document's position, which stands still while it is read; a text whose
        // closing tag never comes ends with the stream.
        if (c->scan.inputEnded && windowExhausted(c)) {
            partProgress(c, {PartStep::kInputEnded});
            return 100;
        }
        return capBelowDone(mainProgress(c));
    }
    if ((c->scan.inputEnded && windowExhausted(c)) || mainProgress(c) >= 100) return endMainText(c);
    return mainProgress(c);
}

}  // namespace

int32_t fillBuffer(FffContext *c, uint8_t *buffer, int32_t *writtenOut, int32_t *percentOut,
                   uint32_t bufferSize) {
    if (!buffer) bufferSize = 0;
    beginOutput(c, buffer, bufferSize);

    int32_t status = FFF_OK;
    int32_t percent = 0;
    const bool mainText = !c->parts.streamOpen;
    if (c->info.summaryScan || c->parts.ended() || (mainText && c->scan.mainEnded)) {
        // A context used for a summary reports nothing more; nor does a header or
        // footer text once it has been reported finished, until fffCloseStream, nor
        // the main text once it has.
        percent = 100;
    } else if (bufferSize == 0 || !partProgress(c, {PartStep::kFillStarts})) {
        // Without a buffer no record fits: the fill is refused before anything is
        // read or scanned (the document is not even repositioned), so no step that
        // writes nothing (a tag, a skipped region) moves the text on without a
        // buffer, and the host may retry with one. A document stream a failed
        // stream switch left elsewhere is refused the same way.
        status = FFF_FAILED;
        percent = capBelowDone(mainProgress(c));
    } else if (ownRecordsWait(c) && (deliverWaiting(c), ownRecordsWait(c))) {
        if (c->out.outCursor == c->out.outStart) status = FFF_FAILED;
        percent = decideProgress(c);
    } else {
        const uint32_t stepsBefore = c->scan.stepsTaken;
        for (;;) {
            if (c->scan.resumeWindow)
                c->scan.resumeWindow = false;
            else
                refill(c);
            if (scanWindow(c, buffer) == kScanRefused && c->out.outCursor == buffer &&
                c->scan.stepsTaken == stepsBefore)
                status = FFF_FAILED;
            percent = decideProgress(c);
            if (status != FFF_OK || c->scan.resumeWindow || percent >= 100) break;
        }
    }
    if (c->out.outputLost) status = FFF_FAILED;
    if (mainText && percent >= 100) c->scan.mainEnded = true;
    if (writtenOut) *writtenOut = static_cast<int32_t>(c->out.outCursor - buffer);
    if (percentOut) *percentOut = percent;
    endOutput(c);
    return status;
}

}  // namespace fff
