// Paragraph, page and break tags: AP BP IN JU LS LW BR TS change the paragraph or
// page state for the flush to report; HR/PB, CR and TB write their records at once;
// RD ends the paragraph and applies the paragraph definition it names.
//
// Every walk over an argument stays within its length: arguments come from the
// document (where a ">" follows), but also from definition strings and files,
// where nothing guarantees what follows them.
#include <cstring>

#include "format/flush.h"
#include "args/numbers.h"
#include "format/state.h"
#include "format/char_tags.h"
#include "format/para_tags.h"
#include "links/links.h"
#include "scan/modes.h"
#include "out/writer.h"
#include "args/argument.h"
#include "tags/definitions.h"
#include "tags/expand.h"
#include "tags/handlers.h"

namespace fff {

namespace {

constexpr int32_t kSides = 4;

int32_t saturatingAdd(int32_t a, int32_t b, int32_t c) {
    int64_t sum = int64_t{a} + b + c;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

// BR's apply halves: one field of the borders or the shading each.
void setBorderWidth0(FffContext *c, int32_t widthClass) {
    c->text.format.curPara.borders.side[0].widthClass = widthClass;
}
void setBorderWidth1(FffContext *c, int32_t widthClass) {
    c->text.format.curPara.borders.side[1].widthClass = widthClass;
}
void setBorderWidth2(FffContext *c, int32_t widthClass) {
    c->text.format.curPara.borders.side[2].widthClass = widthClass;
}
void setBorderWidth3(FffContext *c, int32_t widthClass) {
    c->text.format.curPara.borders.side[3].widthClass = widthClass;
}
void setBorderColour(FffContext *c, int32_t colour) {
    for (FffBorderSide &side : c->text.format.curPara.borders.side) side.colour = colour;
}
void setShadeColour(FffContext *c, int32_t colour) {
    c->text.format.curPara.shading.reserved[0] = 0;
    c->text.format.curPara.shading.shadeColour = colour;
}
void setShadeDefault(FffContext *c, int32_t) {
    const int32_t shade = c->format.defaultPara.shading.shadeColour;
    c->text.format.curPara.shading.shadeColour = shade;
    c->text.format.curChar.backColour = shade;
}
// The format is marked dirty whatever the walk reached, also when it stopped
// early: a changed side must reach the host before the next text.
void markBorders(FffContext *c, int32_t) {
    markFormatChanged(c, kChangedPara | kChangedChar);  // DC takes the background colour back too
}

// Past the comma that ends a colour's three fields: where the colour's bytes are
// known (used, two of the commas among them) the search starts at their end.
bool skipPastColour(ArgCursor &cur, int32_t used) {
    if (used == 0) return cur.skipPastCommas(3);
    cur.advance(used);
    return cur.skipPast(',');
}

// The walk of BR, fields numbered from 1: widths of the four sides (1-4), the
// border colour (5-7), an optional "DC," that takes the colour back to 0, four
// fields never read (8-11), the shading colour (12-14) and an optional "DC" that
// takes the shading back to the default (15). Each step starts where the one
// before it left the cursor; once the argument is used up no later step acts, so
// BR never touches a side, a colour or the shading it does not reach. A comma at
// the very end still opens an (empty) width or colour field, which reads 0, just
// as an empty argument gives side 0 the class 0. The changes are listed in order,
// the format's mark last.
int32_t walkBorders(ArgCursor cur, CodeChange (&out)[kMaxCodeChanges]) {
    static constexpr void (*kWidths[kSides])(FffContext *, int32_t) = {setBorderWidth0, setBorderWidth1,
                                                                       setBorderWidth2, setBorderWidth3};
    int32_t n = 0;
    out[n++] = {kWidths[0], borderWidthClass(cur.takeTwips())};
    for (int32_t s = 1; s < kSides; ++s) {
        if (!cur.skipPast(',')) return n;
        out[n++] = {kWidths[s], borderWidthClass(cur.takeTwips())};
    }
    if (!cur.skipPast(',')) return n;
    int32_t used = 0;
    out[n++] = {setBorderColour, parseColour(cur.p, cur.left, used)};
    if (!skipPastColour(cur, used)) return n;
    if (cur.startsWith("DC,", 3)) {
        out[n++] = {setBorderColour, 0};
        cur.advance(3);
    }

    if (!cur.skipPastCommas(4)) return n;
    used = 0;
    if (!cur.atEnd()) out[n++] = {setShadeColour, parseColour(cur.p, cur.left, used)};
    if (!skipPastColour(cur, used)) return n;
    if (cur.startsWith("DC", 2)) out[n++] = {setShadeDefault, 0};
    return n;
}

// One letter of a kind pair, or '\0' when the pair ends early (a "," or the end
// of the argument stands where the letter should be). Fixed offsets are kept for
// pairs of two letters or more, so complete stops read exactly as written.
char pairLetter(ArgCursor &cur) {
    char ch = cur.peek();
    if (cur.atEnd() || ch == ',') return '\0';
    cur.advance(1);
    return ch;
}

// Reads one stop; the cursor ends after it and its separating ",".
//
// A stop cut short reads as far as it goes, never past the argument: a missing
// kind pair gives kind 0 (left); a "C" whose second letter is missing is not "CN"
// and gives 3, as any other second letter would; a missing second pair sets no
// 0x80 flag, because the flag marks a pair that was given and is not "N.." (a
// stop that names no leader has none). A pair shorter than two letters ends at
// its ",", which then serves as the separator.
void readStop(FffContext *c, ArgCursor &cur, int32_t &position, int32_t &kind) {
    if (isLetter(cur.peek())) {
        char letter = cur.peek();
        position = letter == 'R' ? c->text.format.page.pageWidth
                                 : (letter == 'C' ? c->text.format.page.pageWidth / 2 : 0);
    } else {
        position = cur.takeTwips();
    }
    // The field ends at its ","; past it stand the kind letters.
    kind = 0;
    if (!cur.skipPast(',')) return;
    char first = pairLetter(cur);
    char second = pairLetter(cur);
    if (first == 'C') {
        kind = second == 'N' ? 2 : 3;
    } else if (first == 'R') {
        kind = 1;
    }
    cur.advance(1);  // the separator between the pairs, whatever byte it is
    char leader = pairLetter(cur);
    pairLetter(cur);
    if (leader != '\0' && leader != 'N') kind |= 0x80;
    if (cur.peek() == ',') cur.advance(1);
}

}  // namespace

int32_t borderWidthClass(int32_t twips) {
    if (twips >= 120) return 6;
    if (twips >= 90) return 5;
    if (twips >= 60) return 4;
    if (twips >= 45) return 3;
    if (twips >= 30) return 2;
    if (twips >= 15) return 1;
    return 0;
}

void setSpaceAfter(FffContext *c, int32_t twips) {
    c->text.format.curPara.spaceAfter = twips;
    markFormatChanged(c, kChangedPara);
}

void setSpaceBefore(FffContext *c, int32_t twips) {
    c->text.format.curPara.spaceBefore = twips;
    markFormatChanged(c, kChangedPara);
}

void handleAP(FffContext *c, const char *argument, int32_t length) {
    if (argument) return setSpaceAfter(c, parseTwips(argument, length));
    markFormatChanged(c, kChangedPara);
}

void handleBP(FffContext *c, const char *argument, int32_t length) {
    if (argument) return setSpaceBefore(c, parseTwips(argument, length));
    markFormatChanged(c, kChangedPara);
}

// A second or third value that is not given leaves that indent as it is (the
// paragraph default, or an earlier IN of the same paragraph): <IN:1> moves only
// the left edge, as a writer of the tag expects. A value given empty (<IN:1,,2>)
// reads 0, like any text without a number.
namespace {

void setIndent1(FffContext *c, int32_t twips) {
    c->text.format.curPara.indent1 = twips;
    markFormatChanged(c, kChangedPara);
}
void setIndent2(FffContext *c, int32_t twips) {
    c->text.format.curPara.indent2 = twips;
    markFormatChanged(c, kChangedPara);
}
void setIndent3(FffContext *c, int32_t twips) {
    c->text.format.curPara.indent3 = twips;
    markFormatChanged(c, kChangedPara);
}

}  // namespace

int32_t indentChangesOf(const char *argument, int32_t length, CodeChange (&out)[kMaxCodeChanges]) {
    static constexpr void (*kSetters[3])(FffContext *, int32_t) = {setIndent1, setIndent2, setIndent3};
    ArgCursor cur(argument, length);
    int32_t n = 0;
    out[n] = {kSetters[n], cur.takeTwips()};
    ++n;
    while (n < 3 && cur.skipPast(',')) {
        out[n] = {kSetters[n], cur.takeTwips()};
        ++n;
    }
    return n;
}

void handleIN(FffContext *c, const char *argument, int32_t length) {
    if (!argument) return;
    CodeChange changes[kMaxCodeChanges];
    const int32_t n = indentChangesOf(argument, length, changes);
    for (int32_t i = 0; i < n; ++i) changes[i].apply(c, changes[i].value);
}

int32_t alignmentOf(const char *argument, int32_t length) {
    const char first = ArgCursor(argument, length).peek();
    if (first == 'C') return 2;
    if (first == 'F') return 3;
    if (first == 'R') return 1;
    return 0;
}

void setAlignment(FffContext *c, int32_t align) {
    c->text.format.curPara.align = align;
    markFormatChanged(c, kChangedPara);
}

void handleJU(FffContext *c, const char *argument, int32_t length) {
    if (argument) setAlignment(c, alignmentOf(argument, length));
}

// Twice the number of lines, truncated: 3 is one and a half, 4 double, the rest
// single. Infinities saturate and NaN gives 0 before they reach an integer.
int32_t lineSpacingOf(const char *argument, int32_t length) {
    const int32_t halves = parseHalves(argument, length);
    return halves == 3 ? 1 : (halves == 4 ? 2 : 0);
}

void setLineSpacing(FffContext *c, int32_t spacing) {
    c->text.format.curPara.lineSpacing = static_cast<uint8_t>(spacing);  // 0, 1 or 2
    markFormatChanged(c, kChangedPara);
}

void handleLS(FffContext *c, const char *argument, int32_t length) {
    setLineSpacing(c, argument ? lineSpacingOf(argument, length) : 0);
}

// The sum saturates: a huge width must not overflow with the margins added.
void handleLW(FffContext *c, const char *argument, int32_t length) {
    const int32_t width = argument ? parseTwips(argument, length) : 0;
    c->text.format.page.pageWidth =
        width != 0 ? saturatingAdd(width, c->text.format.page.marginLeft, c->text.format.page.marginRight)
                   : kDefaultPageWidth;
    markFormatChanged(c, kChangedPage);
}

int32_t borderChangesOf(const char *argument, int32_t length, CodeChange (&out)[kMaxCodeChanges]) {
    int32_t n = walkBorders(ArgCursor(argument, length), out);
    out[n++] = {markBorders, 0};
    return n;
}

void handleBR(FffContext *c, const char *argument, int32_t length) {
    if (!argument) return;
    CodeChange changes[kMaxCodeChanges];
    const int32_t n = borderChangesOf(argument, length, changes);
    for (int32_t i = 0; i < n; ++i) changes[i].apply(c, changes[i].value);
}

// At most kMaxTabStops stops are kept; further stops in the same tag are dropped
// and the first ones stay. The format is marked dirty in every case, <TS> too,
// since clearing the stops is a change the host must hear before the next text.
void handleTS(FffContext *c, const char *argument, int32_t length) {
    int32_t count = 0;
    ArgCursor cur(argument, length);
    if (argument) {
        while (!cur.atEnd() && count < kMaxTabStops) {
            readStop(c, cur, c->text.format.curPara.tabPos[count], c->text.format.curPara.tabKind[count]);
            ++count;
        }
    }
    c->text.format.curPara.tabCount = count;
    markFormatChanged(c, kChangedTabs);
}

void handleHR(FffContext *c, const char *, int32_t) { endParagraph(c); }

// A line break inside the paragraph: no flush, no change of state.
void handleCR(FffContext *c, const char *, int32_t) { writeBreak(c); }

void handleTB(FffContext *c, const char *, int32_t) {
    if (c->text.scan.skipUntilTag) return;
    if (c->text.format.formatPending) flushFormat(c);
    writeTab(c);
}

// RD: a paragraph end, then the paragraph definition named.
void handleRD(FffContext *c, const char *argument, int32_t length) {
    const Definition *d = nullptr;
    const char *text = nullptr;
    int32_t styleId = -1;
    const ArgCursor cur(argument, length);
    if (!cur.atEnd() && cur.peek() != ',') {
        d = findStyle(c, kDefPara, argument, length);
        if (d) {
            // The field before the value's first comma is not markup.
            if (d->value) {
                text = std::strchr(d->value, ',');
                if (text) ++text;
            }
            styleId = c->styleRefs ? d->id : -1;
        }
    }
    // The paragraph end comes first: the style and its reference belong to the new
    // paragraph. Before the first flush there is no paragraph to end.
    if (c->text.format.formatPrimed) endParagraph(c);
    if (d) setParagraphStyle(c, styleId);
    if (text) expandDefinition(c, text);
}

// The paragraph's records go out without a flush: formatting changed since the
// last text is not announced before the break, and after the reset below the next
// flush measures against the defaults, so such a change is simply gone.
void endParagraph(FffContext *c) {
    endLinksWithParagraph(c);
    endStylesWithParagraph(c);
    if (hidingText(c)) endHiddenText(c);
    writeBreak(c);
    writeParaEnd(c);
    resetParaFormat(c);
}

}  // namespace fff
