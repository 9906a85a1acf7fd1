// Embedded objects (OB): the object's place in the text, its file and two lengths,
// told to the host in one RecObject. The object's file is never opened.
//
// Choices: docs/choices.md, Links, headers and footers, information.
#include <cstring>

#include "format/flush.h"
#include "args/numbers.h"
#include "out/writer.h"
#include "args/argument.h"
#include "tags/definitions.h"
#include "tags/handlers.h"

namespace fff {

namespace {

// The object definition (OD) keeps the value text after the name: a first field,
// read over, then the file, expected in double quotes right after the first comma.
// A path holding a ":" anywhere (a drive letter, a URL) stands for itself; any other
// file name is taken relative to the document's directory.

// One optional length of the OB argument: past a comma, a field that begins with a
// digit is a decimal number of inches; any other field gives 0 and leaves the cursor
// where it stands.
// Saturates at INT32_MAX (INT32_MIN cannot occur: a length begins with a digit).
int32_t readLength(ArgCursor &cur) {
    if (cur.atEnd()) return 0;
    cur.skip(',');
    if (cur.atEnd() || !isDigit(cur.peek())) return 0;
    const int32_t twips = cur.takeTwips();
    cur.field();
    return twips;
}

struct Path {
    char text[kMaxPath + 1];
    uint32_t length = 0;

    void append(const char *bytes, size_t n) {
        const size_t room = static_cast<size_t>(kMaxPath) - length;
        if (n > room) n = room;
        std::memcpy(text + length, bytes, n);
        length += static_cast<uint32_t>(n);
        text[length] = '\0';
    }
};

// The object's path from its definition's value (null when it has none).
void objectPath(const FffContext *c, const char *value, Path &path) {
    path.text[0] = '\0';
    const char *v = value ? value : "";
    ArgCursor cur(v, static_cast<int32_t>(std::strlen(v)));
    cur.quotedField();
    // The file field starts two bytes after the first field: past the comma and the
    // opening quote. Without a comma, or with the value ending first, it is empty.
    if (cur.left >= 2)
        cur.advance(2);
    else
        cur.advance(cur.left);
    const NameSpan file = cur.rest();

    if (cur.contains(':')) {
        // Up to the last double quote, or the whole field.
        NameSpan kept = file;
        while (kept.length > 0 && kept.text[kept.length - 1] != '"') --kept.length;
        if (kept.length > 0)
            --kept.length;
        else
            kept = file;
        path.append(kept.text, static_cast<size_t>(kept.length));
        return;
    }
    path.append(c->docDir, std::strlen(c->docDir));
    if (cur.peek() == '"') return;  // an empty file name
    int32_t n = 0;
    while (n < file.length && file.text[n] != ',' && file.text[n] != '>' && file.text[n] != '"') ++n;
    path.append(file.text, static_cast<size_t>(n));
}

}  // namespace

void handleOB(FffContext *c, const char *argument, int32_t length) {
    // In summary mode nothing is written, and nothing is flushed either.
    if (!argument || c->info.summaryScan) return;
    ArgCursor cur(argument, length);
    const NameSpan name = cur.quotedField();
    cur.skip(',');
    // The second field is read over, with or without quotes.
    cur.quotedField();
    const int32_t length1 = readLength(cur);
    const int32_t length2 = readLength(cur);

    const Definition *d = findVisible(c, kDefObject, name.text, name.length);
    if (!d) return;
    Path path;
    objectPath(c, d->value, path);
    if (c->text.format.formatPending) flushFormat(c);
    writeObject(c, path.text, path.length, length1, length2);
}

}  // namespace fff
