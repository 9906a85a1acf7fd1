// The tags subsystem's state: the tag hash, the definition tables, the definition
// file include and the expansion of definition strings, and the style state of the
// text being read.
#pragma once

#include <cstdint>

#include "tags/name_table.h"

namespace fff {

struct TagNode;
struct Definition;

inline constexpr int32_t kTagBuckets = 37;

struct TagTable {
    TagNode *tagBuckets[kTagBuckets];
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
    int32_t defsDone;        // the definition-file include has been dealt with
    char *defText;           // the text of the definition file being pre-scanned
};

// The style state of one text. Part of TextFlow.
struct StyleFlow {
    int32_t paraStyleId;  // -1 for none
    int32_t charStyleId;  // -1 for none
    int32_t sentCharStyleId;
    int32_t charStyleOpen;
    int32_t charStyleRefOpen;
    int32_t inFieldDef;
};

}  // namespace fff
