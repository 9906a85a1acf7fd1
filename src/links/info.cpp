/*
 * Answers six tags with a constant 1, reading neither context nor argument, so nothing is kept for
 * the two summary functions.
 */
#include "tags/handlers.h"
#include "links/info.h"

namespace fff {

int32_t handleAS(FffContext *, const char *, int32_t) { return 1; }
int32_t handleAU(FffContext *, const char *, int32_t) { return 1; }
int32_t handleRE(FffContext *, const char *, int32_t) { return 1; }
int32_t handleRM(FffContext *, const char *, int32_t) { return 1; }
int32_t handleSU(FffContext *, const char *, int32_t) { return 1; }
int32_t handleTT(FffContext *, const char *, int32_t) { return 1; }

// Writes nothing to the record, so its fields still hold whatever the caller put there.
void getSummaryInfo(FffContext *, SummaryInfo *, int32_t) {}
void freeInfoStrings(FffContext *) {}

}  // namespace fff
