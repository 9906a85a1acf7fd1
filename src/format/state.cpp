// Formatting state: defaults, the font request, the paragraph reset and the
// character-style restore.
#include "format/state.h"

#include <cstring>

#include "format/flush.h"
#include "reader/context.h"
#include "reader/host.h"

namespace fff {

namespace {

// The attributes a style's end takes back; other bits stay as they are.
constexpr int32_t kAttrBits =
    FFF_ATTR_BOLD | FFF_ATTR_ITALIC | FFF_ATTR_UNDERLINE | FFF_ATTR_STRIKE | FFF_ATTR_SUPER | FFF_ATTR_SUB;

// A super- or subscript is drawn smaller by the host; taking it back grows the
// size by 4/3. Done in 64 bits and saturated, so no i32 size can overflow: sizes up
// to 1 610 612 735 give the exact truncated quotient, larger ones INT32_MAX, and
// the negative side mirrors that down to INT32_MIN.
int32_t growFromScript(int32_t size) {
    int64_t grown = static_cast<int64_t>(size) * 4 / 3;
    if (grown > INT32_MAX) return INT32_MAX;
    if (grown < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(grown);
}

}  // namespace

void setFormatDefaults(FffContext *c) {
    c->text.format.page = PageSetup{kDefaultPageWidth,
                                    kDefaultPageHeight,
                                    kDefaultMargin,
                                    kDefaultMargin,
                                    kDefaultMargin,
                                    kDefaultMargin,
                                    -1,
                                    -1};
    c->text.format.sentPage = c->text.format.page;

    std::memset(&c->format.defaultPara, 0, sizeof c->format.defaultPara);
    c->format.defaultPara.indent1 = kDefaultIndent;
    c->format.defaultPara.indent2 = kDefaultIndent;
    c->format.defaultPara.shading.shadeColour = kWhite;
    c->text.format.curPara = c->format.defaultPara;
    c->text.format.sentPara = c->format.defaultPara;

    int32_t font = requestFont(c, FaceName{"Roman"}, 0x10);

    c->format.defaultChar = CharFormat{font, kDefaultPointSize, 0, 0, kWhite};
    c->text.format.curChar = c->format.defaultChar;
    c->text.format.sentChar = c->format.defaultChar;
    c->text.format.prevSentChar = c->format.defaultChar;

    markFormatChanged(c, kChangedAll);
    markFlushWaits(c, kWaitFirstFlush | (c->styleRefs ? kWaitStyleRefs : 0));
}

void setFormatPending(FffContext *c, bool pending) { c->text.format.formatPending = pending; }

bool formatPending(const FffContext *c) { return c->text.format.formatPending != 0; }

namespace {

// The host answers with a 1-based font number and the index is one less: 0 gives
// 0 like 1, and a negative answer gives the index one below it, as for any other
// answer. INT32_MIN has no i32 one below it and stays INT32_MIN.
int32_t askForFont(FffContext *c, FffFontRecord &record) {
    int32_t result = notifyHost(c, FFF_NOTIFY_FONT, &record);
    if (result == 0) return 0;
    return result == INT32_MIN ? INT32_MIN : result - 1;
}

}  // namespace

int32_t requestFont(FffContext *c, const char *face, uint8_t family) {
    FffFontRecord record;
    std::memset(&record, 0, sizeof record);
    record.pitchAndFamily = family;
    if (face) {
        // Never more than the field holds less its NUL, and never a read past the
        // face's own NUL.
        size_t n = 0;
        while (n < sizeof record.faceName - 1 && face[n] != '\0') ++n;
        std::memcpy(record.faceName, face, n);
    }
    return askForFont(c, record);
}

int32_t requestFont(FffContext *c, const FaceName &face, uint8_t family) {
    static_assert(sizeof face.text < sizeof(FffFontRecord{}.faceName));
    FffFontRecord record;
    std::memset(&record, 0, sizeof record);
    record.pitchAndFamily = family;
    std::memcpy(record.faceName, face.text, sizeof face.text);
    return askForFont(c, record);
}

void resetParaFormat(FffContext *c) {
    FormatFlow &f = c->text.format;
    const ParaFormat &def = c->format.defaultPara;
    // Only the groups changed since the latest reset can differ from the default: a
    // group no handler marked still holds what the latest reset (or the defaults)
    // put there, so copying it again would change nothing. The same holds for the
    // flush: an unmarked paragraph group still equals what the latest flush compared,
    // so the reset marks only what it changes.
    const int32_t touched = f.resetGroups;
    int32_t marks = kChangedChar;
    if (touched & kChangedPara) {
        f.curPara.indent1 = def.indent1;
        f.curPara.indent2 = def.indent2;
        f.curPara.indent3 = def.indent3;
        f.curPara.align = def.align;
        f.curPara.spaceBefore = def.spaceBefore;
        f.curPara.spaceAfter = def.spaceAfter;
        f.curPara.lineSpacing = def.lineSpacing;
        f.curPara.shading = def.shading;
        f.curPara.borders = def.borders;
        marks |= kChangedPara;
    }
    if (touched & kChangedTabs) {
        // Stops past the count are never read.
        f.curPara.tabCount = def.tabCount;
        const int32_t n = def.tabCount < 0 ? 0 : (def.tabCount > kMaxTabStops ? kMaxTabStops : def.tabCount);
        for (int32_t i = 0; i < n; ++i) {
            f.curPara.tabPos[i] = def.tabPos[i];
            f.curPara.tabKind[i] = def.tabKind[i];
        }
        marks |= kChangedTabs;
    }
    // Putting the sent groups back to the default makes the next flush either
    // announce the new paragraph's shading and borders afresh (the host's ids are
    // per paragraph) or, at the default, send the take-back that clears the flag.
    if (f.shadingOverride) {
        f.sentPara.shading = def.shading;
        marks |= kChangedPara;
    }
    if (f.bordersOverride) {
        f.sentPara.borders = def.borders;
        marks |= kChangedPara;
    }
    f.curChar = c->format.defaultChar;
    f.prevSentChar = c->format.defaultChar;
    f.paraFresh = true;
    // The reset's own marks ask the flush to compare, but leave the groups at the
    // default for the next reset.
    f.formatPending = true;
    f.changedGroups |= marks;
    f.resetGroups = 0;
}

void startStreamFormat(FffContext *c) {
    resetParaFormat(c);
    c->text.format.bordersOverride = false;
    c->text.format.shadingOverride = false;
    markGroupsChanged(c, kChangedPara);
}

const CharFormat &shownChar(const FffContext *c) {
    return c->text.format.paraFresh ? c->format.defaultChar : c->text.format.sentChar;
}

void beginCharStyle(FffContext *c, bool overOpenStyle) {
    beginCharStyle(c->text.format, c->format.defaultChar, overOpenStyle);
}

// The host was told the style's format by the flushes since it opened; what it showed
// before is kept from the opening, so neither a flush that did not come (a link whose
// text needed none) nor one too many (a change inside the style) nor the previous
// paragraph's format decides what comes back.
// Only the parts of the group the restore may change are marked: a part it leaves
// alone keeps the mark it had, which was right for that value. The flush after the
// end runs in any case (it records the style's format as sent before it).
void restoreCharFormat(FffContext *c) {
    CharFormat &cur = c->text.format.curChar;
    if (c->text.format.styleUnflushed) {
        cur = c->text.format.styleCurBefore;
        markFormatChanged(c, kChangedChar);
        return;
    }
    const CharFormat &shown = shownChar(c);
    const CharFormat &before = c->text.format.styleShownBefore;

    int32_t parts = 0;
    const int32_t dropped = shown.attrs & ~before.attrs & kAttrBits;
    if (dropped != 0) {
        cur.attrs &= ~dropped;
        parts |= kChangedAttrs;
        if (dropped & (FFF_ATTR_SUPER | FFF_ATTR_SUB)) {
            if (dropped & FFF_ATTR_SUPER) cur.pointSize = growFromScript(cur.pointSize);
            if (dropped & FFF_ATTR_SUB) cur.pointSize = growFromScript(cur.pointSize);
            parts |= kChangedFont;
        }
    }
    // A size the style set itself wins over the script growth above.
    if (before.font != shown.font || before.pointSize != shown.pointSize) {
        if (before.font != shown.font) cur.font = before.font;
        if (before.pointSize != shown.pointSize) cur.pointSize = before.pointSize;
        parts |= kChangedFont;
    }
    if (before.textColour != shown.textColour || before.backColour != shown.backColour) {
        if (before.textColour != shown.textColour) cur.textColour = before.textColour;
        if (before.backColour != shown.backColour) cur.backColour = before.backColour;
        parts |= kChangedColours;
    }
    markFormatChanged(c, parts);
}

void setPartState(FffContext *c, bool header, int32_t state) {
    (header ? c->text.format.page.headerState : c->text.format.page.footerState) = state;
    markGroupsChanged(c, kChangedPage);
}

}  // namespace fff
