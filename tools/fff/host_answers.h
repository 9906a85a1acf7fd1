// What fff does as a host beyond driving the reader, shared by fff and the
// bindings so that both give the same bytes for a document.
#pragma once

#include "fffhost/driver.h"
#include "fffhost/streaming.h"

namespace fff::cli {

// A host answers a shading or borders block it has seen before with the id it
// gave it then, so a renderer keeps one copy per distinct block however long the
// document, and each style registration with an id counting up from 1. Chained
// after any setupNotify options already has. (fff records keeps the kit's
// numbering, one id per call, the form of the golden files.)
void answerAsAHost(fffhost::RunOptions &options);

// Whether the document's bytes are UTF-8: a byte order mark, or every byte
// 0x80-0xFF in a valid sequence. Read once before the conversion, on a stream of
// its own.
bool documentIsUtf8(fffhost::DocumentSource &source, const fffhost::RunOptions &options);

}  // namespace fff::cli
