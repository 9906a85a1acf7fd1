// Links and hotspots: jump links (JL) to destinations (JD), object (OL), popup (PW),
// program (PL) and query (QL) links, EL, the destination list behind fffGetURL, and
// fffHotspotHit.
//
// Choices: docs/choices.md, Links, headers and footers, information.
#include "links/links.h"

#include <cstring>

#include "module/module.h"
#include "reader/host.h"
#include "scan/modes.h"
#include "out/writer.h"
#include "args/argument.h"
#include "tags/definitions.h"
#include "tags/handlers.h"

namespace fff {

namespace {

// A destination is a definition of type 4 in destDefs whose id numbers it in every
// link record. destList maps an id to its destination, for fffGetURL in constant
// time; it grows through reallocate into a temporary, so when the host refuses, the
// old block and its capacity stay as they were (destMissed records the miss).
constexpr int32_t kDestListFirst = 5;

using Span = NameSpan;

// Looked up by the name the definition table stores for these bytes.
Definition *findDestination(FffContext *c, Span name) {
    const NameSpan key = definitionNameSpan(name.text, name.length);
    return tableFind(c->defs.destDefs, key.text, static_cast<uint32_t>(key.length));
}

// Null when the host refused memory.
Definition *createDestination(FffContext *c, Span name) {
    const char *bytes = name.length > 0 ? name.text : "";
    if (!createDefinition(c, c->defs.destDefs, kDefDest, bytes, name.length)) return nullptr;
    return findDestination(c, name);
}

Definition *findOrCreateDestination(FffContext *c, Span name) {
    Definition *d = findDestination(c, name);
    return d ? d : createDestination(c, name);
}

// Makes destList hold entry id - 1 and records the destination there.
bool recordDestination(FffContext *c, Definition *d) {
    // Ids are positive until the counter wraps after 2^31 destinations.
    if (d->id < 1) return true;
    while (c->links.destCapacity < d->id) {
        const int64_t have = c->links.destCapacity;
        int64_t entries = have == 0 ? kDestListFirst : have * 2;
        if (entries > INT32_MAX) entries = INT32_MAX;
        const uint64_t bytes = static_cast<uint64_t>(entries) * kDefinitionPointerBytes;
        Definition **grown = nullptr;
        if (bytes <= UINT32_MAX)
            grown = static_cast<Definition **>(
                hostReallocate(c, c->links.destList, static_cast<uint32_t>(bytes)));
        if (!grown) {
            c->links.destMissed = true;
            return false;
        }
        for (int64_t i = have; i < entries; ++i) grown[i] = nullptr;
        c->links.destList = grown;
        c->links.destCapacity = static_cast<int32_t>(entries);
    }
    c->links.destList[d->id - 1] = d;
    return true;
}

// The walk of every destination, for when destList could not take one.
const Definition *findById(const NameTable &table, int32_t id) {
    for (uint32_t i = 0; i < table.capacity; ++i)
        for (const Definition *d = table.slots[i]; d; d = d->next)
            if (d->id == id) return d;
    return nullptr;
}

// The style part of OL, PW and QL: up to the first comma, quotes included.
Span firstField(const char *argument, int32_t length) { return ArgCursor(argument, length).field(); }

void styleLink(FffContext *c, bool &flag, const char *argument, int32_t length, bool popup) {
    if (flag) {
        // Any tag of the kind ends an open link of it; only a closing one restores.
        flag = 0;
        handleCS(c, nullptr, 0);
        return;
    }
    flag = 1;
    if (!argument) return;
    if (popup) startPopupSkip(c);
    const Span style = firstField(argument, length);
    handleCS(c, style.text, style.length);
}

}  // namespace

void clearLinks(FffContext *c) { c->text.links = LinkFlow{}; }

void linkStartSent(FffContext *c) { c->text.links.pendingLinkId = 0; }
void destinationSent(FffContext *c) { c->text.links.pendingDestId = 0; }

void startLinks(FffContext *c, bool displayMode) {
    if (!displayMode) return;
    c->links.linkColour = 0x990000;
    c->links.hotspotCursor = loadHotspotCursor();
}

void freeLinks(FffContext *c) {
    hostRelease(c, c->links.destList);
    c->links.destList = nullptr;
}

bool linkOpen(const FffContext *c, LinkKind kind) {
    const LinkFlow &l = c->text.links;
    switch (kind) {
        case kJumpLink:
            return l.inJumpLink != 0;
        case kObjectLink:
            return l.inObjectLink != 0;
        case kPopupLink:
            return l.inPopupLink != 0;
        case kProgramLink:
            return l.inProgramLink != 0;
        case kQueryLink:
            return l.inQueryLink != 0;
    }
    return false;
}

bool linkOpen(const FffContext *c) {
    for (int32_t k = kJumpLink; k <= kQueryLink; ++k)
        if (linkOpen(c, static_cast<LinkKind>(k))) return true;
    return false;
}

// Links of the other kinds end with the paragraph without records.
void endLinksWithParagraph(FffContext *c) {
    if (c->text.links.inJumpLink) {
        writeLinkEnd(c);
        c->text.links.inJumpLink = false;
    }
    c->text.links.inObjectLink = false;
    c->text.links.inPopupLink = false;
    c->text.links.inProgramLink = false;
    c->text.links.inQueryLink = false;
}

void handleJD(FffContext *c, const char *argument, int32_t length) {
    if (!argument) return;
    Span name = quotedName(argument, length);
    if (name.length > 0 && name.text[name.length - 1] == ',') --name.length;
    Definition *d = findOrCreateDestination(c, name);
    if (!d) return;
    // Before the first flush a destination waits for the formatting records, also one
    // a link or a header stream named first: where it lands never depends on that.
    if (!c->text.links.inJumpLink && c->text.format.formatPrimed) {
        writeDestination(c, d->id);
        c->text.links.pendingDestId = 0;
    } else {
        c->text.links.pendingDestId = d->id;
    }
    recordDestination(c, d);
}

void handleJL(FffContext *c, const char *argument, int32_t length) {
    if (c->text.links.inJumpLink && c->scan.closingTag) {
        c->text.links.inJumpLink = false;
        if (c->text.links.pendingLinkId != 0) {
            // The start still waits for the first flush, so nothing was written since:
            // the link holds no text and is dropped whole, rather than ending before
            // it starts. A destination inside it waits for the flush as well.
            c->text.links.pendingLinkId = 0;
        } else {
            writeLinkEnd(c);
            if (c->text.links.pendingDestId != 0) {
                writeDestination(c, c->text.links.pendingDestId);
                c->text.links.pendingDestId = 0;
            }
        }
        return handleCS(c, nullptr, 0);
    }
    if (!argument) {
        c->text.links.inJumpLink = true;
        return;
    }
    // The style, then the destination: each past an opening and less a closing quote.
    ArgCursor cur(argument, length);
    const Span style = cur.quotedField();
    Span dest{cur.p, 0};
    if (cur.skip(',')) dest = cur.quotedField();

    // An empty style part still opens a style, so the link's end restores.
    handleCS(c, style.text, style.length);

    Definition *d = findOrCreateDestination(c, dest);
    const int32_t id = d ? d->id : 0;
    if (d) recordDestination(c, d);
    if (c->text.format.formatPrimed) {
        writeLinkStart(c, id);
    } else {
        c->text.links.pendingLinkId = id;
    }
    c->text.links.inJumpLink = true;
}

void handleOL(FffContext *c, const char *argument, int32_t length) {
    styleLink(c, c->text.links.inObjectLink, argument, length, false);
}

// The popup's text is dropped up to the next LT tag; the text after it is written in
// the link's style.
void handlePW(FffContext *c, const char *argument, int32_t length) {
    styleLink(c, c->text.links.inPopupLink, argument, length, true);
}

void handleQL(FffContext *c, const char *argument, int32_t length) {
    if (c->text.links.inQueryLink && c->scan.closingTag) {
        c->text.links.inQueryLink = false;
        return handleCS(c, nullptr, 0);
    }
    c->text.links.inQueryLink = true;
    if (!argument) return;
    const Span style = firstField(argument, length);
    return handleCS(c, style.text, style.length);
}

void handlePL(FffContext *c, const char *, int32_t) {
    c->text.links.inProgramLink = !c->text.links.inProgramLink;
}

// Ends one link, looking at jump links first.
void handleEL(FffContext *c, const char *, int32_t) {
    handleAsClosingTag(c);
    if (c->text.links.inJumpLink) return handleJL(c, nullptr, 0);
    if (c->text.links.inObjectLink) return handleOL(c, nullptr, 0);
    if (c->text.links.inPopupLink) return handlePW(c, nullptr, 0);
    if (c->text.links.inProgramLink) return handlePL(c, nullptr, 0);
    if (c->text.links.inQueryLink) return handleQL(c, nullptr, 0);
}

int32_t hotspotHit(FffContext *c, int32_t hotspot) {
    // notify's argument slot carries the host's hotspot value itself, not an address.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    notifyHost(c, FFF_NOTIFY_HOTSPOT, reinterpret_cast<void *>(static_cast<intptr_t>(hotspot)));
    return 0;
}

// textOut must hold 128 bytes: a name of at most 127 bytes and its NUL.
void getURL(FffContext *c, int32_t destId, char *textOut) {
    if (destId < 1) return;
    const Definition *d = nullptr;
    if (c->links.destList && destId <= c->links.destCapacity) d = c->links.destList[destId - 1];
    if (!d && c->links.destMissed) d = findById(c->defs.destDefs, destId);
    if (!d) return;
    size_t n = 0;
    while (n < static_cast<size_t>(kMaxName) && d->name[n] != '\0') ++n;
    std::memcpy(textOut, d->name, n);
    textOut[n] = '\0';
}

}  // namespace fff
