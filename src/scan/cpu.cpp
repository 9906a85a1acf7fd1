// The processor's part in the text-run search: which search a new context takes.
#include "scan/textrun.h"

#if FFF_TEXT_SEARCH_SSE2 && !defined(__SSE2__)
#  include <cpuid.h>
#endif

namespace fff {

TextSearch chooseTextSearch() {
#if !FFF_TEXT_SEARCH_SSE2
    return kTextSearchWords;
#elif defined(__SSE2__)
    return kTextSearchSse2;  // part of the instruction set the build targets
#else
    // __get_cpuid also finds out whether the processor has cpuid at all (a 486 may
    // not): without it, or without the SSE2 bit (leaf 1, EDX bit 26), the word search.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return kTextSearchWords;
    return (edx & bit_SSE2) != 0 ? kTextSearchSse2 : kTextSearchWords;
#endif
}

}  // namespace fff
