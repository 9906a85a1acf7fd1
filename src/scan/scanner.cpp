// The markup scanner: one pass over the input window, split into text runs, line
// ends and tags.
//
// Choices of this reader where the format leaves them open:
// - Stray control bytes (0x00-0x07, TAB, 0x0B, 0x0C) are dropped like line ends and,
//   like a line end, end the text run before them.
// - A tag longer than the window (no ">" in a window that the tag fills from its
//   first byte) is not dispatched: its bytes are dropped up to and including its ">",
//   however many windows on that is, and reading goes on after it.
// - A document that ends inside a tag drops the unfinished bytes; the fill then
//   reports 100.
// - Region skips (comments, header and footer definitions) resume in the next pass,
//   before the output test, since they write nothing.
// - Before each step the scanner checks that the step fits the space left in the
//   host's buffer, not only the nine-tenths mark: a step that does not fit is left
//   for the next fill, and a text run that does not fit even an empty buffer is
//   split. Steps that fit (always so when the buffer's last tenth holds the largest
//   step) give exactly the records of the unchecked scan.
#include <cstring>

#include "format/flush.h"
#include "scan/regions.h"
#include "scan/scanner.h"
#include "scan/textrun.h"
#include "scan/writer.h"
#include "tags/dispatch.h"

namespace fff {

namespace {

// Room a tag step needs in a buffer that already holds records of this fill. Tags
// whose records are bounded stay well below it (the flush and an object record);
// tags that expand definitions may write more and then spill.
constexpr uint32_t kTagReserve = 1024;

enum StepResult { kStepDone, kStepStop, kStepNoRoom, kStepRefused };

void countDocPos(FffContext *c) {
    if (!c->readingHeader && !c->readingFooter)
        c->docPos += static_cast<uint32_t>(c->scanPos - c->countedPos);
    c->countedPos = c->scanPos;
}

uint32_t spaceLeft(const FffContext *c) { return static_cast<uint32_t>(c->outEnd - c->outCursor); }
bool bufferEmpty(const FffContext *c) { return c->outCursor == c->outStart; }

// A text run, or the "<" of a doubled "<<" (consumed bytes: advance).
StepResult textStep(FffContext *c, const uint8_t *text, uint32_t n, uint32_t advance) {
    if (c->summaryScan) {
        c->scanPos += advance;
        return kStepDone;
    }
    const bool flush = c->formatDirty && !c->popupSkip;
    const bool drop = c->skipUntilTag || c->popupSkip || c->inNote;
    const uint32_t textBytes = drop ? 0 : kTextHead + n;
    // The exact flush size matters only near the buffer's end.
    const uint32_t flushBytes = !flush ? 0 : spaceLeft(c) >= kMaxFlush + textBytes ? kMaxFlush : flushSize(c);
    if (flushBytes + textBytes > spaceLeft(c)) {
        if (!bufferEmpty(c)) return kStepNoRoom;
        if (flushBytes + (drop ? 0 : kTextHead + 1) > spaceLeft(c)) return kStepRefused;
        // Not even an empty buffer holds the whole run: write what fits, the rest of
        // the run is the next step. A doubled "<" is one byte and never gets here.
        n = spaceLeft(c) - flushBytes - kTextHead;
        advance = n;
    }
    c->scanPos += advance;
    if (flush) flushFormat(c);
    if (!drop) writeText(c, text, n);
    return kStepDone;
}

StepResult dropStep(FffContext *c) {
    uint8_t *p = c->scanPos;
    while (p < c->windowEnd) {
        uint8_t cls = byteClass(*p);
        if (cls != kClassLineEnd && cls != kClassStray) break;
        ++p;
    }
    c->scanPos = p;
    return kStepDone;
}

// The tag (or part of one) at lt cannot be completed inside this window.
StepResult carryOver(FffContext *c, uint8_t *lt) {
    if (lt == c->window && c->windowEnd == c->window + kWindowSize) {
        c->longTagSkip = 1;
        c->scanPos = c->windowEnd;
        return kStepDone;
    }
    if (c->inputEnded) {
        c->scanPos = c->windowEnd;
        return kStepDone;
    }
    c->scanPos = lt;
    c->carryLen = static_cast<int32_t>(c->windowEnd - lt);
    return kStepStop;
}

StepResult tagStep(FffContext *c) {
    uint8_t *lt = c->scanPos;
    if (lt + 1 >= c->windowEnd) return carryOver(c, lt);
    if (lt[1] == '<') return textStep(c, lt, 1, 2);
    if (!c->summaryScan && !bufferEmpty(c) && spaceLeft(c) < kTagReserve) return kStepNoRoom;

    const bool closing = lt[1] == '/';
    uint8_t *name = lt + 1 + (closing ? 1 : 0);
    if (name + 2 >= c->windowEnd) return carryOver(c, lt);
    uint8_t *after = name + 2;
    uint8_t *argStart = nullptr;
    uint8_t *gt = after;
    if (*after != '>') {
        argStart = after + (*after == ':' ? 1 : 0);
        gt = static_cast<uint8_t *>(
            std::memchr(argStart, '>', static_cast<size_t>(c->windowEnd - argStart)));
        if (!gt) return carryOver(c, lt);
    }

    c->closingTag = closing ? 1 : 0;
    c->tagName[0] = static_cast<char>(name[0]);
    c->tagName[1] = static_cast<char>(name[1]);
    c->tagName[2] = '\0';
    if (c->popupSkip && std::strcmp(c->tagName, "LT") == 0) {
        c->popupSkip = 0;
    } else if (c->skipUntilTag &&
               (std::strcmp(c->tagName, "HD") == 0 || std::strcmp(c->tagName, c->skipEndTag) == 0)) {
        c->skipUntilTag = 0;
    }

    if (!c->popupSkip && !c->skipUntilTag) {
        const char *arg = reinterpret_cast<const char *>(argStart);
        int32_t len = argStart ? static_cast<int32_t>(gt - argStart) : 0;
        dispatchTag(c, c->tagName, arg, len);
    }
    c->scanPos = gt + 1;

    // A region opens with the next tag that has no argument, whether or not it was
    // dispatched; the skip starts right after its ">".
    if (!argStart) {
        if (c->inComment) {
            beginRegion(c, kRegionComment);
        } else if (c->inHeaderDef && !c->readingHeader) {
            beginRegion(c, kRegionHeader);
        } else if (c->inFooterDef && !c->readingFooter) {
            beginRegion(c, kRegionFooter);
        }
        if (c->regionKind != kRegionNone) skipRegion(c);
    }
    return kStepDone;
}

StepResult continueLongTag(FffContext *c) {
    size_t left = static_cast<size_t>(c->windowEnd - c->scanPos);
    auto *gt = static_cast<uint8_t *>(std::memchr(c->scanPos, '>', left));
    if (gt) {
        c->longTagSkip = 0;
        c->scanPos = gt + 1;
    } else {
        c->scanPos = c->windowEnd;
    }
    return kStepDone;
}

}  // namespace

ScanResult scanWindow(FffContext *c, uint8_t *bufferStart) {
    bool noRoom = false;
    bool refused = false;
    while (c->scanPos < c->windowEnd) {
        if (c->carryLen != 0 || c->headerDone || c->footerDone) break;
        StepResult r;
        if (c->regionKind != kRegionNone) {
            skipRegion(c);
            continue;
        }
        if (c->longTagSkip) {
            continueLongTag(c);
            continue;
        }
        if (!c->summaryScan) {
            // An empty buffer always gets its first step tried, so that a buffer whose
            // nine tenths round down to 0 still makes progress or reports failure.
            const uint32_t written = static_cast<uint32_t>(c->outCursor - bufferStart);
            if ((written >= c->outLimit && written > 0) || c->spilling) break;
        } else if (c->defsDone) {
            break;
        }
        countDocPos(c);
        switch (byteClass(*c->scanPos)) {
            case kClassTagStart:
                r = tagStep(c);
                break;
            case kClassText: {
                const uint8_t *start = c->scanPos;
                const uint8_t *end = findTextEnd(start, c->windowEnd);
                uint32_t n = static_cast<uint32_t>(end - start);
                r = textStep(c, start, n, n);
                break;
            }
            default:
                r = dropStep(c);
                break;
        }
        if (r == kStepNoRoom) {
            noRoom = true;
            break;
        }
        if (r == kStepRefused) {
            refused = true;
            break;
        }
        ++c->stepsTaken;
        if (r == kStepStop) break;
    }
    if (c->summaryScan) return kScanOk;
    if (!c->readingHeader && !c->readingFooter && !c->headerDone && !c->footerDone) countDocPos(c);
    else c->countedPos = c->scanPos;
    const uint32_t written = static_cast<uint32_t>(c->outCursor - bufferStart);
    if (noRoom || refused || c->spilling || (written >= c->outLimit && written > 0))
        c->bufferFull = 1;
    return refused ? kScanRefused : kScanOk;
}

}  // namespace fff
