// The definition file include: DI names a file in the document's directory, which is
// read whole through the host and whose tags are dispatched before the document goes
// on, so that its definitions are stored first. The file writes nothing of its own.
//
// Choices: docs/choices.md, Definitions.
#include <cstring>

#include "reader/budget.h"
#include "reader/host.h"
#include "args/argument.h"
#include "tags/expand.h"
#include "tags/handlers.h"
#include "tags/include.h"

namespace fff {

namespace {

void giveBack(HostStream *s) {
    streamClose(s);
    streamDestroy(s);
}

// FNV-1a over the path's bytes; 0 marks an empty slot. Two paths that collide only
// make the later one count as loaded before (held to the repeat bound).
uint64_t pathHash(const char *path) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char *p = path; *p != '\0'; ++p) {
        h ^= static_cast<uint8_t>(*p);
        h *= 0x100000001b3ull;
    }
    return h != 0 ? h : 1;
}

constexpr uint32_t kFirstPaths = 16;

uint64_t *findSlot(uint64_t *slots, uint32_t capacity, uint64_t h) {
    uint32_t i = static_cast<uint32_t>(h) & (capacity - 1);
    while (slots[i] != 0 && slots[i] != h) i = (i + 1) & (capacity - 1);
    return &slots[i];
}

uint64_t *pathSlots(ExpansionState &e) { return e.loadedPaths ? e.loadedPaths : e.firstPaths; }
uint32_t pathCapacity(const ExpansionState &e) { return e.loadedPaths ? e.loadedCapacity : kFirstPaths; }

bool loadedBefore(FffContext *c, uint64_t h) {
    ExpansionState &e = c->expand;
    return *findSlot(pathSlots(e), pathCapacity(e), h) == h;
}

// Records a path as loaded. False when the host refused the memory: the path then
// counts as one loaded before.
bool rememberLoaded(FffContext *c, uint64_t h) {
    ExpansionState &e = c->expand;
    const uint32_t old = pathCapacity(e);
    if ((e.loadedCount + 1) * 2 > old) {
        if (old >= (1u << 27)) return false;
        const uint32_t capacity = old * 2;
        auto *slots =
            static_cast<uint64_t *>(hostAllocate(c, capacity * static_cast<uint32_t>(sizeof(uint64_t))));
        if (!slots) return false;
        for (uint32_t i = 0; i < capacity; ++i) slots[i] = 0;
        const uint64_t *from = pathSlots(e);
        for (uint32_t i = 0; i < old; ++i)
            if (from[i] != 0) *findSlot(slots, capacity, from[i]) = from[i];
        hostRelease(c, e.loadedPaths);
        e.loadedPaths = slots;
        e.loadedCapacity = capacity;
    }
    uint64_t *slot = findSlot(pathSlots(e), pathCapacity(e), h);
    if (*slot == 0) {
        *slot = h;
        ++e.loadedCount;
    }
    return true;
}

}  // namespace

void releaseLoadedPaths(FffContext *c) {
    hostRelease(c, c->expand.loadedPaths);
    c->expand.loadedPaths = nullptr;
    c->expand.loadedCapacity = c->expand.loadedCount = 0;
    std::memset(c->expand.firstPaths, 0, sizeof c->expand.firstPaths);
}

bool loadDefinitionFile(FffContext *c, const char *path) {
    c->expand.defText = nullptr;
    HostStream *s = hostOpenFile(c, path);
    if (!s) return false;
    if (!streamOpen(s)) {
        giveBack(s);
        return false;
    }
    streamSeek(s, 0, 2);
    const int32_t told = streamTell(s);
    if (told < 0) {
        giveBack(s);
        return false;
    }
    // The include bounds (reader/budget.h): a path's first load is new input, up to
    // the largest file; a path loaded before is held to the repeat bound. A file that
    // would pass its bound is not loaded.
    const uint64_t h = pathHash(path);
    // A first load the reader cannot record counts as a repeat, which it may be.
    const bool first = !loadedBefore(c, h) && told <= static_cast<int64_t>(kMaxDefinitionFile) &&
                       (told == 0 || rememberLoaded(c, h));
    if (!first &&
        c->text.budget.includeBytes + static_cast<uint64_t>(told) > includeAllowed(c->text.budget)) {
        giveBack(s);
        return false;
    }
    if (!first) chargeIncludeAgain(c->text.budget, static_cast<uint64_t>(told));
    if (told > 0) {
        const uint32_t length = static_cast<uint32_t>(told);
        auto *text = static_cast<char *>(hostAllocate(c, length + 4u));
        if (!text) {
            giveBack(s);
            return false;
        }
        std::memset(text, 0, length);
        streamSeek(s, 0, 0);
        int32_t got = 0;
        while (got < told) {
            const int32_t n = streamRead(s, text + got, told - got);
            if (n <= 0) break;
            got += n;
        }
        text[got] = '\0';
        c->expand.defText = text;
        // The bytes read are input from here on.
        if (first) chargeFirstInclude(c->text.budget, static_cast<uint64_t>(got));
    }
    giveBack(s);
    return true;
}

void prescanDefinitions(FffContext *c) {
    char *text = c->expand.defText;
    if (text) {
        const char *p = text;
        while (*p != '\0') {
            if (*p != '<') {
                // Text, line ends and every other byte outside tags are passed over.
                ++p;
                continue;
            }
            if (p[1] == '\0' || p[2] == '\0') break;
            const char name[3] = {p[1], p[2], '\0'};
            const char *after = p + 3;
            if (*after == '>') {
                // No argument: taken as the start of a comment. The closing form is
                // not recognised (</PD:...> has the name /P), so </CM> is only text.
                const char *end = std::strstr(after + 1, "</CM>");
                if (!end) break;
                p = end + 5;
                continue;
            }
            // The byte after the name separates it from the argument, whatever it is.
            const char *arg = *after != '\0' ? after + 1 : after;
            const char *gt = arg;
            while (*gt != '\0' && *gt != '>') ++gt;
            dispatchTag(c, name, arg, static_cast<int32_t>(gt - arg));
            if (*gt == '\0') break;
            p = gt + 1;
        }
        hostRelease(c, text);
    }
    c->expand.defText = nullptr;
    c->expand.defsDone = true;
}

void handleDI(FffContext *c, const char *argument, int32_t length) {
    // A header or footer stream loads no definition file: the main text does when it
    // reaches the DI, whether or not a stream passed it first.
    if (c->parts.streamOpen) return;
    const HostStream *doc = c->docStream;
    if (!argument || length < 5 || !doc || doc->kind != kFileStreamKind || c->docDir[0] == '\0') {
        c->expand.defsDone = true;
        return;
    }
    // The document's directory, then the argument without its first and last byte
    // (normally the quotes around the name, but dropped whatever they are).
    const NameSpan name = ArgCursor(argument, length).inner();
    const size_t dirLen = std::strlen(c->docDir);
    const size_t nameLen = static_cast<size_t>(name.length);
    if (dirLen + nameLen > static_cast<size_t>(kMaxPath)) {
        c->expand.defsDone = true;
        return;
    }
    char path[kMaxPath + 1];
    std::memcpy(path, c->docDir, dirLen);
    std::memcpy(path + dirLen, name.text, nameLen);
    path[dirLen + nameLen] = '\0';
    // Once the repeat bound (reader/budget.h) is used up, a path loaded before is not
    // even opened.
    if (c->expand.includeDepth >= kMaxIncludeDepth ||
        (c->expand.includeDepth > 0 && c->expand.includesNested >= kMaxNestedIncludes) ||
        (c->text.budget.includeBytes >= includeAllowed(c->text.budget) && loadedBefore(c, pathHash(path)))) {
        c->expand.defsDone = true;
        return;
    }

    if (c->expand.includeDepth == 0)
        c->expand.includesNested = 0;
    else
        ++c->expand.includesNested;
    // A DI inside a definition file loads and pre-scans its own file completely; the
    // outer file's text is kept aside meanwhile.
    char *outerText = c->expand.defText;
    ++c->expand.includeDepth;
    if (loadDefinitionFile(c, path) && c->expand.defText) prescanDefinitions(c);
    --c->expand.includeDepth;
    c->expand.defText = outerText;
    c->expand.defsDone = true;
}

}  // namespace fff
