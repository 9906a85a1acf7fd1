// Document information and the summary.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

void getSummaryInfo(FffContext *c, SummaryInfo *summary, int32_t selector);
// The information of a document not yet scanned: character set 7.
void startInfo(FffContext *c);
// Teardown of the six information strings, in the order AS, AU, RM, RE, SU, TT.
void freeInfoStrings(FffContext *c);

}  // namespace fff
