// What the tests reach of the formatting state past the tags and the records. Two
// things no record shows: whether the flush has run yet (the first one sends the five
// groups whatever they hold), and the character format as sent before the latest
// flush, which the argument-less character tags and the attribute toggles go back to.
// And the page, paragraph and character format being read, for what no tag makes
// (margins other than the default, tab kinds beyond a byte, counts out of range, the
// shading's reserved words, sizes of 0 and below, a change without its mark) and for
// the address the flush hands the host with borders and shading. Everything else is set
// through tags and read from the records through the host kit's FormatView.
#pragma once

#include "format/state.h"
#include "reader/context.h"

namespace fff::test {

inline bool flushHasRun(const FffContext *c) { return c->text.format.formatPrimed; }

inline const CharFormat &sentBeforeLatestFlush(const FffContext *c) { return c->text.format.prevSentChar; }

inline PageSetup &currentPage(FffContext *c) { return c->text.format.page; }
inline ParaFormat &currentPara(FffContext *c) { return c->text.format.curPara; }
inline CharFormat &currentChar(FffContext *c) { return c->text.format.curChar; }

}  // namespace fff::test
