// The tags subsystem's state: the tag hash, the definition tables, the definition
// file include and the expansion of definition strings, and the style state of the
// text being read.
#pragma once

#include <cstdint>

#include "tags/name_table.h"

struct FffContext;

namespace fff {

struct TagNode;
struct Definition;
struct DefinitionStep;

inline constexpr int32_t kTagBuckets = 37;

// A tag handler: argument is null for a tag without argument; length counts its
// bytes (0 for none and for an empty argument). A handler whose host allocation is
// refused leaves the state as before the tag, or as far as it got.
using TagHandler = void (*)(FffContext *c, const char *argument, int32_t length);
// Names the handler of a dispatched name, or null when the name is ignored.
using TagLookup = TagHandler (*)(const FffContext *c, const char *name);

// The chains are what the host sees allocated; dispatch goes through the module's
// constant index of the two letters instead. lookup stands in for that index while
// it does not describe the context: before the chains are built, after they are
// released, when their build failed half way (the chains are walked then, so a
// tag without its node stays ignored), and in tests that watch every dispatched name.
struct TagTable {
    TagNode *tagBuckets[kTagBuckets];
    TagLookup lookup;  // null: the constant index
};

// The paragraph, character and object definitions that the text of a header (or
// footer) defines. They serve its stream and every later reading of it, and the main
// text never sees them: the main text's tables, counters and bound stay as they
// were, whether or when a host reads the stream.
struct PartDefinitions {
    NameTable paraDefs;
    NameTable charDefs;
    NameTable objectDefs;
    int32_t nextParaDefId;
    int32_t nextCharDefId;
    int32_t nextObjectDefId;
    uint32_t start;  // the document offset of the text they came from
    bool started;    // start is set: the tables belong to that text
};

// The four definition tables (see tags/name_table.h) and their id counters.
struct DefinitionTables {
    NameTable paraDefs;
    NameTable charDefs;
    NameTable objectDefs;
    NameTable destDefs;
    int32_t nextParaDefId;
    int32_t nextCharDefId;
    int32_t nextObjectDefId;
    // The header's (0) and footer's (1) own definitions, and those of the stream being
    // read (null in the main text and in a stream of neither).
    PartDefinitions parts[2];
    PartDefinitions *streamDefs;
    // Definitions of a part's earlier text, set aside in style-reference mode when a
    // newer definition of the part replaced that text: the host may still hold their
    // registrations, which stay until the context is freed.
    Definition *retired;
    // Bytes held by the parts' definitions, retired ones included (reader/budget.h).
    uint64_t partBytes;
    // A definition was hidden by a newer one of its name since the hidden ones were
    // last released.
    bool hidden;
};

// The kind marker that opens a definition string: a character style (CS), a link
// style (LK) or a text style (TX, which makes a field a style).
enum ExpandKind : int32_t { kExpandCharStyle = 0, kExpandLink = 1, kExpandText = 3 };

// A definition file being pre-scanned, and the nesting bounds of include and
// expansion (see tags/expand.h).
struct ExpansionState {
    int32_t expandKind;      // ExpandKind of the definition being expanded
    int32_t expandDepth;     // nesting of definition expansions in progress
    int32_t expandsNested;   // expansions started inside the outermost one in progress
    int32_t includeDepth;    // nesting of definition files being pre-scanned
    int32_t includesNested;  // definition files loaded inside the outermost one in progress
    bool defsDone;           // the definition-file include has been dealt with
    char *defText;           // the text of the definition file being pre-scanned
    // The paths of the definition files loaded (64-bit hashes, open addressing, 0 for
    // an empty slot): a path met again is no new input. The first slots are here;
    // more are host-allocated, doubling.
    uint64_t firstPaths[16];
    uint64_t *loadedPaths;    // null: firstPaths
    uint32_t loadedCapacity;  // of loadedPaths, a power of two
    uint32_t loadedCount;
};

// The style state of one text. Part of TextFlow.
struct StyleFlow {
    int32_t paraStyleId;  // -1 for none
    int32_t charStyleId;  // -1 for none
    int32_t sentCharStyleId;
    bool charStyleOpen;
    bool charStyleRefOpen;
    bool inFieldDef;
};

}  // namespace fff
