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
#include "reader/host.h"
#include "scan/writer.h"

namespace fff {

namespace {

// Record sizes as the writer lays them out.
constexpr uint32_t kAnnouncementBytes = 11;
constexpr uint32_t kPageSetupBytes = 38;
constexpr uint32_t kIndentsBytes = 18;
constexpr uint32_t kSpacingBytes = 13;
constexpr uint32_t kLineSpacingBytes = 6;
constexpr uint32_t kBordersBytes = 10;
constexpr uint32_t kShadingBytes = 10;
constexpr uint32_t kFontBytes = 13;
constexpr uint32_t kColourBytes = 10;
constexpr uint32_t kCharAttrBytes = 9;
constexpr uint32_t kTabStopsHead = 9;
constexpr uint32_t kTabStopBytes = 5;
constexpr uint32_t kStyleRefBytes = 10;
constexpr uint32_t kLinkStartBytes = 22;
constexpr uint32_t kDestinationBytes = 10;

constexpr int32_t kAttrBits[] = {FFF_ATTR_BOLD,   FFF_ATTR_ITALIC, FFF_ATTR_UNDERLINE,
                                 FFF_ATTR_STRIKE, FFF_ATTR_SUPER,  FFF_ATTR_SUB};

constexpr uint8_t kStyleRefPara = 2;
constexpr uint8_t kStyleRefChar = 1;

// The groups are compared as the bytes the host sees; none of them has padding.
static_assert(sizeof(PageSetup) == 8 * sizeof(int32_t));
static_assert(sizeof(FffBorders) == 32 && sizeof(FffShading) == 16);

bool samePage(const PageSetup &a, const PageSetup &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBorders(const FffBorders &a, const FffBorders &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameShading(const FffShading &a, const FffShading &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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

template <bool kMeasure>
uint32_t runFlush(Ctx<kMeasure> c) {
    uint32_t bytes = 0;
    const bool primed = c->text.format.formatPrimed != 0;

    // Announcements stay out of a header or footer stream's own output.
    if (!c->parts.readingHeader && !c->parts.readingFooter) {
        if (c->text.format.page.headerState == 0) {
            bytes += kAnnouncementBytes;
            if constexpr (!kMeasure) writeHeaderFooterAnnouncement(c, 0);
        }
        if (c->text.format.page.footerState == 0) {
            bytes += kAnnouncementBytes;
            if constexpr (!kMeasure) writeHeaderFooterAnnouncement(c, 1);
        }
    }

    // The record carries a header or footer state of 0 before it is marked -2, so
    // the host sees the definition as new in the same flush that announced it.
    if (!primed || !samePage(c->text.format.page, c->text.format.sentPage)) {
        bytes += kPageSetupBytes;
        if constexpr (!kMeasure) {
            writePageSetup(c, c->text.format.page);
            // The emitted header and footer states are recorded too, not only the
            // -2 marking: otherwise a state that is neither 0 nor its recorded value
            // (-1 after a second header definition) would repeat this record in
            // every later flush. With at most one header and one footer definition
            // the recorded copy always equals what the marking alone would leave
            // (-1 before the definition, -2 once announced), so such documents
            // give the same bytes either way.
            c->text.format.sentPage = c->text.format.page;
            if (c->text.format.page.headerState == 0) c->text.format.page.headerState = c->text.format.sentPage.headerState = -2;
            if (c->text.format.page.footerState == 0) c->text.format.page.footerState = c->text.format.sentPage.footerState = -2;
        }
    }

    const ParaFormat &cur = c->text.format.curPara;
    const ParaFormat &sent = c->text.format.sentPara;
    const ParaFormat &def = c->format.defaultPara;

    if (!primed || cur.indent1 != sent.indent1 || cur.indent2 != sent.indent2 ||
        cur.indent3 != sent.indent3 || cur.align != sent.align) {
        bytes += kIndentsBytes;
        if constexpr (!kMeasure) {
            writeParaIndents(c, cur.indent1, cur.indent2, cur.indent3, cur.align);
            c->text.format.sentPara.indent1 = cur.indent1;
            c->text.format.sentPara.indent2 = cur.indent2;
            c->text.format.sentPara.indent3 = cur.indent3;
            c->text.format.sentPara.align = cur.align;
        }
    }

    if (!primed || cur.spaceBefore != sent.spaceBefore || cur.spaceAfter != sent.spaceAfter) {
        bytes += kSpacingBytes;
        if constexpr (!kMeasure) {
            writeParaSpacing(c, cur.spaceBefore, cur.spaceAfter);
            c->text.format.sentPara.spaceBefore = cur.spaceBefore;
            c->text.format.sentPara.spaceAfter = cur.spaceAfter;
        }
    }

    if (!primed || cur.lineSpacing != sent.lineSpacing) {
        bytes += kLineSpacingBytes;
        if constexpr (!kMeasure) {
            writeLineSpacing(c, cur.lineSpacing);
            c->text.format.sentPara.lineSpacing = cur.lineSpacing;
        }
    }

    // Borders and shading are never announced at the default, not even by the
    // first flush. The host gets the group's address and answers with an id; the
    // take-back ids differ: -1 for borders, 0 for shading.
    const bool bordersAtDefault = sameBorders(cur.borders, def.borders);
    if (!bordersAtDefault && !sameBorders(cur.borders, sent.borders)) {
        bytes += kBordersBytes;
        if constexpr (!kMeasure) {
            int32_t id = notifyHost(c, FFF_NOTIFY_BORDERS, &c->text.format.curPara.borders);
            writeBorders(c, id);
            c->text.format.bordersOverride = 1;
            c->text.format.sentPara.borders = cur.borders;
        }
    } else if (c->text.format.bordersOverride && bordersAtDefault) {
        bytes += kBordersBytes;
        if constexpr (!kMeasure) {
            writeBorders(c, -1);
            c->text.format.sentPara.borders = def.borders;
            c->text.format.bordersOverride = 0;
        }
    }

    const bool shadingAtDefault = sameShading(cur.shading, def.shading);
    if (!shadingAtDefault && !sameShading(cur.shading, sent.shading)) {
        bytes += kShadingBytes;
        if constexpr (!kMeasure) {
            int32_t id = notifyHost(c, FFF_NOTIFY_SHADING, &c->text.format.curPara.shading);
            writeShading(c, id);
            c->text.format.shadingOverride = 1;
            c->text.format.sentPara.shading = cur.shading;
        }
    } else if (c->text.format.shadingOverride && shadingAtDefault) {
        bytes += kShadingBytes;
        if constexpr (!kMeasure) {
            writeShading(c, 0);
            c->text.format.sentPara.shading = def.shading;
            c->text.format.shadingOverride = 0;
        }
    }

    // Each character group is copied into prevSentChar before sentChar changes,
    // whether or not a record follows: the toggles and the style restore read
    // prevSentChar as "what was sent before this flush".
    const CharFormat &ch = c->text.format.curChar;
    const CharFormat &sentCh = c->text.format.sentChar;

    if constexpr (!kMeasure) {
        c->text.format.prevSentChar.font = sentCh.font;
        c->text.format.prevSentChar.pointSize = sentCh.pointSize;
    }
    if (!primed || ch.font != sentCh.font || ch.pointSize != sentCh.pointSize) {
        bytes += kFontBytes;
        if constexpr (!kMeasure) {
            writeFont(c, ch.font, ch.pointSize);
            c->text.format.sentChar.font = ch.font;
            c->text.format.sentChar.pointSize = ch.pointSize;
        }
    }

    if constexpr (!kMeasure) c->text.format.prevSentChar.textColour = sentCh.textColour;
    if (ch.textColour != sentCh.textColour) {
        bytes += kColourBytes;
        if constexpr (!kMeasure) {
            writeColour(c, 0, ch.textColour);
            c->text.format.sentChar.textColour = ch.textColour;
        }
    }

    if constexpr (!kMeasure) c->text.format.prevSentChar.backColour = sentCh.backColour;
    if (ch.backColour != sentCh.backColour) {
        bytes += kColourBytes;
        if constexpr (!kMeasure) {
            writeColour(c, 1, ch.backColour);
            c->text.format.sentChar.backColour = ch.backColour;
        }
    }

    if constexpr (!kMeasure) c->text.format.prevSentChar.attrs = sentCh.attrs;
    if (ch.attrs != sentCh.attrs) {
        // Every switch-off before any switch-on.
        const int32_t off = sentCh.attrs & ~ch.attrs;
        const int32_t on = ch.attrs & ~sentCh.attrs;
        for (int32_t bit : kAttrBits) {
            if (off & bit) {
                bytes += kCharAttrBytes;
                if constexpr (!kMeasure) writeCharAttr(c, bit);
            }
        }
        for (int32_t bit : kAttrBits) {
            if (on & bit) {
                bytes += kCharAttrBytes;
                if constexpr (!kMeasure) writeCharAttr(c, bit | FFF_ATTR_ON);
            }
        }
        if constexpr (!kMeasure) c->text.format.sentChar.attrs = ch.attrs;
    }

    if (!sameTabs(cur, sent)) {
        const int32_t n = usableTabs(cur.tabCount);
        bytes += kTabStopsHead + kTabStopBytes * static_cast<uint32_t>(n);
        if constexpr (!kMeasure) {
            writeTabStops(c, cur);
            c->text.format.sentPara.tabCount = cur.tabCount;
            for (int32_t i = 0; i < n; ++i) {
                c->text.format.sentPara.tabPos[i] = cur.tabPos[i];
                c->text.format.sentPara.tabKind[i] = cur.tabKind[i];
            }
        }
    }

    if (c->styleRefs && !c->text.scan.skipUntilTag) {
        if (c->text.styles.paraStyleId != -1) {
            bytes += kStyleRefBytes;
            if constexpr (!kMeasure) {
                writeStyleRef(c, kStyleRefPara, c->text.styles.paraStyleId);
                c->text.styles.paraStyleId = -1;
            }
        }
        if (c->text.styles.charStyleId == -1) {
            if (c->text.styles.charStyleRefOpen) {
                bytes += kStyleRefBytes;
                if constexpr (!kMeasure) {
                    writeStyleRef(c, kStyleRefChar, -1);
                    c->text.styles.charStyleRefOpen = 0;
                    c->text.styles.sentCharStyleId = -1;
                }
            }
        } else if (c->text.styles.charStyleId == c->text.styles.sentCharStyleId) {
            if constexpr (!kMeasure) c->text.styles.charStyleId = -1;
        } else {
            if (c->text.styles.charStyleRefOpen) {
                bytes += kStyleRefBytes;
                if constexpr (!kMeasure) writeStyleRef(c, kStyleRefChar, -1);
            }
            bytes += kStyleRefBytes;
            if constexpr (!kMeasure) {
                writeStyleRef(c, kStyleRefChar, c->text.styles.charStyleId);
                c->text.styles.charStyleRefOpen = 1;
                c->text.styles.sentCharStyleId = c->text.styles.charStyleId;
                c->text.styles.charStyleId = -1;
            }
        }
    }

    if (c->text.links.pendingLinkId != 0) {
        bytes += kLinkStartBytes;
        if constexpr (!kMeasure) {
            writeLinkStart(c, c->text.links.pendingLinkId);
            c->text.links.pendingLinkId = 0;
        }
    }

    // A destination met inside a jump link waits for the first flush after it.
    if (!c->text.links.inJumpLink && c->text.links.pendingDestId != 0) {
        bytes += kDestinationBytes;
        if constexpr (!kMeasure) {
            writeDestination(c, c->text.links.pendingDestId);
            c->text.links.pendingDestId = 0;
        }
    }

    if constexpr (!kMeasure) {
        c->text.format.formatDirty = 0;
        c->text.format.formatPrimed = 1;
    }
    return bytes;
}

}  // namespace

void flushFormat(FffContext *c) { runFlush<false>(c); }

uint32_t flushSize(const FffContext *c) {
    // Summary mode drops every record whole.
    if (c->info.summaryScan) return 0;
    return runFlush<true>(c);
}

}  // namespace fff
