// What tests set of the scanner's state without a document: the tag being handled
// (its name and whether it is a closing tag), which handlers and the hidden-text
// end read as the scanner left them, and the text-run search a context runs.
#pragma once

#include <cstring>
#include <string_view>

#include "reader/context.h"
#include "scan/hooks.h"
#include "scan/modes.h"
#include "scan/textrun.h"

namespace fff::test {

// The name of the tag being handled, two letters and a NUL.
inline char (&tagBeingHandled(FffContext *c))[3] { return c->scan.tagName; }

// Dispatches a tag as the scanner does once it has read it: name (two letters),
// closing for "</..>", the argument (null for none) and its length.
inline void dispatchAsScanned(FffContext *c, std::string_view name, bool closing, const char *argument,
                              int32_t length) {
    char(&tag)[3] = tagBeingHandled(c);
    tag[0] = name.size() > 0 ? name[0] : '\0';
    tag[1] = name.size() > 1 ? name[1] : '\0';
    tag[2] = '\0';
    c->scan.closingTag = closing;
    dispatchTag(c, tag, argument, length);
}

// Whether a tag of this name (two letters), met now, would end the hidden text; the
// tag being handled is left as it was.
inline bool hiddenTextWouldEndAt(FffContext *c, const char *name) {
    char(&tag)[3] = tagBeingHandled(c);
    char saved[sizeof tag];
    std::memcpy(saved, tag, sizeof tag);
    const size_t n = std::strlen(name);
    tag[0] = n > 0 ? name[0] : '\0';
    tag[1] = n > 1 ? name[1] : '\0';
    tag[2] = '\0';
    const bool ends = hiddenTextEndsHere(c);
    std::memcpy(tag, saved, sizeof tag);
    return ends;
}

// The portable word search, whatever the processor offers.
inline void useWordSearch(FffContext *c) { c->scan.textSearch = kTextSearchWords; }

}  // namespace fff::test
