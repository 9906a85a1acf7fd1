#include "tags/dispatch.h"

#include "reader/host.h"
#include "tags/handlers.h"

namespace fff {

void handleNone(FffContext *, const char *, int32_t) {}

// The stored order matters: each row is pushed onto its chain's head, so chains hold
// the rows in reverse table order, and with them the order of comparisons.
constexpr TagEntry kTagTable[kTagCount] = {
    {"AP", handleAP},   {"AS", handleAS},   {"AU", handleAU},   {"BC", handleBC},   {"BD", handleBD},
    {"BK", handleNone}, {"BP", handleBP},   {"BR", handleBR},   {"CE", handleNone}, {"CL", handleNone},
    {"CM", handleCM},   {"CR", handleCR},   {"CS", handleCS},   {"DI", handleDI},   {"DQ", handleNone},
    {"DT", handleNone}, {"EL", handleEL},   {"FC", handleFC},   {"FD", handleFD},   {"FE", handlePD},
    {"FI", handleNone}, {"FO", handleFO},   {"FT", handleFT},   {"GA", handleNone}, {"GD", handleNone},
    {"GF", handleNone}, {"GI", handleGI},   {"GM", handleNone}, {"GP", handleGP},   {"GQ", handleNone},
    {"GR", handleNone}, {"GT", handleNone}, {"HD", handleHD},   {"HE", handleHE},   {"HR", handleHR},
    {"IN", handleIN},   {"IT", handleIT},   {"IX", handleNone}, {"JD", handleJD},   {"JL", handleJL},
    {"JU", handleJU},   {"LE", handlePA},   {"LH", handleNone}, {"LN", handleNone}, {"LS", handleLS},
    {"LT", handleLT},   {"LW", handleLW},   {"MS", handleNone}, {"NT", handleNT},   {"OB", handleOB},
    {"OD", handleOD},   {"OL", handleOL},   {"PA", handlePA},   {"PB", handleHR},   {"PD", handlePD},
    {"PL", handlePL},   {"PN", handlePN},   {"PS", handlePS},   {"PT", handlePT},   {"PW", handlePW},
    {"QL", handleQL},   {"RC", handleNone}, {"RD", handleRD},   {"RE", handleRE},   {"RM", handleRM},
    {"RO", handleNone}, {"SB", handleSB},   {"SS", handleSS},   {"SO", handleSO},   {"SP", handleSP},
    {"ST", handlePD},   {"SU", handleSU},   {"TA", handleNone}, {"TB", handleTB},   {"TP", handleNone},
    {"TS", handleTS},   {"TT", handleTT},   {"UG", handleNone}, {"UN", handleUN},   {"UR", handleNone},
};

namespace {

constexpr LetterIndex makeLetterIndex() {
    LetterIndex index{};
    for (const TagEntry &row : kTagTable)
        index.handler[(row.name[0] - 'A') * kTagLetters + (row.name[1] - 'A')] = row.handler;
    return index;
}

}  // namespace

// Read-only data of the module, shared by all contexts.
constexpr LetterIndex kLetterIndex = makeLetterIndex();

int32_t buildTagTable(FffContext *c) {
    // Until every node exists dispatch walks the chains, so that a context whose
    // build failed half way dispatches only the tags it has nodes for.
    c->tags.lookup = &chainLookup;
    for (const TagEntry &row : kTagTable) {
        uint32_t bucket = nameHash(row.name) % kTagBuckets;
        auto *node = static_cast<TagNode *>(hostAllocate(c, sizeof(TagNode)));
        if (!node) return 0;
        node->name = row.name;
        node->handler = row.handler;
        node->next = c->tags.tagBuckets[bucket];
        c->tags.tagBuckets[bucket] = node;
    }
    c->tags.lookup = nullptr;
    return 1;
}

void freeTagTable(FffContext *c) {
    for (TagNode *&head : c->tags.tagBuckets) {
        for (TagNode *n = head; n;) {
            TagNode *next = n->next;
            hostRelease(c, n);
            n = next;
        }
        head = nullptr;
    }
    c->tags.lookup = &chainLookup;
}

TagHandler chainLookup(const FffContext *c, const char *name) {
    uint32_t bucket = nameHash(name) % kTagBuckets;
    // Every row's name is two letters and a NUL, so the comparison stops at the
    // first byte that differs and never reads past the NUL of the given name.
    for (const TagNode *n = c->tags.tagBuckets[bucket]; n; n = n->next)
        if (n->name[0] == name[0] && n->name[1] == name[1] && name[2] == '\0') return n->handler;
    return nullptr;
}

TagHandler tagHandler(const FffContext *c, const char *name) {
    if (c->tags.lookup) return c->tags.lookup(c, name);
    return indexedHandler(name);
}

TagHandler indexedHandler(const char *name) {
    const auto first = static_cast<uint32_t>(static_cast<unsigned char>(name[0])) - 'A';
    if (first >= kTagLetters) return nullptr;
    const auto second = static_cast<uint32_t>(static_cast<unsigned char>(name[1])) - 'A';
    if (second >= kTagLetters || name[2] != '\0') return nullptr;
    return kLetterIndex.handler[first * kTagLetters + second];
}

void dispatchTag(FffContext *c, const char *name, const char *argument, int32_t length) {
    // While a note is open every other tag is ignored, whatever its source. Each
    // test stops at the first byte that differs, so none reads past name's NUL.
    if (c->text.scan.inNote && (name[0] != 'N' || name[1] != 'T' || name[2] != '\0')) return;
    TagHandler h = tagHandler(c, name);
    if (h) h(c, argument, length);
}

}  // namespace fff
