// Embedded objects (OB): the object's place in the text, its file and two lengths,
// told to the host in one RecObject. The object's file is never opened.
//
// The object definition (OD) keeps the value text after the name: a first field,
// read over, then the file, expected in double quotes right after the first comma.
// A path holding a ":" anywhere (a drive letter, a URL) stands for itself; any other
// file name is taken relative to the document's directory.
//
// Choices of this reader:
// - A definition without a file field (no value, or no comma after the first field)
//   is treated like an empty quoted file name: the record is written with the
//   document's directory alone as its path. The host still learns that an object
//   stands there, with its lengths, and sees the same path it gets for an empty name.
// - A comma that ends the value leaves an empty file field; nothing beyond the value
//   is read.
// - Lengths beyond the i32 range of twips saturate at INT32_MAX (INT32_MIN cannot
//   occur: a length begins with a digit).
#include <cstring>

#include "format/flush.h"
#include "format/numbers.h"
#include "scan/writer.h"
#include "tags/definitions.h"
#include "tags/handlers.h"

namespace fff {

namespace {

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// One optional length of the OB argument, read at p (r bytes left): past a comma,
// a field that begins with a digit is a decimal number of inches; any other field
// gives 0 and leaves p where it stands.
int32_t readLength(const char *&p, int32_t &r) {
    if (r <= 0) return 0;
    if (*p == ',') {
        ++p;
        --r;
    }
    if (r <= 0 || !isDigit(*p)) return 0;
    const int32_t twips = inchesToTwips(p, r);
    while (r > 0 && *p != ',') {
        ++p;
        --r;
    }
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
    const char *end = v + std::strlen(v);
    const char *q = v;
    if (q < end && *q == '"') ++q;
    while (q < end && *q != ',') ++q;
    // The file field starts two bytes after the first field: past the comma and the
    // opening quote. Without a comma, or with the value ending first, it is empty.
    const char *file = end;
    if (q < end) file = end - q >= 2 ? q + 2 : end;

    const size_t fileLen = static_cast<size_t>(end - file);
    if (fileLen && std::memchr(file, ':', fileLen)) {
        const char *stop = end;
        for (const char *s = end; s > file; --s) {
            if (s[-1] == '"') {
                stop = s - 1;
                break;
            }
        }
        path.append(file, static_cast<size_t>(stop - file));
        return;
    }
    path.append(c->docDir, std::strlen(c->docDir));
    if (file < end && *file == '"') return;  // an empty file name
    const char *stop = file;
    while (stop < end && *stop != ',' && *stop != '>' && *stop != '"') ++stop;
    path.append(file, static_cast<size_t>(stop - file));
}

}  // namespace

int32_t handleOB(FffContext *c, const char *argument, int32_t length) {
    // In summary mode nothing is written, and nothing is flushed either.
    if (!argument || c->info.summaryScan) return 1;
    const char *p = argument;
    int32_t r = length > 0 ? length : 0;
    if (r > 0 && *p == '"') {
        ++p;
        --r;
    }
    const char *name = p;
    while (r > 0 && *p != ',') {
        ++p;
        --r;
    }
    int32_t nameLength = static_cast<int32_t>(p - name);
    if (nameLength > 0 && name[nameLength - 1] == '"') --nameLength;
    if (r > 0) {
        ++p;
        --r;
    }
    // The second field is read over, with or without quotes.
    if (r > 0 && *p == '"') {
        ++p;
        --r;
    }
    while (r > 0 && *p != ',') {
        ++p;
        --r;
    }
    const int32_t length1 = readLength(p, r);
    const int32_t length2 = readLength(p, r);

    const Definition *d = findDefinitionN(c->defs.objectDefs, name, nameLength);
    if (!d) return 1;
    Path path;
    objectPath(c, d->value, path);
    if (c->text.format.formatDirty) flushFormat(c);
    writeObject(c, path.text, path.length, length1, length2);
    return 1;
}

}  // namespace fff
