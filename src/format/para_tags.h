// What the paragraph, page and break tags share with other subsystems.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

int32_t borderWidthClass(int32_t twips);
// Ends the paragraph: link end, style reference close, break, paragraph end, reset.
void endParagraph(FffContext *c);

}  // namespace fff
