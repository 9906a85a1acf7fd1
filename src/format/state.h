// Formatting state: the page, paragraph and character blocks with their defaults,
// the font request, the paragraph reset and the character-style restore.
#pragma once

#include <cstdint>

#include "fffreader/fffreader.h"

struct FffContext;

namespace fff {

inline constexpr int32_t kMaxTabStops = 40;

// Field order matters only for readability; the flush compares group by group.
struct ParaFormat {
    int32_t indent1;
    int32_t indent2;
    int32_t indent3;
    int32_t align;  // 0 left, 1 right, 2 centre, 3 full
    int32_t spaceBefore;
    int32_t spaceAfter;
    int32_t tabCount;  // 0 to kMaxTabStops
    int32_t tabPos[kMaxTabStops];
    int32_t tabKind[kMaxTabStops];  // only the low byte is ever sent
    uint8_t lineSpacing;            // 0 single, 1 one and a half, 2 double
    FffShading shading;             // handed to the host by address
    FffBorders borders;             // handed to the host by address
};

struct CharFormat {
    int32_t font;  // host font number minus 1
    int32_t pointSize;
    int32_t attrs;  // FFF_ATTR_* bits
    int32_t textColour;
    int32_t backColour;
};

// The eight page values, always handled together and in this order.
struct PageSetup {
    int32_t pageWidth;
    int32_t pageHeight;
    int32_t marginLeft;
    int32_t marginTop;
    int32_t marginRight;
    int32_t marginBottom;
    int32_t headerState;  // -1 none or empty, 0 defined and not announced, -2 announced
    int32_t footerState;
};

// The groups of the flush whose current state a handler may change: only the
// marked ones are compared at the next flush.
// And what else a flush may have to write, kept in the same word so that a flush of
// a character change alone costs one test: an announcement due (a header or footer
// state of 0), style-reference mode, and the first flush. (A link record waiting is
// the links' own state, tested beside the word.)
// These are set where that state changes and stay until a flush that looks at
// everything finds none of it left; a bit set with nothing waiting costs only the
// longer flush. A header or footer state set marks the page group as well, so the
// flush after it looks at everything and keeps kWaitAnnouncement while the state is
// still 0 (in a header or footer stream, which announces nothing).
// The character group has a bit for each of its parts, so that the flush after a
// bold switch compares no font or colour; kChangedChar marks all three.
enum FormatGroup : int32_t {
    kChangedPage = 1,
    kChangedPara = 2,  // indents, spacing, line spacing, borders and shading
    kChangedTabs = 4,
    kChangedFont = 8,  // font and point size
    kChangedColours = 16,
    kChangedAttrs = 32,
    kChangedChar = kChangedFont | kChangedColours | kChangedAttrs,
    kChangedAll = kChangedPage | kChangedPara | kChangedTabs | kChangedChar,
    kWaitAnnouncement = 64,
    kWaitStyleRefs = 128,
    kWaitFirstFlush = 256,
    kWaitAll = kWaitAnnouncement | kWaitStyleRefs | kWaitFirstFlush,
};

// The formatting state of one text: current and sent copies of each group, and
// whether the flush has run yet (formatPrimed: the first flush sends every group).
// formatPending asks for a flush before the next content (hidden text holds it back);
// changedGroups names the groups changed since the latest flush, and stays while
// formatPending is held back, so a held-back change is still compared; its kWait bits
// name what else the next flush must look at. resetGroups
// gathers the same marks from one paragraph reset to the next (but the reset's own),
// so a reset knows which groups of curPara can differ from the default (the others
// hold it already) and copies only those.
// Part of TextFlow: a header or footer stream sets it aside with the rest of the main
// text's reading state.
struct FormatFlow {
    // The flags every flush sets or clears stand side by side: one store.
    bool formatPending;
    bool formatPrimed;
    // No flush has run since the paragraph began: sentChar still holds what the
    // previous paragraph sent, while this paragraph's characters start from the
    // default. The character tags and the style restore then read the default as
    // what the host shows, and the paragraph's first flush records the default, not
    // the previous paragraph's format, as what was sent before it.
    bool paraFresh;
    bool styleUnflushed;    // of the open character style, below
    int32_t changedGroups;  // FormatGroup bits
    int32_t resetGroups;    // FormatGroup bits marked since the latest paragraph reset
    bool bordersOverride;   // borders other than the default were sent for this paragraph
    bool shadingOverride;
    PageSetup page;
    PageSetup sentPage;
    ParaFormat curPara;
    ParaFormat sentPara;
    CharFormat curChar;
    CharFormat sentChar;
    CharFormat prevSentChar;  // sentChar before the latest flush, as far as this paragraph goes
    // The open character style: what the host showed and what was current when it
    // opened, and whether no flush has run since (styleUnflushed, above). Its end
    // brings back what it changed.
    // A style applied over an open one, after a flush, moves that point to where it
    // was applied once a flush shows it (styleRetake, styleShownAtRetake).
    CharFormat styleShownBefore;
    CharFormat styleCurBefore;
    bool styleRetake;
    CharFormat styleShownAtRetake;
};

// markFormatChanged (format/flush.h) on the text's formatting state alone.
inline void markFormatChanged(FormatFlow &f, int32_t groups) {
    f.formatPending = true;
    f.changedGroups |= groups;
    f.resetGroups |= groups;
}

// Values a character style sets, gathered: the attribute bits taken off and then put
// on, and the size and colours it sets (CharValueSets), with the parts they change
// (FormatGroup bits).
struct CharValues {
    int32_t clearAttrs;
    int32_t setAttrs;
    int32_t pointSize;
    int32_t textColour;
    int32_t backColour;
    int32_t parts;
    uint8_t sets;  // CharValueSets
};
enum CharValueSets : uint8_t { kSetsSize = 1, kSetsTextColour = 2, kSetsBackColour = 4 };

// Sets them in the current character block and marks their parts, as the setters of
// each value one after the other would.
[[gnu::always_inline]] inline void applyCharValues(FormatFlow &f, const CharValues &v) {
    CharFormat &cur = f.curChar;
    cur.attrs = (cur.attrs & ~v.clearAttrs) | v.setAttrs;
    if (v.sets != 0) {
        if (v.sets & kSetsSize) cur.pointSize = v.pointSize;
        if (v.sets & kSetsTextColour) cur.textColour = v.textColour;
        if (v.sets & kSetsBackColour) cur.backColour = v.backColour;
    }
    markFormatChanged(f, v.parts);
}

// The document's defaults, set once by fffInitDoc.
struct FormatDefaults {
    ParaFormat defaultPara;
    CharFormat defaultChar;
};

inline constexpr int32_t kDefaultPageWidth = 12240;
inline constexpr int32_t kDefaultPageHeight = 15840;
inline constexpr int32_t kDefaultMargin = 1440;
inline constexpr int32_t kDefaultIndent = 720;
inline constexpr int32_t kDefaultPointSize = 10;
inline constexpr int32_t kWhite = 0xFFFFFF;

// Sets the page, paragraph and character defaults (requests the "Roman" font) and
// makes every copy equal to them; sets formatPending.
void setFormatDefaults(FffContext *c);

// Whether the next text flushes first. Handlers outside the formatting subsystem
// (hidden text) hold pending formatting back or let it go through this.
void setFormatPending(FffContext *c, bool pending);
bool formatPending(const FffContext *c);

// Asks the host for a font; face is NUL-terminated (null counts as empty), at most
// 31 characters are sent. Returns the font index: the host's answer minus 1, 0 for an
// answer of 0, and INT32_MIN for INT32_MIN (saturated, not wrapped).
int32_t requestFont(FffContext *c, const char *face, uint8_t family);
// A face the reader names itself, padded with NULs: copied whole, without a search
// for its end.
struct FaceName {
    char text[8];
};
int32_t requestFont(FffContext *c, const FaceName &face, uint8_t family);

// Starts a paragraph from the defaults; the sent shading and borders go back to the
// default while an override is out, so the next flush announces them afresh or
// takes them back.
void resetParaFormat(FffContext *c);
// The header (footer) state the next page setup record carries: -1 none or empty,
// 0 defined and not yet announced. The flush compares it from then on.
void setPartState(FffContext *c, bool header, int32_t state);
// The character format the host shows as far as the current paragraph goes: what was
// sent, or the default while the paragraph has not flushed yet.
const CharFormat &shownChar(const FffContext *c);
// A character style (or a link's or field's text style) opens: remembers what its end
// brings back. Called before the style's tags run. A style applied over an open one
// replaces it: the next end brings back what the host showed when the second opened,
// or, when nothing was flushed between the two, when the first did.
void beginCharStyle(FffContext *c, bool overOpenStyle);
// The same on the text's formatting state and the document's default character
// format, in line where a style tag opens a style.
inline void beginCharStyle(FormatFlow &f, const CharFormat &defaultChar, bool overOpenStyle) {
    if (!overOpenStyle) {
        f.styleShownBefore = f.paraFresh ? defaultChar : f.sentChar;
        f.styleCurBefore = f.curChar;
        f.styleUnflushed = true;
        f.styleRetake = false;
    } else if (!f.styleUnflushed) {
        // The first style has been shown; the second replaces it from its own text on.
        // Until a flush shows the second, the end still undoes the first.
        f.styleShownAtRetake = f.paraFresh ? defaultChar : f.sentChar;
        f.styleRetake = true;
    }
}
// Undoes what the open character style changed: every field and attribute the host
// shows differently from when the style opened goes back to what it was then. A
// style during which nothing was flushed changed nothing the host shows; its changes
// still waiting in curChar are dropped. Taking back a super- or subscript grows the
// size by 4/3, saturated at the i32 range.
void restoreCharFormat(FffContext *c);
// The formats a header or footer stream starts with: a paragraph reset (above) and no
// border or shading override of its own.
void startStreamFormat(FffContext *c);

}  // namespace fff
