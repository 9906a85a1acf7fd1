// The definition file include (DI): load a file of the document's directory whole
// and dispatch its tags.
#pragma once

#include <cstdint>

#include "reader/context.h"

namespace fff {

// Reads path whole into defText (NUL-terminated; null for an empty file).
// True when loaded (or empty), false when it cannot be opened or read into memory. The
// stream is closed and destroyed before it returns, whatever happened.
bool loadDefinitionFile(FffContext *c, const char *path);
// Dispatches the tags of defText, releases it and sets defsDone.
void prescanDefinitions(FffContext *c);
// Releases the record of the paths loaded (teardown).
void releaseLoadedPaths(FffContext *c);

}  // namespace fff
