// Every tag handler, declared once for the tag table. Each is defined in the file of
// its subsystem (format/, tags/, links/, parts/).
//
// This is where the design recurses: an expansion (tags/expand.cpp) dispatches the
// codes of a definition string, and the handlers of those codes (a style, a link
// with a style, a paragraph definition) expand again. The handlers live in folders
// above tags/; the table reaches them through these declarations only, and they
// include this header to be defined, so no folder includes one above it.
#pragma once

#include "tags/dispatch.h"

namespace fff {

#define FFF_HANDLER(tag) void handle##tag(FffContext *c, const char *argument, int32_t length)

// Character formatting (format/char_tags.cpp).
FFF_HANDLER(BD);
FFF_HANDLER(IT);
FFF_HANDLER(UN);
FFF_HANDLER(SO);
FFF_HANDLER(SP);
FFF_HANDLER(SB);
FFF_HANDLER(SS);
FFF_HANDLER(FT);
FFF_HANDLER(PT);
FFF_HANDLER(FC);
FFF_HANDLER(BC);
// Paragraph, page and break tags (format/para_tags.cpp). HR and PB share handleHR.
FFF_HANDLER(AP);
FFF_HANDLER(BP);
FFF_HANDLER(IN);
FFF_HANDLER(JU);
FFF_HANDLER(LS);
FFF_HANDLER(LW);
FFF_HANDLER(BR);
FFF_HANDLER(TS);
FFF_HANDLER(HR);
FFF_HANDLER(RD);
FFF_HANDLER(CR);
FFF_HANDLER(TB);
// Definitions (tags/definitions.cpp). PA and LE share handlePA; PD, ST, FE share handlePD.
FFF_HANDLER(PA);
FFF_HANDLER(PD);
FFF_HANDLER(OD);
// Styles (tags/expand.cpp).
FFF_HANDLER(CS);
FFF_HANDLER(PN);
FFF_HANDLER(FD);
FFF_HANDLER(PS);
// Definition file (tags/include.cpp).
FFF_HANDLER(DI);
// Links (links/links.cpp).
FFF_HANDLER(JD);
FFF_HANDLER(JL);
FFF_HANDLER(EL);
FFF_HANDLER(OL);
FFF_HANDLER(PW);
FFF_HANDLER(QL);
FFF_HANDLER(PL);
// Objects (parts/objects.cpp).
FFF_HANDLER(OB);
// Headers, footers, notes, hidden text (parts/parts.cpp).
FFF_HANDLER(HE);
FFF_HANDLER(FO);
FFF_HANDLER(CM);
FFF_HANDLER(NT);
FFF_HANDLER(HD);
FFF_HANDLER(LT);
FFF_HANDLER(GI);
FFF_HANDLER(GP);
// Document information (parts/info.cpp).
FFF_HANDLER(AS);
FFF_HANDLER(AU);
FFF_HANDLER(RE);
FFF_HANDLER(RM);
FFF_HANDLER(SU);
FFF_HANDLER(TT);

#undef FFF_HANDLER

// The codes whose argument reads as one number (PT, FC, BC, FT, AP, BP, LS, JU, and
// BD, IT, UN, SO with an argument), in two halves each: what an argument reads as,
// parsed once when a definition is stored, and the change that value makes, each
// time the definition is applied. Together they do what the code's handler does with
// that argument. Without needsText an argument is parsed even when empty; PT reads an
// empty one as "back to what the host showed", which is no value, and so do the
// switches.
struct ParsedCode {
    char code[2];
    bool needsText;
    int32_t (*parse)(const char *argument, int32_t length);
    void (*apply)(FffContext *c, int32_t value);
};
inline constexpr uint8_t kParsedCodeCount = 12;
extern const ParsedCode kParsedCodes[kParsedCodeCount];  // format/char_tags.cpp

// IN and BR in two halves too (format/para_tags.cpp): the changes an argument (never
// null) makes, in order, each a setter and its value, and their count; the handler
// makes them. IN gives one change for each indent it names, BR one for each field it
// reaches and, last, the mark that the format changed.
struct CodeChange {
    void (*apply)(FffContext *c, int32_t value);
    int32_t value;
};
inline constexpr int32_t kMaxCodeChanges = 9;
int32_t indentChangesOf(const char *argument, int32_t length, CodeChange (&out)[kMaxCodeChanges]);
int32_t borderChangesOf(const char *argument, int32_t length, CodeChange (&out)[kMaxCodeChanges]);

}  // namespace fff
