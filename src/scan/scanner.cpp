// The markup scanner: one pass over the input window, split into text runs, line
// ends and tags.
//
// Choices: docs/choices.md, Reading and output.
#include <cstring>

#include "scan/hooks.h"
#include "scan/regions.h"
#include "scan/scanner.h"
#include "scan/textrun.h"
#include "out/writer.h"

namespace fff {

namespace {

// Room a tag step needs in a buffer that already holds records of this fill. Tags
// whose records are bounded stay well below it (the flush and an object record);
// tags that expand definitions may write more and then wait (out/waiting.h).
constexpr uint32_t kTagReserve = 1024;
static_assert(kTagReserve >= rec::kMaxFlush + rec::kObjectFixed + kMaxPath);

enum StepResult { kStepDone, kStepStop, kStepNoRoom, kStepRefused };

void countDocPos(FffContext *c) {
    if (!c->parts.reading()) {
        c->text.scan.docPos += static_cast<uint32_t>(c->scan.scanPos - c->scan.countedPos);
        // The bounds grow with the document as far as it has been scanned, not as far
        // as the window has read ahead: where an expansion meets its bound then does
        // not depend on the host's buffer or read sizes.
        documentScannedTo(c->text.budget, c->text.scan.docPos);
    }
    c->scan.countedPos = c->scan.scanPos;
}

uint32_t spaceLeft(const FffContext *c) { return static_cast<uint32_t>(c->out.outEnd - c->out.outCursor); }
bool bufferEmpty(const FffContext *c) { return c->out.outCursor == c->out.outStart; }

// A text run, or the "<" of a doubled "<<" (consumed bytes: advance).
StepResult textStep(FffContext *c, const uint8_t *text, uint32_t n, uint32_t advance) {
    if (c->info.summaryScan) {
        c->scan.scanPos += advance;
        return kStepDone;
    }
    const bool flush = c->text.format.formatPending && !c->text.scan.popupSkip;
    const bool drop = c->text.scan.skipUntilTag || c->text.scan.popupSkip || c->text.scan.inNote;
    const uint32_t textBytes = drop ? 0 : rec::kTextHead + n;
    // The exact flush size matters only near the buffer's end.
    const uint32_t flushBytes = !flush                                       ? 0
                                : spaceLeft(c) >= rec::kMaxFlush + textBytes ? rec::kMaxFlush
                                                                             : flushSize(c);
    if (flushBytes + textBytes > spaceLeft(c)) {
        if (!bufferEmpty(c)) return kStepNoRoom;
        if (flushBytes + (drop ? 0 : rec::kTextHead + 1) > spaceLeft(c)) return kStepRefused;
        // Not even an empty buffer holds the whole run: write what fits, the rest of
        // the run is the next step. A doubled "<" is one byte and never gets here.
        n = spaceLeft(c) - flushBytes - rec::kTextHead;
        advance = n;
    }
    c->scan.scanPos += advance;
    if (flush) flushFormat(c);
    if (!drop) writeText(c, text, n);
    return kStepDone;
}

StepResult dropStep(FffContext *c) {
    uint8_t *p = c->scan.scanPos;
    while (p < c->scan.windowEnd) {
        uint8_t cls = byteClass(*p);
        if (cls != kClassLineEnd && cls != kClassStray) break;
        ++p;
    }
    c->scan.scanPos = p;
    return kStepDone;
}

// The tag (or part of one) at lt cannot be completed inside this window.
StepResult carryOver(FffContext *c, uint8_t *lt) {
    if (lt == c->scan.window && c->scan.windowEnd == c->scan.window + kWindowSize) {
        c->text.scan.longTagSkip = true;
        c->scan.scanPos = c->scan.windowEnd;
        return kStepDone;
    }
    if (c->scan.inputEnded) {
        c->scan.scanPos = c->scan.windowEnd;
        return kStepDone;
    }
    c->scan.scanPos = lt;
    c->scan.carryLen = static_cast<int32_t>(c->scan.windowEnd - lt);
    return kStepStop;
}

// A region opens with the next tag that has no argument, whether or not it was
// dispatched; the skip starts right after its ">" (scanPos).
void openRegionAfterTag(FffContext *c) {
    if (c->text.scan.inComment) {
        beginRegion(c, kRegionComment);
    } else if (c->text.parts.inHeaderDef && !c->parts.readingHeader) {
        beginRegion(c, kRegionHeader);
    } else if (c->text.parts.inFooterDef && !c->parts.readingFooter) {
        beginRegion(c, kRegionFooter);
    }
    if (c->text.scan.regionKind != kRegionNone) skipRegion(c);
}

StepResult tagStep(FffContext *c) {
    uint8_t *lt = c->scan.scanPos;
    if (lt + 1 >= c->scan.windowEnd) return carryOver(c, lt);
    if (lt[1] == '<') return textStep(c, lt, 1, 2);
    if (!c->info.summaryScan && !bufferEmpty(c) && spaceLeft(c) < kTagReserve) return kStepNoRoom;

    const bool closing = lt[1] == '/';
    uint8_t *name = lt + 1 + (closing ? 1 : 0);
    if (name + 2 >= c->scan.windowEnd) return carryOver(c, lt);
    uint8_t *after = name + 2;
    uint8_t *argStart = nullptr;
    uint8_t *gt = after;
    if (*after != '>') {
        argStart = after + (*after == ':' ? 1 : 0);
        gt = static_cast<uint8_t *>(
            std::memchr(argStart, '>', static_cast<size_t>(c->scan.windowEnd - argStart)));
        if (!gt) return carryOver(c, lt);
    }

    c->scan.closingTag = closing;
    c->scan.tagName[0] = static_cast<char>(name[0]);
    c->scan.tagName[1] = static_cast<char>(name[1]);
    c->scan.tagName[2] = '\0';
    if (c->text.scan.popupSkip && std::strcmp(c->scan.tagName, "LT") == 0) {
        c->text.scan.popupSkip = false;
    } else if (c->text.scan.skipUntilTag && (std::strcmp(c->scan.tagName, "HD") == 0 ||
                                             std::strcmp(c->scan.tagName, c->text.scan.skipEndTag) == 0)) {
        c->text.scan.skipUntilTag = false;
    }

    if (!c->text.scan.popupSkip && !c->text.scan.skipUntilTag) {
        const char *arg = reinterpret_cast<const char *>(argStart);
        int32_t len = argStart ? static_cast<int32_t>(gt - argStart) : 0;
        dispatchTag(c, c->scan.tagName, arg, len);
    }
    c->scan.scanPos = gt + 1;

    if (!argStart) openRegionAfterTag(c);
    return kStepDone;
}

StepResult continueLongTag(FffContext *c) {
    size_t left = static_cast<size_t>(c->scan.windowEnd - c->scan.scanPos);
    auto *gt = static_cast<uint8_t *>(std::memchr(c->scan.scanPos, '>', left));
    if (gt) {
        c->text.scan.longTagSkip = false;
        c->scan.scanPos = gt + 1;
    } else {
        c->scan.scanPos = c->scan.windowEnd;
    }
    return kStepDone;
}

}  // namespace

void resetScanModes(FffContext *c) {
    const uint32_t docPos = c->text.scan.docPos;
    c->text.scan = ScanFlow{};
    c->text.scan.docPos = docPos;
}

namespace {

// The output is at its nine-tenths mark. An empty buffer always gets its first step
// tried, so that a buffer whose nine tenths round down to 0 still makes progress or
// reports failure.
bool outputFull(const FffContext *c, const uint8_t *bufferStart) {
    const uint32_t written = static_cast<uint32_t>(c->out.outCursor - bufferStart);
    return written >= c->out.outLimit && written > 0;
}

// One step of whatever starts at scanPos.
StepResult takeStep(FffContext *c) {
    countDocPos(c);
    switch (byteClass(*c->scan.scanPos)) {
        case kClassTagStart:
            return tagStep(c);
        case kClassText: {
            const uint8_t *start = c->scan.scanPos;
            const uint32_t n =
                static_cast<uint32_t>(findTextEnd(start, c->scan.windowEnd, c->scan.textSearch) - start);
            return textStep(c, start, n, n);
        }
        default:
            return dropStep(c);
    }
}

// None of the rare modes is on: no carry, no finished header or footer, no region or
// long tag being skipped, not a summary, no record waiting.
bool plainMode(FffContext *c) {
    return c->scan.carryLen == 0 && !c->parts.headerDone && !c->parts.footerDone &&
           c->text.scan.regionKind == kRegionNone && !c->text.scan.longTagSkip && !c->info.summaryScan &&
           (nothingWaits(c) || waitingBytes(c) == 0);
}

// One step of the plain mode in the general way, with every room and mode test.
// tag tells whether it was a tag step, after which the modes may have changed.
StepResult plainStep(FffContext *c, bool *tag) {
    const uint8_t *start = c->scan.scanPos;
    const uint8_t cls = byteClass(*start);
    if (cls == kClassText) {
        const uint32_t n =
            static_cast<uint32_t>(findTextEnd(start, c->scan.windowEnd, c->scan.textSearch) - start);
        return textStep(c, start, n, n);
    }
    if (cls == kClassTagStart) {
        countDocPos(c);
        *tag = true;
        return tagStep(c);
    }
    return dropStep(c);
}

// No text mode is on (no note, popup or hidden text: text is written and every tag
// dispatched), no region waits for its opening tag (a comment, a header or footer
// definition), the main text is read and the tag table is built: the condition of
// the quick steps besides the plain mode. Each of these modes is turned on by a tag
// whose work calls scanModesChanged, which stops the quick steps after it.
bool quietText(const FffContext *c) {
    return !c->text.scan.skipUntilTag && !c->text.scan.popupSkip && !c->text.scan.inNote &&
           !c->text.scan.inComment && !c->text.parts.inHeaderDef && !c->text.parts.inFooterDef &&
           c->tags.lookup == nullptr && !c->parts.reading();
}

// Below this output position no quick step needs a room test or can reach the
// output's mark: a text run (a window at most) fits after the largest flush, and so
// does a tag step's reserve. A buffer too small for that gives its start: every step
// there is taken in the general way. Nor can a tag put a record to wait and leave the
// next step quick: a record waits when it is longer than the room left, which is
// then less than this slack.
constexpr uint32_t kQuickSlack = rec::kMaxFlush + rec::kMaxText;
static_assert(kQuickSlack >= kTagReserve && kQuickSlack > rec::kMaxRecord);
// A padded run reads no further than the window's padding and writes no more than
// the longest run.
static_assert(kWindowPadding >= kPaddedRun && kWindowSize >= kPaddedRun);
#if FFF_TEXT_SEARCH_SSE2
static_assert(kWindowPadding >= kStopReach && kWindowStop != 0x08);
#endif
// The stop byte after the window's bytes ends every text run and is dropped like a
// line end, so the quick steps find the window's end where they drop bytes.
static_assert(kByteClass.cls[kWindowStop] >= kClassLineEnd);
// The tag stop follows the stop byte; a search from the window's end reads 16 bytes.
// A tag's second byte and its name's are read up to the tag stop.
// (The word search reads 4.)
static_assert(kWindowPadding >= 2 + 16 && kWindowStop != kWindowTagStop && kWindowStop != '<' &&
              kWindowStop != '/');

// A name's two bytes to its slot in kLetterIndex as the sum of two parts, one per
// byte: a byte that is no upper-case letter gives a part no sum of letters' parts
// reaches, so a single test of the sum tells a name that is no pair of letters.
struct LetterSlots {
    static constexpr uint16_t kNoLetter = 2 * kTagLetters * kTagLetters;
    uint16_t first[256];
    uint16_t second[256];
    constexpr LetterSlots() : first{}, second{} {
        for (int b = 0; b < 256; ++b) first[b] = second[b] = kNoLetter;
        for (int b = 'A'; b <= 'Z'; ++b) {
            first[b] = static_cast<uint16_t>((b - 'A') * kTagLetters);
            second[b] = static_cast<uint16_t>(b - 'A');
        }
    }
};
inline constexpr LetterSlots kLetterSlots{};

const uint8_t *roomyLimit(const FffContext *c) {
    const auto size = static_cast<uint32_t>(c->out.outEnd - c->out.outStart);
    uint32_t limit = size > kQuickSlack ? size - kQuickSlack : 0;
    if (c->out.outLimit < limit) limit = c->out.outLimit;
    return c->out.outStart + limit;
}

// The flush before a text written where the room is known. It reads nothing of the
// scan's position or of the text, so it may come before the run's end is searched
// (where no call then stands between the search and its record).
inline void quickFlush(FffContext *c) {
    // Below the roomy limit the buffer holds the largest flush.
    if (c->text.format.formatPending) flushFormatWithRoom(c);
}

// The quick steps go on: the output is below the roomy limit and no mode changed.
inline bool quickGoesOn(const FffContext *c) {
    return reinterpret_cast<uintptr_t>(c->out.outCursor) < c->scan.quickLimit;
}

// An address modulo 2^32: within one window the difference of two of them is the
// difference of the positions, as docPos counts it.
inline uint32_t addressBits(const uint8_t *p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Whether the tag at lt (its "<", read whole in the window) has no argument.
inline bool bareTag(const uint8_t *lt) { return lt[lt[1] == '/' ? 4 : 3] == '>'; }

// The end of the text run at text, below end.
template <TextSearch kSearch>
[[gnu::always_inline]] inline uint8_t *quickTextEnd(uint8_t *const text, const uint8_t *const end) {
#if FFF_TEXT_SEARCH_SSE2
    // The window's stop byte ends the run at the window's end at the latest.
    if constexpr (kSearch == kTextSearchSse2) return const_cast<uint8_t *>(findTextEndStopped(text));
#endif
    return const_cast<uint8_t *>(findTextEnd(text, end, kSearch));
}

// A text run at text in the quiet plain mode, flushed and written; returns its end
// (a tag, a line end, a stray control byte or end).
template <TextSearch kSearch>
[[gnu::always_inline]] inline uint8_t *quickTextRun(FffContext *c, uint8_t *const text,
                                                    const uint8_t *const end) {
    quickFlush(c);
    uint8_t *const p = quickTextEnd<kSearch>(text, end);
    // Below the roomy limit the buffer holds a padded run after the flush.
    placeTextPadded(c, text, static_cast<uint32_t>(p - text));
    return p;
}

// The ">" that ends the argument at argStart, which is at most end, the window's end;
// one at or past end tells that the window cuts the tag.
template <TextSearch kSearch>
[[gnu::always_inline]] inline const uint8_t *quickTagEnd(const uint8_t *const argStart,
                                                         const uint8_t *const end) {
#if FFF_TEXT_SEARCH_SSE2
    // The window's tag stop ends the search one byte past the end at the latest.
    if constexpr (kSearch == kTextSearchSse2) return findTagEndStoppedWide(argStart);
#endif
#if defined(__SSE2__)
    // Where SSE2 is part of the instruction set, the word search runs in tests only;
    // memchr keeps its copy of the steps small, which leaves the compiler's use of
    // registers in the other copy as it is.
    const uint8_t *const gt = findTagEnd(argStart, end, kSearch);
    return gt ? gt : end;
#else
    (void)end;
    return findTagEndStoppedWords(argStart);
#endif
}

// The tag at p (its "<"), in the quiet plain mode: a doubled "<" written as text, or
// the tag dispatched, p moved past it. False, p left at the tag, when the tag is the
// general way's (the window cuts it). docPos at a window position is docBase plus
// its addressBits.
template <TextSearch kSearch>
[[gnu::always_inline]] inline bool quickTag(FffContext *c, uint8_t *&p, const uint8_t *const end,
                                            const uint32_t docBase) {
    uint8_t *const at = p;
    // The window's two stop bytes are read where the tag runs into the end: the
    // first is neither "<" nor "/", so a "<<" or "</" lies in the window, and a
    // name cut by the end is found by the test of the byte after it.
    const uint8_t second = at[1];
    if (second == '<') {
        quickFlush(c);
        placeText(c, at, 1);
        p = at + 2;
        return true;
    }
    const bool closing = second == '/';
    const uint8_t *const name = at + 1 + (closing ? 1 : 0);
    const uint8_t n0 = name[0];
    const uint8_t n1 = name[1];
    const uint8_t *const after = name + 2;
    // The byte after the name lies in the window; a tag nearer the end is the
    // general way's.
    if (after >= end) return false;
    const uint8_t *argStart = nullptr;
    const uint8_t *gt = after;
    if (*after != '>') {
        argStart = after + (*after == ':' ? 1 : 0);
        // argStart is at most the window's end (the test of after above).
        gt = quickTagEnd<kSearch>(argStart, end);
        if (gt >= end) return false;
    }
    // Handlers read docPos at the tag's "<" (the main text is read: quietText);
    // countedPos is set when the quick steps end.
    const uint32_t docPos = docBase + addressBits(at);
    c->text.scan.docPos = docPos;
    documentScannedTo(c->text.budget, docPos);
    c->scan.closingTag = closing;
    // tagName[2] is the NUL the context was created with: no step writes another.
    c->scan.tagName[0] = static_cast<char>(n0);
    c->scan.tagName[1] = static_cast<char>(n1);
    // dispatchTag without a note open and with the table built.
    const uint32_t slot = uint32_t{kLetterSlots.first[n0]} + kLetterSlots.second[n1];
    if (slot < kTagLetters * kTagLetters) {
        const TagHandler h = kLetterIndex.handler[slot];
        if (h)
            h(c, reinterpret_cast<const char *>(argStart),
              argStart ? static_cast<int32_t>(gt - argStart) : 0);
    }
    p = const_cast<uint8_t *>(gt) + 1;
    return true;
}

// Steps in the quiet plain mode from p, which is below end, while quickGoesOn: as
// textStep, dropStep and tagStep would take them there, without their room and mode
// tests. The room and the modes are tested after each step that writes or
// dispatches; a run of line ends does neither. Returns at the window's end (p is
// end), once the output passed the roomy limit or a tag may have changed a mode
// (recheckModes), or at a tag the window cuts (p left at it). Every step taken moves
// p on.
template <TextSearch kSearch>
void quickSteps(FffContext *c, uint8_t *&pos, const uint8_t *const end) {
    uint8_t *p = pos;
    // Only the quick tags count docPos here; no handler reads or moves countedPos.
    uint8_t *const counted = c->scan.countedPos;
    const uint32_t countedDocPos = c->text.scan.docPos;
    const uint32_t docBase = countedDocPos - addressBits(counted);
    uint8_t cls = byteClass(*p);
    for (;;) {
        if (cls == kClassText) {
            p = quickTextRun<kSearch>(c, p, end);
            if (!quickGoesOn(c)) break;
            // A run ends at a tag, a line end, a stray control byte or the window's
            // stop byte.
            cls = byteClass(*p);
        }
        if (cls != kClassTagStart) {
            // Line ends and stray control bytes are dropped, up to the stop byte.
            do {
                if (p == end) break;
                cls = byteClass(*++p);
            } while (cls >= kClassLineEnd);
            // Still a byte to drop: the loop stopped at the window's end.
            if (cls >= kClassLineEnd) break;
            continue;
        }
        if (!quickTag<kSearch>(c, p, end, docBase)) break;
        if (!quickGoesOn(c)) {
            // A region opens after the tag that turned its mode on, when that tag has
            // no argument; its skip starts at scanPos. The tag is the last one counted.
            uint8_t *const lt = counted + (c->text.scan.docPos - countedDocPos);
            if (c->scan.recheckModes && bareTag(lt)) {
                c->scan.countedPos = lt;
                c->scan.scanPos = p;
                openRegionAfterTag(c);
                pos = c->scan.scanPos;
                return;
            }
            break;
        }
        cls = byteClass(*p);
    }
    c->scan.countedPos = counted + (c->text.scan.docPos - countedDocPos);
    pos = p;
}

void runQuickSteps(FffContext *c, uint8_t *&p, const uint8_t *end, TextSearch search) {
#if FFF_TEXT_SEARCH_SSE2
    if (search == kTextSearchSse2) return quickSteps<kTextSearchSse2>(c, p, end);
#else
    (void)search;
#endif
    quickSteps<kTextSearchWords>(c, p, end);
}

// The common path: steps in the plain mode until the window ends, the output
// reaches its mark, a step does not finish, or a tag step turns a rare mode on.
// Only a tag step can change a mode (text and line ends write text records whose
// room is checked before they are written). The modes are read once per pass and
// again after a tag that may have changed one (recheckModes), or before a step taken
// in the general way. While no text mode is on and the output has room to spare,
// steps are quick (quickSteps). docPos is counted before each tag, where handlers
// may read it, and by the caller at the end of the pass; text steps in between need
// no count of their own.
StepResult plainSteps(FffContext *c, const uint8_t *bufferStart) {
    const uint8_t *const roomy = roomyLimit(c);
    const TextSearch search = c->scan.textSearch;
    const uint8_t *const end = c->scan.windowEnd;
    c->scan.recheckModes = false;
    bool quiet = quietText(c);
    StepResult r = kStepDone;
    uint8_t *const start = c->scan.scanPos;
    uint8_t *p = start;
    while (p < end) {
        if (quiet && c->out.outCursor < roomy) {
            c->scan.quickLimit = reinterpret_cast<uintptr_t>(roomy);
            runQuickSteps(c, p, end, search);
            if (p == end) break;
            if (c->scan.recheckModes) {
                if (!plainMode(c)) break;
                c->scan.recheckModes = false;
                quiet = quietText(c);
                continue;
            }
            // The output passed the roomy limit, or the window cuts the tag at p.
        }
        // A quick tag before may have put records to wait (see kQuickSlack).
        c->scan.scanPos = p;
        if (outputFull(c, bufferStart) || !plainMode(c)) break;
        bool tag = false;
        r = plainStep(c, &tag);
        p = c->scan.scanPos;
        if (r != kStepDone) break;
        if (tag) {
            if (!plainMode(c)) break;
            c->scan.recheckModes = false;
            quiet = quietText(c);
        }
    }
    c->scan.scanPos = p;
    // Every step taken moves the scan on: the count tells whether any was.
    if (p != start) ++c->scan.stepsTaken;
    return r;
}

}  // namespace

ScanResult scanWindow(FffContext *c, uint8_t *bufferStart) {
    bool noRoom = false;
    bool refused = false;
    while (c->scan.scanPos < c->scan.windowEnd) {
        if (c->scan.carryLen != 0 || c->parts.headerDone || c->parts.footerDone) break;
        if (c->text.scan.regionKind != kRegionNone) {
            skipRegion(c);
            continue;
        }
        if (c->text.scan.longTagSkip) {
            continueLongTag(c);
            continue;
        }
        StepResult r = kStepDone;
        if (!c->info.summaryScan) {
            if (outputFull(c, bufferStart) || (!nothingWaits(c) && waitingBytes(c))) break;
            r = plainSteps(c, bufferStart);
        } else {
            if (c->expand.defsDone) break;
            // A summary writes nothing: each step is taken in the general way.
            r = takeStep(c);
            if (r == kStepDone) ++c->scan.stepsTaken;
        }
        if (r == kStepNoRoom) {
            noRoom = true;
            break;
        }
        if (r == kStepRefused) {
            refused = true;
            break;
        }
        if (r == kStepStop) {
            ++c->scan.stepsTaken;
            break;
        }
    }
    if (c->info.summaryScan) return kScanOk;
    if (!c->parts.reading() && !c->parts.headerDone && !c->parts.footerDone)
        countDocPos(c);
    else
        c->scan.countedPos = c->scan.scanPos;
    if (noRoom || refused || waitingBytes(c) || outputFull(c, bufferStart)) c->scan.resumeWindow = true;
    return refused ? kScanRefused : kScanOk;
}

}  // namespace fff
