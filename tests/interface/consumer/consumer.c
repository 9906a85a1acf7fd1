/* Uses the installed module through its public header only: the interface table,
 * and one document read through a host of its own (memory from malloc, the
 * document from a string) down to its text record. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fffreader/fffreader.h>

/* Drives the reader as a separate C program would: it fetches the interface table, creates a
   context on its own memory functions, opens the string below as a stream and fills a buffer until
   the document is done. The three stream functions share the position in struct Doc. The records
   in each buffer are walked one by one in search of the text "Hello", and the exit status is 0
   only if it was found. */
static const char kDoc[] = "Hello<BD+>!";

struct Doc {
    HostStream hs; /* first, so the reader's pointer is the Doc's */
    long pos;
};

/* malloc(0) may return NULL, which would look like a lack of memory, so at least one byte is asked
   for. */
static void *FFF_CALL allocate(void **heap, uint32_t size) {
    (void)heap;
    return malloc(size ? size : 1);
}
static void FFF_CALL release(void **heap, void *block) {
    (void)heap;
    free(block);
}
/* A size of 0 could free the block in realloc, so it too becomes 1. */
static void *FFF_CALL reallocate(void **heap, void *block, uint32_t size) {
    (void)heap;
    return realloc(block, size ? size : 1);
}
/* The document is handed over as an open stream, so opening anything by name is refused. */
static HostStream *FFF_CALL openFile(HostServices *t, const char *p, const char *m) {
    (void)t, (void)p, (void)m;
    return NULL;
}
static int32_t FFF_CALL notify(uintptr_t user, int32_t code, void *arg) {
    (void)user, (void)arg;
    return code == FFF_NOTIFY_FONT ? 1 : 0;
}

static int32_t FFF_CALL docRead(HostStream *s, void *dest, int32_t count) {
    struct Doc *d = (struct Doc *)s;
    /* The terminating zero is not part of the document: 11 characters remain. After a seek past
       the end this is negative, and the read gives 0. */
    long left = (long)(sizeof kDoc - 1) - d->pos;
    int32_t n = left < count ? (int32_t)left : count;
    if (n <= 0) return 0;
    memcpy(dest, kDoc + d->pos, (size_t)n);
    d->pos += n;
    return n;
}
static int32_t FFF_CALL docSeek(HostStream *s, int32_t offset, int32_t origin) {
    struct Doc *d = (struct Doc *)s;
    long base = origin == 0 ? 0 : origin == 1 ? d->pos : (long)(sizeof kDoc - 1);
    /* A position before the start is refused and the old one kept. */
    if (base + offset < 0) return 0;
    d->pos = base + offset;
    return 1;
}
static int32_t FFF_CALL docTell(HostStream *s) { return (int32_t)((struct Doc *)s)->pos; }

int main(void) {
    ReaderInterface table;
    /* The pattern makes an entry that the call leaves unset differ from its export, and reserved
       from NULL. */
    memset(&table, 0xa5, sizeof table);
    folioGetReaderInterface(&table);
    if (table.fffAllocateContext != fffAllocateContext || table.fffInitDoc != fffInitDoc ||
        table.fffFillBuffer != fffFillBuffer || table.fffCharSet != fffCharSet || table.reserved != NULL) {
        fputs("consumer: the interface table does not match the exports\n", stderr);
        return 1;
    }
    if (fffFreeContext(NULL) != FFF_FAILED) {
        fputs("consumer: fffFreeContext(NULL) did not fail\n", stderr);
        return 1;
    }

    HostServices services;
    /* Leaves the members not set below as zero. */
    memset(&services, 0, sizeof services);
    services.openFile = openFile;
    services.allocate = allocate;
    services.release = release;
    services.reallocate = reallocate;
    struct Doc doc;
    memset(&doc, 0, sizeof doc);
    doc.hs.read = docRead;
    doc.hs.seek = docSeek;
    doc.hs.tell = docTell;
    int32_t created = 0;
    FffContext *ctx = table.fffAllocateContext(0, notify, &created, &services, 0);
    if (!ctx || created != 1 || table.fffInitDoc(ctx, NULL, 0, &doc.hs) != 0) {
        fputs("consumer: no context for the document\n", stderr);
        return 1;
    }
    /* The first text record holds "Hello": type 0, length 14, count 5. */
    static unsigned char buf[65536];
    int32_t written = 0, percent = 0, found = 0;
    do {
        if (table.fffFillBuffer(ctx, buf, &written, &percent, sizeof buf) != 0) break;
        /* The type byte and the four bytes of length must be there before they are read. */
        for (int32_t at = 0; at + 5 <= written;) {
            int32_t len =
                (int32_t)(buf[at + 1] | buf[at + 2] << 8 | buf[at + 3] << 16 | (uint32_t)buf[at + 4] << 24);
            /* 14 is 1 for the type, 4 for the length, 4 for the count and 5 letters, which puts
               the text at offset 9. */
            if (buf[at] == FFF_REC_TEXT && len == 14 && memcmp(buf + at + 9, "Hello", 5) == 0) found = 1;
            /* A length below its own five bytes of head could keep the walk in place forever. */
            if (len < 5) break;
            /* A header or footer record with length 7 takes up 27 bytes in the buffer, so the step
               differs from its length field. */
            at += buf[at] == FFF_REC_HEADER_FOOTER && len == 7 ? 27 : len;
        }
    } while (percent < 100);
    table.fffFreeContext(ctx);
    if (!found) {
        fputs("consumer: no text record \"Hello\"\n", stderr);
        return 1;
    }
    puts("consumer: ok");
    return 0;
}
