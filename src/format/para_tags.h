// What the paragraph, page and break tags share with other subsystems.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

int32_t borderWidthClass(int32_t twips);
// Ends the paragraph: link end, style reference close, break, paragraph end, reset.
void endParagraph(FffContext *c);

// AP, BP, LS and JU in two halves, as PT and FC are (format/char_tags.h): what an
// argument (never null) reads as, and the change that value makes.
void setSpaceAfter(FffContext *c, int32_t twips);
void setSpaceBefore(FffContext *c, int32_t twips);
int32_t lineSpacingOf(const char *argument, int32_t length);
void setLineSpacing(FffContext *c, int32_t spacing);
int32_t alignmentOf(const char *argument, int32_t length);
void setAlignment(FffContext *c, int32_t align);
// IN in halves: the indents an argument (never null) gives, 1 to 3 of them from the
// first, and setting indent which (0 to 2) to one of them.
int32_t indentsOf(const char *argument, int32_t length, int32_t (&indents)[3]);
void setIndent(FffContext *c, int32_t which, int32_t twips);
// BR in halves: the changes an argument (never null) makes, in order, each a setter
// and its value (the last marks the format changed), and the count.
struct BorderChange {
    void (*apply)(FffContext *c, int32_t value);
    int32_t value;
};
inline constexpr int32_t kMaxBorderChanges = 9;
int32_t borderChangesOf(const char *argument, int32_t length, BorderChange (&out)[kMaxBorderChanges]);

}  // namespace fff
