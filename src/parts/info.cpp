// Document information: the values of AS, AU, RE, RM, SU and TT, and the summary
// that hands them to the host with the document's size and character set.
//
// Choices: docs/choices.md, Links, headers and footers, information.
#include "parts/info.h"

#include <cstring>

#include "reader/host.h"
#include "scan/window.h"
#include "args/argument.h"
#include "tags/handlers.h"

namespace fff {

namespace {

// Replaces field with a copy of n bytes; on an allocation failure the field is null.
void replace(FffContext *c, char *&field, const char *bytes, size_t n) {
    char *copy = hostCopy(c, bytes, static_cast<uint32_t>(n));
    hostRelease(c, field);
    field = copy;
}

// The value of an information tag with an argument: past an opening double quote, up
// to the first ">" or the argument's end, less a closing double quote.
void storeValue(FffContext *c, char *&field, const char *argument, int32_t length) {
    ArgCursor cur(argument, length);
    cur.skip('"');
    const NameSpan value = withoutClosingQuote(cur.upTo('>'));
    replace(c, field, value.text, static_cast<size_t>(value.length));
}

void infoTag(FffContext *c, char *&field, const char *argument, int32_t length) {
    if (argument) storeValue(c, field, argument, length);
}

}  // namespace

void handleAS(FffContext *c, const char *argument, int32_t length) {
    infoTag(c, c->info.asText, argument, length);
}
void handleAU(FffContext *c, const char *argument, int32_t length) {
    infoTag(c, c->info.auText, argument, length);
}
void handleRE(FffContext *c, const char *argument, int32_t length) {
    infoTag(c, c->info.reText, argument, length);
}
void handleRM(FffContext *c, const char *argument, int32_t length) {
    infoTag(c, c->info.rmText, argument, length);
}
void handleSU(FffContext *c, const char *argument, int32_t length) {
    infoTag(c, c->info.suText, argument, length);
}

// Without an argument the title is the document's file name (possibly empty).
void handleTT(FffContext *c, const char *argument, int32_t length) {
    if (!argument) {
        size_t n = 0;
        while (n < sizeof c->docBaseName - 1 && c->docBaseName[n] != '\0') ++n;
        replace(c, c->info.ttText, c->docBaseName, n);
        return;
    }
    storeValue(c, c->info.ttText, argument, length);
}

void getSummaryInfo(FffContext *c, SummaryInfo *summary, int32_t selector) {
    if (selector != 0) return;
    c->info.summaryScan = true;
    if (!c->info.summaryTaken) {
        if (!scanForSummary(c)) return;
        c->info.summaryTaken = true;
    }
    summary->charSet = c->info.charSet;
    summary->ttText = c->info.ttText;
    summary->suText = c->info.suText;
    summary->auText = c->info.auText;
    summary->asText = c->info.asText;
    summary->rmText = c->info.rmText;
    summary->reText = c->info.reText;
    summary->docSize = c->scan.docSize;
}

void startInfo(FffContext *c) { c->info.charSet = 7; }

void freeInfoStrings(FffContext *c) {
    char **fields[] = {&c->info.asText, &c->info.auText, &c->info.rmText,
                       &c->info.reText, &c->info.suText, &c->info.ttText};
    for (char **f : fields) {
        hostRelease(c, *f);
        *f = nullptr;
    }
}

}  // namespace fff
