#include "tags/dispatch.h"

#include <cstring>

#include "reader/host.h"
#include "tags/handlers.h"

namespace fff {

int32_t handleNone(FffContext *, const char *, int32_t) { return 1; }

// The stored order matters: each row is pushed onto its chain's head, so chains hold
// the rows in reverse table order, and with them the order of comparisons.
const TagEntry kTagTable[kTagCount] = {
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

int32_t buildTagTable(FffContext *c) {
    for (const TagEntry &row : kTagTable) {
        uint32_t bucket = nameHash(row.name) % kTagBuckets;
        auto *node = static_cast<TagNode *>(hostAllocate(c, sizeof(TagNode)));
        if (!node) return 0;
        node->name = row.name;
        node->handler = row.handler;
        node->next = c->tags.tagBuckets[bucket];
        c->tags.tagBuckets[bucket] = node;
    }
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
}

int32_t dispatchTag(FffContext *c, const char *name, const char *argument, int32_t length) {
    // While a note is open every other tag is ignored, whatever its source.
    if (c->text.scan.inNote && std::strcmp(name, "NT") != 0) return 1;
    uint32_t bucket = nameHash(name) % kTagBuckets;
    // Every row's name is two letters and a NUL, so the comparison stops at the
    // first byte that differs and never reads past the NUL of the given name.
    for (const TagNode *n = c->tags.tagBuckets[bucket]; n; n = n->next)
        if (n->name[0] == name[0] && n->name[1] == name[1] && name[2] == '\0')
            return n->handler(c, argument, length);
    return 1;
}

}  // namespace fff
