// The reader context: the whole state of one open document, as the sum of the
// subsystems' states. Each subsystem declares its own part in its folder's state.h;
// the context only puts them together. Allocated through the host, cleared at
// creation; every table hanging from it is the host's memory too.
#pragma once

#include <cstdint>

#include "fffreader/fffreader.h"
#include "format/state.h"
#include "reader/budget.h"
#include "links/state.h"
#include "out/state.h"
#include "parts/state.h"
#include "scan/state.h"
#include "tags/state.h"

namespace fff {

inline constexpr int32_t kMaxName = 127;  // definition, style and destination names
inline constexpr int32_t kMaxPath = 259;  // file paths, without the NUL

// Everything the reading of one text depends on: the main text's, or that of a
// header or footer stream. fffOpenStream sets the main text's aside whole and
// fffCloseStream puts it back whole (parts/parts.cpp), so the main text's records
// never depend on whether or when a host reads a stream. A field belongs here by
// being declared in one of these parts; state outside TextFlow is either the
// document's (definitions, information, header positions) or the window's, which
// is emptied when the text being read changes.
struct TextFlow {
    ScanFlow scan;
    FormatFlow format;
    StyleFlow styles;
    LinkFlow links;
    PartFlow parts;
    // What the text has spent of its bounds (reader/budget.h): a stream's spending is
    // set aside with it, so the main text meets its bounds at the same place whether
    // or not a host read a stream.
    Budget budget;
};

}  // namespace fff

struct FffContext {
    // Host links.
    HostServices *host;
    HostStream *docStream;
    uintptr_t hostUser;
    FffNotifyFn notify;

    // Fixed at creation: style-reference mode (otherwise display mode).
    bool styleRefs;
    // Set while fffInitDoc, fffFillBuffer, fffOpenStream or fffCloseStream runs: the
    // host's code they call (notify, stream reads, allocation) may call back in, and
    // such a call must not free or replace what the running one still walks.
    bool busy;
    // The document's path, split by fffInitDoc.
    char docDir[fff::kMaxPath + 1];
    char docBaseName[256];

    fff::TextFlow text;      // the text being read
    fff::TextFlow mainText;  // the main text's, while a header or footer stream is open

    fff::ScanState scan;
    fff::OutputState out;
    fff::FormatDefaults format;
    fff::TagTable tags;
    fff::DefinitionTables defs;
    fff::ExpansionState expand;
    fff::LinkState links;
    fff::PartState parts;
    fff::InfoState info;
};

namespace fff {
// Whose output a record belongs to: 0 the main text, otherwise the header or footer
// stream opened by the fffOpenStream call of that serial number.
inline int32_t outputOwner(const FffContext *c) { return c->parts.streamOpen ? c->parts.streamSerial : 0; }
}  // namespace fff
