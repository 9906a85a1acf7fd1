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
// IN and BR in halves: tags/handlers.h.

}  // namespace fff
