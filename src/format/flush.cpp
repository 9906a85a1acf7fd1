// The change flush. One pass decides, group by group in a fixed order, which
// records the current state needs; the same pass either writes them and records
// what was sent, or (measuring) only adds up their sizes. Sharing the pass keeps
// flushSize exact by construction: no decision exists twice.
//
// No decision of the pass depends on anything an earlier step of the same pass
// changed (each step reads only its own group, and the state the earlier steps
// write is not read again), so measuring on the untouched state gives the sizes
// the writing pass produces.
#include "format/flush.h"

#include <cstring>
#include <type_traits>

#include "format/state.h"
#include "links/links.h"
#include "reader/host.h"
#include "tags/expand.h"
#include "out/records.h"
#include "out/writer.h"

namespace fff {

namespace {

constexpr uint32_t kAttrMask =
    FFF_ATTR_BOLD | FFF_ATTR_ITALIC | FFF_ATTR_UNDERLINE | FFF_ATTR_STRIKE | FFF_ATTR_SUPER | FFF_ATTR_SUB;
// The records go out lowest bit first, which is the order bold, italic, underline,
// strike, superscript, subscript.
static_assert(FFF_ATTR_BOLD < FFF_ATTR_ITALIC && FFF_ATTR_ITALIC < FFF_ATTR_UNDERLINE &&
              FFF_ATTR_UNDERLINE < FFF_ATTR_STRIKE && FFF_ATTR_STRIKE < FFF_ATTR_SUPER &&
              FFF_ATTR_SUPER < FFF_ATTR_SUB && (kAttrMask & FFF_ATTR_ON) == 0);

constexpr uint8_t kStyleRefPara = 2;
constexpr uint8_t kStyleRefChar = 1;

// The groups are compared as the bytes the host sees; none of them has padding.
static_assert(sizeof(PageSetup) == 8 * sizeof(int32_t));
static_assert(sizeof(FffBorders) == 32 && sizeof(FffShading) == 16);

// Word by word, folded into one test: a few instructions for these small blocks,
// where a call into the C library's memcmp costs more than the comparison (i386).
template <typename T>
bool sameBytes(const T &a, const T &b) {
    static_assert(sizeof(T) % sizeof(uint32_t) == 0);
    const auto *pa = reinterpret_cast<const unsigned char *>(&a);
    const auto *pb = reinterpret_cast<const unsigned char *>(&b);
    uint32_t diff = 0;
    for (size_t i = 0; i < sizeof(T); i += sizeof(uint32_t)) {
        uint32_t wa = 0;
        uint32_t wb = 0;
        std::memcpy(&wa, pa + i, sizeof wa);
        std::memcpy(&wb, pb + i, sizeof wb);
        diff |= wa ^ wb;
    }
    return diff == 0;
}
bool samePage(const PageSetup &a, const PageSetup &b) { return sameBytes(a, b); }
bool sameBorders(const FffBorders &a, const FffBorders &b) { return sameBytes(a, b); }
bool sameShading(const FffShading &a, const FffShading &b) { return sameBytes(a, b); }

// Handlers keep tabCount within 0..kMaxTabStops; nothing here indexes past the
// arrays should a count ever be out of range. The writer clamps the same way.
int32_t usableTabs(int32_t n) { return n < 0 ? 0 : (n > kMaxTabStops ? kMaxTabStops : n); }

bool sameTabs(const ParaFormat &cur, const ParaFormat &sent) {
    if (cur.tabCount != sent.tabCount) return false;
    int32_t n = usableTabs(cur.tabCount);
    for (int32_t i = 0; i < n; ++i) {
        if (cur.tabPos[i] != sent.tabPos[i] || cur.tabKind[i] != sent.tabKind[i]) return false;
    }
    return true;
}

template <bool kMeasure>
using Ctx = std::conditional_t<kMeasure, const FffContext *, FffContext *>;

// Announcements, then the page setup. The announcements are looked at by every
// flush: the state they read also changes where no page tag is met (a header or
// footer stream's start and end).
template <bool kMeasure>
uint32_t flushPage(Ctx<kMeasure> c, bool changed) {
    uint32_t bytes = 0;
    auto &f = c->text.format;
    // Announcements stay out of a header or footer stream's own output.
    if (!c->parts.reading()) {
        if (f.page.headerState == 0) {
            bytes += rec::kAnnouncement;
            if constexpr (!kMeasure) writeHeaderFooterAnnouncement(c, 0);
        }
        if (f.page.footerState == 0) {
            bytes += rec::kAnnouncement;
            if constexpr (!kMeasure) writeHeaderFooterAnnouncement(c, 1);
        }
    }

    // The record carries a header or footer state of 0 before it is marked -2, so
    // the host sees the definition as new in the same flush that announced it.
    if (changed && (!f.formatPrimed || !samePage(f.page, f.sentPage))) {
        bytes += rec::kPageSetup;
        if constexpr (!kMeasure) {
            writePageSetup(c, f.page);
            // The emitted header and footer states are recorded too, not only the
            // -2 marking: otherwise a state that is neither 0 nor its recorded value
            // (-1 after a second header definition) would repeat this record in
            // every later flush. With at most one header and one footer definition
            // the recorded copy always equals what the marking alone would leave
            // (-1 before the definition, -2 once announced), so such documents
            // give the same bytes either way.
            f.sentPage = f.page;
            if (f.page.headerState == 0) f.page.headerState = f.sentPage.headerState = -2;
            if (f.page.footerState == 0) f.page.footerState = f.sentPage.footerState = -2;
        }
    }
    return bytes;
}

// Indents, spacing, line spacing, borders and shading.
template <bool kMeasure>
uint32_t flushParagraph(Ctx<kMeasure> c, bool changed) {
    // Unchanged since a flush that left every part equal to what was sent, or taken
    // back: another pass would find nothing.
    if (!changed) return 0;
    uint32_t bytes = 0;
    auto &f = c->text.format;
    const bool primed = f.formatPrimed != 0;
    const ParaFormat &cur = f.curPara;
    const ParaFormat &sent = f.sentPara;
    const ParaFormat &def = c->format.defaultPara;

    if (!primed || cur.indent1 != sent.indent1 || cur.indent2 != sent.indent2 ||
        cur.indent3 != sent.indent3 || cur.align != sent.align) {
        bytes += rec::kParaIndents;
        if constexpr (!kMeasure) {
            writeParaIndents(c, cur.indent1, cur.indent2, cur.indent3, cur.align);
            f.sentPara.indent1 = cur.indent1;
            f.sentPara.indent2 = cur.indent2;
            f.sentPara.indent3 = cur.indent3;
            f.sentPara.align = cur.align;
        }
    }

    if (!primed || cur.spaceBefore != sent.spaceBefore || cur.spaceAfter != sent.spaceAfter) {
        bytes += rec::kParaSpacing;
        if constexpr (!kMeasure) {
            writeParaSpacing(c, cur.spaceBefore, cur.spaceAfter);
            f.sentPara.spaceBefore = cur.spaceBefore;
            f.sentPara.spaceAfter = cur.spaceAfter;
        }
    }

    if (!primed || cur.lineSpacing != sent.lineSpacing) {
        bytes += rec::kLineSpacing;
        if constexpr (!kMeasure) {
            writeLineSpacing(c, cur.lineSpacing);
            f.sentPara.lineSpacing = cur.lineSpacing;
        }
    }

    // Borders and shading are never announced at the default, not even by the
    // first flush. The host gets the group's address and answers with an id; the
    // take-back ids differ: -1 for borders, 0 for shading.
    const bool bordersAtDefault = sameBorders(cur.borders, def.borders);
    const bool announceBorders = !bordersAtDefault && !sameBorders(cur.borders, sent.borders);
    const bool takeBackBorders = !announceBorders && f.bordersOverride && bordersAtDefault;
    if (announceBorders || takeBackBorders) bytes += rec::kBorders;
    if constexpr (!kMeasure) {
        if (announceBorders) {
            int32_t id = notifyHost(c, FFF_NOTIFY_BORDERS, &f.curPara.borders);
            writeBorders(c, id);
            f.bordersOverride = true;
            f.sentPara.borders = cur.borders;
        } else if (takeBackBorders) {
            writeBorders(c, -1);
            f.sentPara.borders = def.borders;
            f.bordersOverride = false;
        }
    }

    const bool shadingAtDefault = sameShading(cur.shading, def.shading);
    const bool announceShading = !shadingAtDefault && !sameShading(cur.shading, sent.shading);
    const bool takeBackShading = !announceShading && f.shadingOverride && shadingAtDefault;
    if (announceShading || takeBackShading) bytes += rec::kShading;
    if constexpr (!kMeasure) {
        if (announceShading) {
            int32_t id = notifyHost(c, FFF_NOTIFY_SHADING, &f.curPara.shading);
            writeShading(c, id);
            f.shadingOverride = true;
            f.sentPara.shading = cur.shading;
        } else if (takeBackShading) {
            writeShading(c, 0);
            f.sentPara.shading = def.shading;
            f.shadingOverride = false;
        }
    }
    return bytes;
}

// Font, colours and attributes. prevSentChar becomes what the host showed before
// this flush, whether or not a record follows: the toggles and the no-argument forms
// read it as "what was sent before this flush". The first flush of a paragraph takes
// the default instead: character formatting does not carry over a paragraph end, so
// what the previous paragraph sent is never what came before in this one.
template <bool kMeasure>
uint32_t flushCharacter(Ctx<kMeasure> c, bool changed) {
    auto &f = c->text.format;
    if constexpr (!kMeasure) f.prevSentChar = f.paraFresh ? c->format.defaultChar : f.sentChar;
    if (!changed) return 0;
    uint32_t bytes = 0;
    const CharFormat &ch = f.curChar;
    const CharFormat &sentCh = f.sentChar;
    if (!f.formatPrimed || ch.font != sentCh.font || ch.pointSize != sentCh.pointSize) {
        bytes += rec::kFont;
        if constexpr (!kMeasure) {
            writeFont(c, ch.font, ch.pointSize);
            f.sentChar.font = ch.font;
            f.sentChar.pointSize = ch.pointSize;
        }
    }
    if (ch.textColour != sentCh.textColour) {
        bytes += rec::kColour;
        if constexpr (!kMeasure) {
            writeColour(c, 0, ch.textColour);
            f.sentChar.textColour = ch.textColour;
        }
    }
    if (ch.backColour != sentCh.backColour) {
        bytes += rec::kColour;
        if constexpr (!kMeasure) {
            writeColour(c, 1, ch.backColour);
            f.sentChar.backColour = ch.backColour;
        }
    }
    // Every switch-off before any switch-on, each in the order of the bits (bold
    // first). Bits outside the six are carried in sentChar but never sent.
    const auto cur = static_cast<uint32_t>(ch.attrs);
    const auto sent = static_cast<uint32_t>(sentCh.attrs);
    const uint32_t off = sent & ~cur & kAttrMask;
    const uint32_t on = cur & ~sent & kAttrMask;
    // The bits are counted here rather than with a popcount, which without the
    // instruction is a call into the compiler's runtime library.
    for (uint32_t m = off; m != 0; m &= m - 1) {
        bytes += rec::kCharAttr;
        if constexpr (!kMeasure) writeCharAttr(c, static_cast<int32_t>(m & (0u - m)));
    }
    for (uint32_t m = on; m != 0; m &= m - 1) {
        bytes += rec::kCharAttr;
        if constexpr (!kMeasure) writeCharAttr(c, static_cast<int32_t>(m & (0u - m)) | FFF_ATTR_ON);
    }
    if constexpr (!kMeasure) f.sentChar.attrs = ch.attrs;
    return bytes;
}

// The tab stops come after the character group.
template <bool kMeasure>
uint32_t flushTabStops(Ctx<kMeasure> c, bool changed) {
    auto &f = c->text.format;
    const ParaFormat &cur = f.curPara;
    if (!changed || sameTabs(cur, f.sentPara)) return 0;
    const int32_t n = usableTabs(cur.tabCount);
    if constexpr (!kMeasure) {
        writeTabStops(c, cur);
        f.sentPara.tabCount = cur.tabCount;
        for (int32_t i = 0; i < n; ++i) {
            f.sentPara.tabPos[i] = cur.tabPos[i];
            f.sentPara.tabKind[i] = cur.tabKind[i];
        }
    }
    return rec::tabStops(static_cast<uint32_t>(n));
}

// Style references, in style-reference mode and outside hidden text.
template <bool kMeasure>
uint32_t flushStyleRefs(Ctx<kMeasure> c) {
    if (!c->styleRefs || c->text.scan.skipUntilTag) return 0;
    uint32_t bytes = 0;
    const auto &s = c->text.styles;
    if (s.paraStyleId != -1) {
        bytes += rec::kStyleRef;
        if constexpr (!kMeasure) {
            writeStyleRef(c, kStyleRefPara, s.paraStyleId);
            paragraphStyleSent(c);
        }
    }
    if (s.charStyleId == -1) {
        if (s.charStyleRefOpen) {
            bytes += rec::kStyleRef;
            if constexpr (!kMeasure) {
                writeStyleRef(c, kStyleRefChar, -1);
                charStyleRefClosed(c);
            }
        }
    } else if (s.charStyleId == s.sentCharStyleId) {
        if constexpr (!kMeasure) charStyleRefKept(c);
    } else {
        if (s.charStyleRefOpen) {
            bytes += rec::kStyleRef;
            if constexpr (!kMeasure) writeStyleRef(c, kStyleRefChar, -1);
        }
        bytes += rec::kStyleRef;
        if constexpr (!kMeasure) {
            writeStyleRef(c, kStyleRefChar, s.charStyleId);
            charStyleRefOpened(c);
        }
    }
    return bytes;
}

// A link start waiting for the first flush, and a destination met inside a jump
// link, which waits for the first flush after it.
template <bool kMeasure>
uint32_t flushLinks(Ctx<kMeasure> c) {
    uint32_t bytes = 0;
    const auto &l = c->text.links;
    if (l.pendingLinkId != 0) {
        bytes += rec::kLinkStart;
        if constexpr (!kMeasure) {
            writeLinkStart(c, l.pendingLinkId);
            linkStartSent(c);
        }
    }
    if (!l.inJumpLink && l.pendingDestId != 0) {
        bytes += rec::kDestination;
        if constexpr (!kMeasure) {
            writeDestination(c, l.pendingDestId);
            destinationSent(c);
        }
    }
    return bytes;
}

// What every flush does last; waits are the kWait bits left for the next one.
// formatPrimed is read by the page, paragraph and character groups and set only
// after all of them.
void finishFlush(FffContext *c, int32_t waits) {
    FormatFlow &f = c->text.format;
    f.formatPending = false;
    f.changedGroups = waits;
    f.formatPrimed = true;
    f.paraFresh = false;
    f.styleUnflushed = false;
    if (f.styleRetake) {
        f.styleShownBefore = f.styleShownAtRetake;
        f.styleRetake = false;
    }
}

// What may still wait after a flush that looked at everything: the kWait bits of
// the state as it is now. A bit left out here would let a later flush skip a record
// that waits.
int32_t waitsLeft(const FffContext *c) {
    const FormatFlow &f = c->text.format;
    int32_t waits = 0;
    if (f.page.headerState == 0 || f.page.footerState == 0) waits |= kWaitAnnouncement;
    if (c->styleRefs) waits |= kWaitStyleRefs;
    return waits;
}

template <bool kDirect>
bool quickCharacter(FffContext *c, int32_t changed);

// The character group of a flush that writes: in a primed flush the parts marked in
// one reservation where it can be made (quickCharacter), else record by record.
// Either way prevSentChar moves first, as flushCharacter moves it.
template <bool kMeasure>
uint32_t flushCharacterGroup(Ctx<kMeasure> c, int32_t changed) {
    if constexpr (!kMeasure) {
        FormatFlow &f = c->text.format;
        if (f.formatPrimed) {
            f.prevSentChar = f.paraFresh ? c->format.defaultChar : f.sentChar;
            if ((changed & kChangedChar) == 0 || quickCharacter<false>(c, changed & kChangedChar)) return 0;
        }
    }
    return flushCharacter<kMeasure>(c, (changed & kChangedChar) != 0);
}

// The groups in their fixed order. A group not marked changed since the latest
// flush equals what that flush left, so it is not compared; the first flush
// compares every group.
template <bool kMeasure>
uint32_t runFlush(Ctx<kMeasure> c) {
    const int32_t changed = c->text.format.formatPrimed ? c->text.format.changedGroups : kChangedAll;
    uint32_t bytes = flushPage<kMeasure>(c, (changed & kChangedPage) != 0);
    bytes += flushParagraph<kMeasure>(c, (changed & kChangedPara) != 0);
    bytes += flushCharacterGroup<kMeasure>(c, changed);
    bytes += flushTabStops<kMeasure>(c, (changed & kChangedTabs) != 0);
    bytes += flushStyleRefs<kMeasure>(c);
    bytes += flushLinks<kMeasure>(c);
    if constexpr (!kMeasure) finishFlush(c, waitsLeft(c));
    return bytes;
}

// Whether the flush has more to look at than the character group: another group
// marked, a kWait bit (the first flush, an announcement that may be due, style
// references), or a link record waiting. Where it has not, every other step of
// runFlush would find nothing, and the character group alone gives the same bytes
// and the same state.
bool beyondCharacters(const FffContext *c) {
    const auto others = static_cast<uint32_t>(c->text.format.changedGroups & ~kChangedChar);
    return (others | static_cast<uint32_t>(c->text.links.pendingLinkId | c->text.links.pendingDestId)) != 0;
}

// Kept out of line, so that the common flush below does not pay for the registers
// the whole pass needs (nor for a call of its own).
[[gnu::noinline]] void flushEveryGroup(FffContext *c) { runFlush<false>(c); }
// The character group alone, record by record.
[[gnu::noinline]] void flushCharacterAlone(FffContext *c) {
    flushCharacter<false>(c, true);
    finishFlush(c, 0);
}

// The largest character group: a font record, both colours and all six attribute
// switches.
constexpr uint32_t kQuickCharMax = rec::kFont + 2 * rec::kColour + 6 * rec::kCharAttr;

inline uint8_t *putColour(uint8_t *q, uint8_t which, int32_t colour) {
    return putI32(putU8(putHead(q, FFF_REC_COLOUR, rec::kColour), which), colour);
}

// The character group of a primed flush, written in one reservation: where the
// buffer holds the largest group and nothing waits, each record reserveRecord would
// place lies right after the one before, so writing them in a row gives the same
// bytes, in flushCharacter's order (font, text colour, background colour, switches).
// Returns false, with nothing done, where that does not hold; flushCharacter then
// takes the group record by record.
// kDirect: the caller has made sure the records go straight to the cursor
// (flushFormatWithRoom), so nothing is tested.
// Only the parts of the group marked (changed: kChangedFont, kChangedColours,
// kChangedAttrs) are compared; a part not marked equals what was sent.
template <bool kDirect>
bool quickCharacter(FffContext *c, int32_t changed) {
    FormatFlow &f = c->text.format;
    const CharFormat &ch = f.curChar;
    CharFormat &sentCh = f.sentChar;
    if constexpr (!kDirect) {
        if (!beginRecordRun<false>(c, kQuickCharMax, 0)) return false;
    }
    uint8_t *q = c->out.outCursor;
    if ((changed & kChangedFont) != 0 && ((ch.font ^ sentCh.font) | (ch.pointSize ^ sentCh.pointSize)) != 0) {
        q = putHead(q, FFF_REC_FONT, rec::kFont);
        q = putI32(q, ch.font);
        q = putI32(q, ch.pointSize);
        sentCh.font = ch.font;
        sentCh.pointSize = ch.pointSize;
    }
    if ((changed & kChangedColours) != 0) {
        if (ch.textColour != sentCh.textColour) {
            q = putColour(q, 0, ch.textColour);
            sentCh.textColour = ch.textColour;
        }
        if (ch.backColour != sentCh.backColour) {
            q = putColour(q, 1, ch.backColour);
            sentCh.backColour = ch.backColour;
        }
    }
    if ((changed & kChangedAttrs) != 0) {
        const auto cur = static_cast<uint32_t>(ch.attrs);
        const auto sent = static_cast<uint32_t>(sentCh.attrs);
        const uint32_t differ = (cur ^ sent) & kAttrMask;
        if ((differ & (differ - 1)) == 0) {
            // One switch (the usual toggle) or none.
            if (differ != 0)
                q = putI32(putHead(q, FFF_REC_CHAR_ATTR, rec::kCharAttr),
                           static_cast<int32_t>(differ | ((cur & differ) != 0 ? uint32_t{FFF_ATTR_ON} : 0u)));
        } else {
            // Switch-offs first, then switch-ons, each lowest bit first (as flushCharacter).
            for (uint32_t m = differ & sent; m != 0; m &= m - 1)
                q = putI32(putHead(q, FFF_REC_CHAR_ATTR, rec::kCharAttr), static_cast<int32_t>(m & (0u - m)));
            for (uint32_t m = differ & cur; m != 0; m &= m - 1)
                q = putI32(putHead(q, FFF_REC_CHAR_ATTR, rec::kCharAttr),
                           static_cast<int32_t>(m & (0u - m)) | FFF_ATTR_ON);
        }
        sentCh.attrs = ch.attrs;
    }
    endRecordRun(c, q);
    return true;
}

template <bool kDirect>
void flushFormatQuickly(FffContext *c) {
    // Most flushes follow character tags only.
    if (beyondCharacters(c)) {
        flushEveryGroup(c);
        return;
    }
    // Primed here (beyondCharacters): the font record is compared, not forced.
    // What the host showed before this flush is taken before either path changes
    // sentChar (flushCharacter takes the same again). A paragraph that has not
    // flushed yet already holds the default there (resetParaFormat).
    FormatFlow &f = c->text.format;
    if (!f.paraFresh) f.prevSentChar = f.sentChar;
    const int32_t changed = f.changedGroups;
    if (changed != 0 && !quickCharacter<kDirect>(c, changed)) {
        flushCharacterAlone(c);
        return;
    }
    finishFlush(c, 0);
}

}  // namespace

void flushFormat(FffContext *c) { flushFormatQuickly<false>(c); }

void flushFormatWithRoom(FffContext *c) {
    static_assert(rec::kMaxFlush >= kQuickCharMax);
    flushFormatQuickly<true>(c);
}

void flushAnnouncementsAtEnd(FffContext *c) {
    const PageSetup &page = c->text.format.page;
    if (c->info.summaryScan || (page.headerState != 0 && page.footerState != 0)) return;
    // The page setup always follows: sentPage never holds a state of 0.
    flushPage<false>(c, true);
}

uint32_t flushSize(const FffContext *c) {
    // Summary mode drops every record whole.
    if (c->info.summaryScan) return 0;
    return runFlush<true>(c);
}

}  // namespace fff
