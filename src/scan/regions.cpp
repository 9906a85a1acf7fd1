// Region skips: a comment, or a header or footer definition met in the main text,
// is passed over up to and including its closing text, across as many windows as
// it takes. The closing text may itself be cut by a window's end, so the match is
// kept as a count of matched bytes; bytes that began a match and turned out not to
// be the closing text belong to the body and go through the emptiness test in order.
#include "scan/regions.h"

#include <cstring>

#include "scan/hooks.h"
#include "scan/modes.h"

namespace fff {

namespace {

constexpr const char *kClosing[] = {"", "</CM>", "</HE>", "</FO>"};
constexpr int32_t kClosingLen = 5;

// States of the emptiness test between bytes.
enum EmptinessState : int32_t { kBody = 0, kAfterLt = 1, kAfterLtO = 2, kAfterLtG = 3, kInTag = 4 };

bool isContentAfterG(uint8_t b) {
    return b == 'A' || b == 'D' || b == 'F' || b == 'I' || b == 'M' || b == 'P' || b == 'Q' || b == 'T';
}

// Feeds body bytes to the emptiness test. A body has content at the first byte above
// 0x0D outside tags, or at "<OB" or "<G" followed by A, D, F, I, M, P, Q or T; every
// other tag (closing forms and "<<" included) is passed over up to its ">".
void feedEmptiness(FffContext *c, const uint8_t *p, const uint8_t *end) {
    int32_t state = c->text.scan.regionTagState;
    for (; p < end && !c->text.scan.regionContent; ++p) {
        uint8_t b = *p;
        switch (state) {
            case kBody:
                if (b == '<')
                    state = kAfterLt;
                else if (b > 0x0D)
                    c->text.scan.regionContent = true;
                break;
            case kAfterLt:
                state = b == 'O' ? kAfterLtO : b == 'G' ? kAfterLtG : b == '>' ? kBody : kInTag;
                break;
            case kAfterLtO:
                if (b == 'B')
                    c->text.scan.regionContent = true;
                else
                    state = b == '>' ? kBody : kInTag;
                break;
            case kAfterLtG:
                if (isContentAfterG(b))
                    c->text.scan.regionContent = true;
                else
                    state = b == '>' ? kBody : kInTag;
                break;
            default:
                if (b == '>') state = kBody;
                break;
        }
    }
    c->text.scan.regionTagState = state;
}

void endRegion(FffContext *c) {
    switch (c->text.scan.regionKind) {
        case kRegionComment:
            c->text.scan.inComment = false;
            break;
        case kRegionHeader:
        case kRegionFooter:
            // The document offset of scanPos, just past the closing text: docPos is
            // counted up to countedPos in this window.
            partProgress(c,
                         {c->text.scan.regionKind == kRegionHeader ? PartStep::kHeaderDefinitionEnded
                                                                   : PartStep::kFooterDefinitionEnded,
                          c->text.scan.regionContent != 0,
                          c->text.scan.docPos + static_cast<uint32_t>(c->scan.scanPos - c->scan.countedPos)});
            break;
        default:
            break;
    }
    c->text.scan.regionKind = kRegionNone;
    c->text.scan.regionMatched = 0;
}

}  // namespace

void endRegionWithInput(FffContext *c) {
    if (c->text.scan.regionKind == kRegionNone) return;
    if (c->text.scan.regionKind != kRegionComment && c->text.scan.regionMatched > 0) {
        // Bytes that began the closing text and were cut by the end are body.
        const auto *m = reinterpret_cast<const uint8_t *>(kClosing[c->text.scan.regionKind]);
        feedEmptiness(c, m, m + c->text.scan.regionMatched);
    }
    endRegion(c);
}

void beginRegion(FffContext *c, int32_t kind) {
    c->text.scan.regionKind = kind;
    scanModesChanged(c);
    c->text.scan.regionMatched = 0;
    c->text.scan.regionContent = false;
    c->text.scan.regionTagState = kBody;
}

void skipRegion(FffContext *c) {
    const char *closing = kClosing[c->text.scan.regionKind];
    const bool testBody = c->text.scan.regionKind != kRegionComment;
    while (c->scan.scanPos < c->scan.windowEnd) {
        if (c->text.scan.regionMatched > 0) {
            uint8_t b = *c->scan.scanPos;
            if (b == static_cast<uint8_t>(closing[c->text.scan.regionMatched])) {
                ++c->scan.scanPos;
                if (++c->text.scan.regionMatched == kClosingLen) {
                    endRegion(c);
                    return;
                }
                continue;
            }
            // Not the closing text after all: what matched is body. The closing text
            // holds no second "<", so the match restarts at the current byte.
            if (testBody) {
                const auto *m = reinterpret_cast<const uint8_t *>(closing);
                feedEmptiness(c, m, m + c->text.scan.regionMatched);
            }
            c->text.scan.regionMatched = 0;
            continue;
        }
        size_t left = static_cast<size_t>(c->scan.windowEnd - c->scan.scanPos);
        auto *lt = static_cast<uint8_t *>(std::memchr(c->scan.scanPos, '<', left));
        uint8_t *stop = lt ? lt : c->scan.windowEnd;
        if (testBody) feedEmptiness(c, c->scan.scanPos, stop);
        c->scan.scanPos = stop;
        if (lt) {
            c->text.scan.regionMatched = 1;
            ++c->scan.scanPos;
        }
    }
}

}  // namespace fff
