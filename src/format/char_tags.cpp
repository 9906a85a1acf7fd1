// Character formatting tags: BD IT UN SO, SP SB SS, PT, FC BC, FT, and the colour
// parser they share with BR. These handlers only change curChar and mark the format
// changed; the flush tells the host.
//
// Choices: docs/choices.md, Formatting.
#include <bit>
#include <cstring>

#include "format/flush.h"
#include "args/numbers.h"
#include "format/state.h"
#include "format/char_tags.h"
#include "format/para_tags.h"
#include "args/argument.h"
#include "tags/handlers.h"

namespace fff {

namespace {

bool hasText(const char *argument, int32_t length) { return argument != nullptr && length > 0; }

// With an argument the switch is its two halves: the change its sign makes, as the
// bits set (low half) and those cleared (high half), and that change made.
int32_t switchChange(const char *argument, int32_t length, int32_t bit) {
    const char sign = ArgCursor(argument, length).peek();
    return sign == '+' ? bit : sign == '-' ? bit << 16 : 0;
}
template <int32_t Bit>
int32_t switchOf(const char *argument, int32_t length) {
    return switchChange(argument, length, Bit);
}

// BD, IT, UN, SO. "+" sets, "-" clears, another first character changes nothing.
// The toggles and the argument-less forms decide from sentChar (what the host shows
// now) and prevSentChar (what it showed before the latest flush), never from
// curChar. Before a paragraph's first flush both are the default. closingTag is
// never looked at.
// Without an argument (or with an empty one): if the host shows the attribute and
// did not show it before the latest flush, it was switched on since, and the
// toggle takes it back; if it showed it before as well, the toggle leaves it (the
// attribute belongs to an enclosing context); if the host does not show it, the
// toggle switches it on, even when curChar already has it pending.
void switchAttribute(FffContext *c, const char *argument, int32_t length, int32_t bit) {
    // With an argument this is applySwitch(c, switchChange(argument, length, bit)),
    // in the handler's own shorter steps (the tags of the document take this path).
    if (hasText(argument, length)) {
        const char sign = ArgCursor(argument, length).peek();
        if (sign == '+') {
            c->text.format.curChar.attrs |= bit;
        } else if (sign == '-') {
            c->text.format.curChar.attrs &= ~bit;
        }
    } else if (shownChar(c).attrs & bit) {
        if (!(c->text.format.prevSentChar.attrs & bit)) c->text.format.curChar.attrs &= ~bit;
    } else {
        c->text.format.curChar.attrs |= bit;
    }
    markFormatChanged(c, kChangedAttrs);
}

// FT: the first face whose code or name matches wins. A tag field left empty never
// matches. The faces are listed in the order of the rows the choice is made from
// (SR or Roman, SN, Arial, FX, Courier, SC or Cursive, DV, Symbol): each row names
// one face, by its code or by its name, and the rows of one face stand together, so
// the first matching face is the face of the first matching row.
struct FontFace {
    char code[2];
    FaceName face;  // also the name that selects it
    int32_t nameLength;
    uint8_t family;
};

constexpr FontFace kFontFaces[] = {
    {{'S', 'R'}, {"Roman"}, 5, 0x10},   {{'S', 'N'}, {"Arial"}, 5, 0x20},  {{'F', 'X'}, {"Courier"}, 7, 0x30},
    {{'S', 'C'}, {"Cursive"}, 7, 0x40}, {{'D', 'V'}, {"Symbol"}, 6, 0x50},
};

bool nameMatches(const FontFace &f, NameSpan name) {
    return name.length == f.nameLength && name.text[0] == f.face.text[0] &&
           std::memcmp(name.text, f.face.text, static_cast<size_t>(f.nameLength)) == 0;
}

// The faces by their two-letter codes: the codes differ in the low three bits of
// their letters' XOR, so one slot holds the only code that can match. Unused slots
// hold two NULs, whose XOR is slot 0, so they match nothing.
struct CodeSlot {
    char code[2];
    int8_t face;
};
constexpr auto kNoFace = static_cast<int8_t>(sizeof kFontFaces / sizeof kFontFaces[0]);
constexpr CodeSlot kCodeSlots[8] = {
    {{'S', 'C'}, 3},         {{'S', 'R'}, 0}, {{'D', 'V'}, 4}, {{'\0', '\0'}, kNoFace},
    {{'\0', '\0'}, kNoFace}, {{'S', 'N'}, 1}, {{'F', 'X'}, 2}, {{'\0', '\0'}, kNoFace},
};
constexpr uint32_t codeSlot(char first, char second) {
    return static_cast<unsigned char>(first ^ second) & 7u;
}
constexpr bool slotsHoldEveryCode() {
    for (int8_t i = 0; i < kNoFace; ++i) {
        const FontFace &f = kFontFaces[i];
        const CodeSlot &slot = kCodeSlots[codeSlot(f.code[0], f.code[1])];
        if (slot.face != i || slot.code[0] != f.code[0] || slot.code[1] != f.code[1]) return false;
    }
    return true;
}
static_assert(slotsHoldEveryCode(), "each face's code must sit in its own slot");

// The faces by their names, five to seven letters: at most two names have one
// length, and one byte of the name tells which of the two it can be.
struct NamePick {
    uint8_t at;
    char letter;
    int8_t ifLetter;
    int8_t otherwise;
};
constexpr NamePick kNamePicks[3] = {{0, 'A', 1, 0}, {0, 'S', 4, 4}, {1, 'u', 3, 2}};
constexpr int32_t kShortestName = 5;
constexpr int32_t pickedFace(const char *name, int32_t length) {
    const NamePick &pick = kNamePicks[length - kShortestName];
    return name[pick.at] == pick.letter ? pick.ifLetter : pick.otherwise;
}
constexpr bool picksFindEveryName() {
    for (int8_t i = 0; i < kNoFace; ++i) {
        const FontFace &f = kFontFaces[i];
        if (f.nameLength < kShortestName || f.nameLength > kShortestName + 2) return false;
        if (pickedFace(f.face.text, f.nameLength) != i) return false;
    }
    return true;
}
static_assert(picksFindEveryName(), "each face's name must pick its own face");

// The face a name of five to seven bytes selects, kNoFace when it is none.
int32_t faceOfName(NameSpan name) {
    const int32_t i = pickedFace(name.text, name.length);
    return nameMatches(kFontFaces[i], name) ? i : kNoFace;
}

// The face of a two-letter code, kNoFace when it is none.
int32_t faceOfCode(char first, char second) {
    const CodeSlot &slot = kCodeSlots[codeSlot(first, second)];
    // Both letters in one test.
    const auto differ =
        static_cast<unsigned char>(slot.code[0] ^ first) | static_cast<unsigned char>(slot.code[1] ^ second);
    return differ == 0 ? slot.face : kNoFace;
}

}  // namespace

void applySwitch(FffContext *c, int32_t change) {
    c->text.format.curChar.attrs = (c->text.format.curChar.attrs & ~(change >> 16)) | (change & 0xFFFF);
    markFormatChanged(c, kChangedAttrs);
}

void handleBD(FffContext *c, const char *argument, int32_t length) {
    return switchAttribute(c, argument, length, FFF_ATTR_BOLD);
}
void handleIT(FffContext *c, const char *argument, int32_t length) {
    return switchAttribute(c, argument, length, FFF_ATTR_ITALIC);
}
void handleUN(FffContext *c, const char *argument, int32_t length) {
    return switchAttribute(c, argument, length, FFF_ATTR_UNDERLINE);
}
void handleSO(FffContext *c, const char *argument, int32_t length) {
    return switchAttribute(c, argument, length, FFF_ATTR_STRIKE);
}

void handleSP(FffContext *c, const char *, int32_t) {
    c->text.format.curChar.attrs |= FFF_ATTR_SUPER;
    markFormatChanged(c, kChangedAttrs);
}

void handleSB(FffContext *c, const char *, int32_t) {
    c->text.format.curChar.attrs |= FFF_ATTR_SUB;
    markFormatChanged(c, kChangedAttrs);
}

// Only what the host already shows is ended: an SP or SB still pending survives.
void handleSS(FffContext *c, const char *, int32_t) {
    c->text.format.curChar.attrs &= ~(shownChar(c).attrs & (FFF_ATTR_SUPER | FFF_ATTR_SUB));
    markFormatChanged(c, kChangedAttrs);
}

int32_t faceOf(const char *argument, int32_t length) {
    // Quotes stay: a quoted name matches no face, only its code can. Every code is
    // two letters, so only a code field of two bytes is looked at.
    ArgCursor cur(argument, length);
    const NameSpan name = cur.field();
    int32_t face = kNoFace;
    if (cur.skip(',') && cur.left >= 2 && (cur.left == 2 || cur.p[2] == ','))
        face = faceOfCode(cur.p[0], cur.p[1]);
    // The code's face stands unless a face listed before it is named (a name in
    // quotes, the usual form, names none).
    if (static_cast<uint32_t>(name.length - kShortestName) <= 2 && name.text[0] != '"') {
        const int32_t named = faceOfName(name);
        if (named < face) face = named;
    }
    return face;
}

void setFace(FffContext *c, int32_t face) {
    static constexpr FontFace kNone = {{'\0', '\0'}, {}, 0, 0};
    const FontFace &f = face >= 0 && face < kNoFace ? kFontFaces[face] : kNone;
    // The host hears the face, never the name written in the tag.
    c->text.format.curChar.font = requestFont(c, f.face, f.family);
    markFormatChanged(c, kChangedFont);
}

void handleFT(FffContext *c, const char *argument, int32_t length) {
    if (!argument) {
        c->text.format.curChar.font = c->text.format.prevSentChar.font;
        markFormatChanged(c, kChangedFont);
        return;
    }
    setFace(c, faceOf(argument, length));
}

int32_t pointSizeOf(const char *argument, int32_t length) {
    const int32_t size = parseInteger(argument, length);
    return size > 0 ? size : kDefaultPointSize;
}

void setPointSize(FffContext *c, int32_t size) {
    c->text.format.curChar.pointSize = size;
    markFormatChanged(c, kChangedFont);
}

void handlePT(FffContext *c, const char *argument, int32_t length) {
    if (hasText(argument, length)) return setPointSize(c, pointSizeOf(argument, length));
    c->text.format.curChar.pointSize = c->text.format.prevSentChar.pointSize;
    markFormatChanged(c, kChangedFont);
}

void setTextColour(FffContext *c, int32_t colour) {
    c->text.format.curChar.textColour = colour;
    markFormatChanged(c, kChangedColours);
}

void setBackColour(FffContext *c, int32_t colour) {
    c->text.format.curChar.backColour = colour;
    markFormatChanged(c, kChangedColours);
}

// An empty argument is a colour (0, black), unlike no argument at all.
void handleFC(FffContext *c, const char *argument, int32_t length) {
    setTextColour(c, argument ? parseColour(argument, length) : c->text.format.prevSentChar.textColour);
}

void handleBC(FffContext *c, const char *argument, int32_t length) {
    setBackColour(c, argument ? parseColour(argument, length) : c->text.format.prevSentChar.backColour);
}

const ParsedCode kParsedCodes[kParsedCodeCount] = {
    {{'P', 'T'}, true, pointSizeOf, setPointSize},
    {{'F', 'C'}, false, parseColour, setTextColour},
    {{'B', 'C'}, false, parseColour, setBackColour},
    {{'F', 'T'}, false, faceOf, setFace},
    {{'A', 'P'}, false, parseTwips, setSpaceAfter},
    {{'B', 'P'}, false, parseTwips, setSpaceBefore},
    {{'L', 'S'}, false, lineSpacingOf, setLineSpacing},
    {{'J', 'U'}, false, alignmentOf, setAlignment},
    {{'B', 'D'}, true, switchOf<FFF_ATTR_BOLD>, applySwitch},
    {{'I', 'T'}, true, switchOf<FFF_ATTR_ITALIC>, applySwitch},
    {{'U', 'N'}, true, switchOf<FFF_ATTR_UNDERLINE>, applySwitch},
    {{'S', 'O'}, true, switchOf<FFF_ATTR_STRIKE>, applySwitch},
};

namespace {

// The usual colour, three runs of one to three digits joined by single commas, read
// in one pass with no branch on the number of digits: what the cursor below reads
// from it. False for every other form, which the cursor reads. used gets the bytes the
// three runs and their two commas take.
[[gnu::always_inline]] inline bool plainColour(const char *text, int32_t length, int32_t &colour,
                                               int32_t &used) {
    if (length < 5) return false;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const auto *const end = p + length;
    uint32_t bits = 0;
    for (uint32_t shift = 0;; shift += 8) {
        // Four bytes from p as one word, the byte at p lowest, bytes past the end read
        // as 0 (no digit, no comma): with fewer than four left (at least one: the
        // argument is long enough and a comma was followed by a byte), the argument's
        // last four shifted down.
        const auto left = static_cast<uint32_t>(end - p);
        const uint32_t past = left < 4 ? 32 - 8 * left : 0;
        const unsigned char *const q = p - (past >> 3);
        const uint32_t word = (static_cast<uint32_t>(q[0]) | static_cast<uint32_t>(q[1]) << 8 |
                               static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[3]) << 24) >>
                              past;
        // A byte is a digit when its high nibble is 3 and stays 3 with 6 added (below
        // its top bit, so no carry leaves a byte); a nonzero byte here is no digit.
        const uint32_t other = ((word & 0xF0F0F0F0u) ^ 0x30303030u) |
                               ((((word & 0x7F7F7F7Fu) + 0x06060606u) & 0xF0F0F0F0u) ^ 0x30303030u);
        // The first byte that is no digit, found among the first three (bit 31 is set
        // so that the count never needs the zero case); four digits (other is zero)
        // fail as no digit does, in one test.
        const auto digits = static_cast<uint32_t>(std::countr_zero(other | 0x80000000u)) >> 3;
        if (((digits - 1) | static_cast<uint32_t>(other == 0 ? 1 : 0) << 8) >= 3) return false;
        // The digits moved to the top bytes behind leading zeros, then paired: tens
        // and units in each half, the halves joined as hundreds.
        uint32_t x = (word - 0x30303030u) << (8 * (4 - digits));
        x = x * 10 + (x >> 8);
        const uint32_t value = ((x & 0x00FF00FFu) * (1 + (100u << 16))) >> 16;
        bits |= value << shift;
        if (shift == 16) {
            used = static_cast<int32_t>(p + digits - reinterpret_cast<const unsigned char *>(text));
            break;
        }
        if (((left - digits < 2 ? 1 : 0) | ((word >> (8 * digits) & 0xFF) != ',' ? 1 : 0)) != 0) return false;
        p += digits + 1;
    }
    colour = static_cast<int32_t>(bits);
    return true;
}

}  // namespace

// red,green,blue as atoi reads each, OR-ed together unmasked: components outside
// 0..255 spill into their neighbours (256,0,0 is 0x100, -1,0,0 is -1). A component
// that is missing (fewer than two commas, an empty argument) counts as 0. The
// comma search and every number stay within length bytes. The OR is done on the
// unsigned bit patterns so that negative components shift without overflow.
int32_t parseColour(const char *text, int32_t length) {
    int32_t used = 0;
    return parseColour(text, length, used);
}

int32_t parseColour(const char *text, int32_t length, int32_t &used) {
    int32_t colour = 0;
    used = 0;
    if (text && length > 0 && plainColour(text, length, colour, used)) return colour;
    return colourOfFields(text, length);
}

int32_t colourOfFields(const char *text, int32_t length) {
    ArgCursor cur(text, length);
    if (cur.atEnd()) return 0;
    uint32_t component[3] = {0, 0, 0};
    for (int32_t i = 0; i < 3; ++i) {
        if (i > 0 && !cur.skipPast(',')) break;
        component[i] = static_cast<uint32_t>(cur.integer());
    }
    return static_cast<int32_t>(component[0] | component[1] << 8 | component[2] << 16);
}

}  // namespace fff
