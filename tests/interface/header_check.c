/* Compiled as C99 and as C++20 with every warning an error, by each build's own
 * compiler: the public header stands on its own in both languages. */
#include "fffreader/fffreader.h"
#include "fffreader/fffreader.h" /* the include guard holds */

#if (defined(__i386__) || defined(_M_IX86)) && !FFF_ABI32
#  error "a 32-bit x86 compile without the header's layout checks"
#endif
#if !(defined(__i386__) || defined(_M_IX86)) && FFF_ABI32
#  error "32-bit layout checks on a target that is not 32-bit x86"
#endif

#ifdef __cplusplus
extern "C" {
#endif
void fffHeaderCheckFill(ReaderInterface *table);
#ifdef __cplusplus
}
#endif

/* Each export is declared with exactly the type of its table slot, calling
 * convention included: a mismatch is an incompatible-pointer error here. */
void fffHeaderCheckFill(ReaderInterface *table) {
    table->fffAllocateContext = fffAllocateContext;
    table->fffFreeContext = fffFreeContext;
    table->fffInitDoc = fffInitDoc;
    table->fffFillBuffer = fffFillBuffer;
    table->fffHotspotHit = fffHotspotHit;
    table->fffGetSummaryInfo = fffGetSummaryInfo;
    table->fffOpenStream = fffOpenStream;
    table->fffCloseStream = fffCloseStream;
    table->fffGetURL = fffGetURL;
    table->fffCharSet = fffCharSet;
    table->reserved = NULL;
}
