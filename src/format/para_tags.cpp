#include "tags/handlers.h"
#include "format/tags.h"

namespace fff {

int32_t handleAP(FffContext *, const char *, int32_t) { return 1; }
int32_t handleBP(FffContext *, const char *, int32_t) { return 1; }
int32_t handleIN(FffContext *, const char *, int32_t) { return 1; }
int32_t handleJU(FffContext *, const char *, int32_t) { return 1; }
int32_t handleLS(FffContext *, const char *, int32_t) { return 1; }
int32_t handleLW(FffContext *, const char *, int32_t) { return 1; }
int32_t handleBR(FffContext *, const char *, int32_t) { return 1; }
int32_t handleTS(FffContext *, const char *, int32_t) { return 1; }
int32_t handleHR(FffContext *, const char *, int32_t) { return 1; }
int32_t handleCR(FffContext *, const char *, int32_t) { return 1; }
int32_t handleTB(FffContext *, const char *, int32_t) { return 1; }

int32_t borderWidthClass(int32_t) { return 0; }
void endParagraph(FffContext *) {}

}  // namespace fff
