/*
 * fffreader: a reader module for Folio flat files.
 *
 * The public C interface: every layout the host and the reader share, the record
 * type numbers of the output stream, the notify codes and the exported functions.
 * Usable from C99 and C++.
 *
 * Layouts. The module's native form is a 32-bit Windows DLL, and every structure
 * below is a 32-bit wire layout there: all integers 32-bit little-endian, all
 * pointers 32-bit, no padding. On 32-bit x86 builds (the DLL and the i386 .so)
 * every byte offset is checked at compile time at the end of this header. On
 * x86_64 the same declarations widen every pointer-sized slot (pointers, function
 * pointers, the host's opaque values) to 8 bytes and pad naturally; offsets then
 * differ from the 32-bit ones and only the field order is shared. The output
 * record stream and the 60-byte font record are identical on every platform.
 *
 * Calling convention. Every exported operation and every host function pointer is
 * FFF_CALL: stdcall on 32-bit x86 (callee pops, fixed argument count), the
 * platform's default elsewhere.
 *
 * Processor. The 32-bit x86 builds (the DLL and the i386 .so) need an i686
 * processor (Pentium Pro, Pentium II or later; no MMX, SSE or SSE2 needed) and use
 * the x87 unit for floating point. Where cpuid reports SSE2, a context searches text
 * 16 bytes at a time with it, and 8 bytes at a time elsewhere; the records are the
 * same either way. The x86_64 build needs x86_64's own baseline, which includes SSE2.
 */
#ifndef FFFREADER_FFFREADER_H
#define FFFREADER_FFFREADER_H

#include <stddef.h>
#include <stdint.h>

/* ---- boundary macros ------------------------------------------------------ */

#if defined(__i386__) || defined(_M_IX86)
#  if defined(_MSC_VER)
#    define FFF_CALL __stdcall
#  else
#    define FFF_CALL __attribute__((stdcall))
#  endif
#  define FFF_ABI32 1
#else
#  define FFF_CALL
#  define FFF_ABI32 0
#endif

#if defined(_WIN32)
#  if defined(FFFREADER_STATIC) || defined(FFFREADER_BUILDING)
#    define FFF_API
#  else
#    define FFF_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define FFF_API __attribute__((visibility("default")))
#else
#  define FFF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- result codes --------------------------------------------------------- */

enum {
    FFF_OK = 0,    /* success */
    FFF_FAILED = 6 /* failure */
};

/* ---- context flags (fffAllocateContext) ------------------------------------ */

enum {
    FFF_FLAG_STYLE_REFS_A = 0x01, /* either bit selects style-reference mode */
    FFF_FLAG_STYLE_REFS = 0x10
};

/* ---- notify codes ----------------------------------------------------------- */

enum {
    FFF_NOTIFY_FONT = 1,         /* arg: FffFontRecord*; result: 1-based font number */
    FFF_NOTIFY_DISPLAY_MODE = 5, /* arg: 0; result ignored */
    FFF_NOTIFY_HOTSPOT = 6,      /* arg: the hotspot value as an integer; result ignored */
    FFF_NOTIFY_SHADING = 10,     /* arg: FffShading*; result: id for the shading record */
    FFF_NOTIFY_BORDERS = 11,     /* arg: FffBorders*; result: id for the borders record */
    FFF_NOTIFY_DEFINITION = 12   /* arg: FffStyleRegistration*; result: id, 0 lets the reader number it */
};

/* ---- record types of the output stream ---------------------------------------- */

enum {
    FFF_REC_TEXT = 0,
    FFF_REC_PARA_INDENTS = 1,
    FFF_REC_TAB_STOPS = 2,
    FFF_REC_TAB = 3,
    FFF_REC_CHAR_ATTR = 4,
    FFF_REC_PARA_SPACING = 5,
    FFF_REC_HEADER_FOOTER = 10,
    FFF_REC_PARA_END = 13,
    FFF_REC_BREAK = 14,
    FFF_REC_FONT = 15,
    FFF_REC_PAGE_SETUP = 16,
    FFF_REC_LINK = 17,
    FFF_REC_LINE_SPACING = 18,
    FFF_REC_COLOUR = 19,
    FFF_REC_OBJECT = 20,
    FFF_REC_SHADING = 23,
    FFF_REC_BORDERS = 24,
    FFF_REC_STYLE_REF = 28
};

/* Every record starts with this 5-byte head: u8 type, then i32 total length
 * (head included), little-endian, unaligned. */
#define FFF_RECORD_HEAD_SIZE 5

/* Character attribute bits, as carried by FFF_REC_CHAR_ATTR (bit 15 set: switched on). */
enum {
    FFF_ATTR_BOLD = 0x01,
    FFF_ATTR_ITALIC = 0x02,
    FFF_ATTR_UNDERLINE = 0x04,
    FFF_ATTR_STRIKE = 0x08,
    FFF_ATTR_SUPER = 0x10,
    FFF_ATTR_SUB = 0x20,
    FFF_ATTR_ON = 0x8000
};

/* The byte 5 of FFF_REC_LINK. */
enum { FFF_LINK_END = 0, FFF_LINK_START = 1, FFF_LINK_DEST = 2 };

/* The header or footer text: the byte 5 of FFF_REC_HEADER_FOOTER, and the which of
 * fffOpenStream. */
enum { FFF_PART_HEADER = 0, FFF_PART_FOOTER = 1 };

/* The header state and the footer state of FFF_REC_PAGE_SETUP (its last two i32). */
enum {
    FFF_PART_STATE_NONE = -1,     /* no definition, or only one without content */
    FFF_PART_STATE_DEFINED = 0,   /* defined; announced by an FFF_REC_HEADER_FOOTER of this flush */
    FFF_PART_STATE_ANNOUNCED = -2 /* announced by an earlier record */
};

/* ---- host streams ------------------------------------------------------------- */

/* HostStream.kind. The reader tests for FFF_STREAM_KIND_FILE only: a document of
 * that kind has its directory searched for the definition file DI names; with any
 * other value (FFF_STREAM_KIND_OTHER, for instance) no definition file is read. */
enum { FFF_STREAM_KIND_OTHER = 0, FFF_STREAM_KIND_FILE = 3 };

/* The origin of HostStreamSeekFn: the two the reader uses. */
enum { FFF_SEEK_START = 0, FFF_SEEK_END = 2 };

typedef struct HostStream HostStream;

/* Every stream function gets the stream itself first.
 *
 * open: prepares a stream from openFile for reading; called once, before its first
 *   read (never for the document stream, which the host opened).
 *   s: the stream. Returns non-zero when the stream can be read, 0 when it cannot
 *   (the reader then closes and destroys it without reading). */
typedef int32_t(FFF_CALL *HostStreamOpenFn)(HostStream *s);
/* read: copies the stream's next bytes.
 *   s: the stream. dest: where to place them, room for count bytes.
 *   count: at most this many, 1 or more.
 *   Returns the number placed, 0 to count; 0 at the end. */
typedef int32_t(FFF_CALL *HostStreamReadFn)(HostStream *s, void *dest, int32_t count);
/* seek: sets the position of the next read.
 *   s: the stream. offset: bytes from the origin, 0 or more.
 *   origin: FFF_SEEK_START or FFF_SEEK_END (with offset 0, to measure the stream).
 *   Returns non-zero on success, 0 when the stream cannot be positioned there. */
typedef int32_t(FFF_CALL *HostStreamSeekFn)(HostStream *s, int32_t offset, int32_t origin);
/* tell: s: the stream. Returns the position of the next read, in bytes from the
 *   start; after a seek to the end, the stream's size. */
typedef int32_t(FFF_CALL *HostStreamTellFn)(HostStream *s);
/* close: s: a stream from openFile, when the reader is done with it (after its
 *   last read, or after an open that failed). Not called for the document stream. */
typedef void(FFF_CALL *HostStreamCloseFn)(HostStream *s);
/* destroy: s: a stream from openFile, after close; the reader does not use it
 *   again. Not called for the document stream. */
typedef void(FFF_CALL *HostStreamDestroyFn)(HostStream *s);

/* A host stream object. The reader uses only the named slots; a host may embed
 * this structure at the start of a larger object of its own. */
struct HostStream {
    int32_t kind;                /* 0x00: FFF_STREAM_KIND_FILE or another value */
    void *reserved04[4];         /* 0x04 */
    const char *name;            /* 0x14: the document path, or null */
    void *reserved18[2];         /* 0x18 */
    HostStreamOpenFn open;       /* 0x20 */
    HostStreamReadFn read;       /* 0x24 */
    void *reserved28;            /* 0x28 */
    HostStreamSeekFn seek;       /* 0x2c */
    HostStreamTellFn tell;       /* 0x30 */
    HostStreamCloseFn close;     /* 0x34 */
    void *reserved38;            /* 0x38 */
    HostStreamDestroyFn destroy; /* 0x3c: the stream is not used afterwards */
};

/* ---- host services -------------------------------------------------------------- */

typedef struct HostServices HostServices;

/* The first argument of every memory call is the address of the heap slot
 * (&services->heap), not its content.
 *
 * allocate: heap: &services->heap. size: the bytes wanted.
 *   Returns a block of at least size bytes, contents not cleared; null on failure. */
typedef void *(FFF_CALL *HostAllocateFn)(void **heap, uint32_t size);
/* release: heap: &services->heap. block: a block this table's allocate or
 *   reallocate returned, never null, released once. */
typedef void(FFF_CALL *HostReleaseFn)(void **heap, void *block);
/* reallocate: heap: &services->heap. block: a block of this table, or null to
 *   allocate. newSize: the bytes wanted.
 *   Returns the block, moved or not, with its contents kept up to the smaller size;
 *   null on failure, and then block is left as it was (the reader still owns it). */
typedef void *(FFF_CALL *HostReallocateFn)(void **heap, void *block, uint32_t newSize);
/* openFile: table: the service table the context was created with. path: the
 *   NUL-terminated path of a definition file. mode: "rb".
 *   Returns a stream the reader opens, reads, closes and destroys; null when the
 *   file cannot be opened. */
typedef HostStream *(FFF_CALL *HostOpenFileFn)(HostServices *table, const char *path, const char *mode);

/* The host's services. allocate, release and reallocate are required: a table
 * with any of them null is refused by fffAllocateContext. openFile may be null: no
 * definition file is then read. The reserved slots are never read. */
struct HostServices {
    void *reserved00[24];        /* 0x00 */
    HostOpenFileFn openFile;     /* 0x60: optional */
    void *reserved64[8];         /* 0x64 */
    void *heap;                  /* 0x84: the host's own; its address is passed */
    HostAllocateFn allocate;     /* 0x88: required */
    HostReleaseFn release;       /* 0x8c: required */
    HostReallocateFn reallocate; /* 0x90: required */
};

/* notify: tells the host of an event or asks it a question.
 *   hostUser: the value given to fffAllocateContext, passed back as it was.
 *   code: an FFF_NOTIFY_ code.
 *   arg: FFF_NOTIFY_FONT: FffFontRecord*; FFF_NOTIFY_SHADING: FffShading*;
 *     FFF_NOTIFY_BORDERS: FffBorders*; FFF_NOTIFY_DEFINITION: FffStyleRegistration*
 *     (each valid during the call only, but the registration's records, which stay
 *     until fffFreeContext); FFF_NOTIFY_DISPLAY_MODE: 0; FFF_NOTIFY_HOTSPOT: the
 *     value given to fffHotspotHit, as an integer cast to a pointer.
 *   Returns the answer each code describes (a font number, an id); ignored for
 *   codes 5 and 6. */
typedef int32_t(FFF_CALL *FffNotifyFn)(uintptr_t hostUser, int32_t code, void *arg);

/* ---- records the reader hands to the host ------------------------------------------ */

/* The font record of FFF_NOTIFY_FONT: the 60-byte Windows LOGFONTA layout. The
 * reader sets only pitchAndFamily (family in the high nibble) and faceName. */
typedef struct FffFontRecord {
    int32_t height;         /* 0 */
    int32_t width;          /* 4 */
    int32_t escapement;     /* 8 */
    int32_t orientation;    /* 12 */
    int32_t weight;         /* 16 */
    uint8_t italic;         /* 20 */
    uint8_t underline;      /* 21 */
    uint8_t strikeOut;      /* 22 */
    uint8_t charSet;        /* 23 */
    uint8_t outPrecision;   /* 24 */
    uint8_t clipPrecision;  /* 25 */
    uint8_t quality;        /* 26 */
    uint8_t pitchAndFamily; /* 27 */
    char faceName[32];      /* 28: NUL-terminated */
} FffFontRecord;

/* Paragraph shading, handed to the host with FFF_NOTIFY_SHADING. 16 bytes. */
typedef struct FffShading {
    int32_t reserved[3]; /* always 0 */
    int32_t shadeColour; /* red bits 0-7, green 8-15, blue 16-23 */
} FffShading;

typedef struct FffBorderSide {
    int32_t colour;
    int32_t widthClass; /* 0 (none) to 6 */
} FffBorderSide;

/* Paragraph borders, handed to the host with FFF_NOTIFY_BORDERS. 32 bytes. */
typedef struct FffBorders {
    FffBorderSide side[4];
} FffBorders;

/* Style registration (FFF_NOTIFY_DEFINITION, style-reference mode only). The three
 * records stay allocated and unchanged until fffFreeContext. */
typedef struct FffNamePair {
    const char *name; /* 0: the definition's stored name */
    int32_t length;   /* 4: name bytes taken from the tag argument */
} FffNamePair;

typedef struct FffNameBlock {
    const char *name;     /* 0: the same stored name */
    int32_t length;       /* 4: its length as a string */
    uint8_t reserved[20]; /* 8: zero */
} FffNameBlock;

typedef struct FffStyleRegistration {
    int32_t reserved0;   /* 0: 0 */
    FffNamePair *names;  /* 4 */
    int32_t seven;       /* 8: 7 */
    FffNameBlock *block; /* 12 */
    int32_t type;        /* 16: 0 paragraph style, 1 character style */
    int32_t reserved20;  /* 20: 0 */
    int32_t reserved24;  /* 24: 0 */
} FffStyleRegistration;

/* The host's summary record. fffGetSummaryInfo writes the named slots only and
 * leaves every other byte as the host set it. The strings belong to the context
 * and stay valid until fffFreeContext. */
typedef struct SummaryInfo {
    int32_t charSet;         /* 0 */
    const char *ttText;      /* 4: title */
    const char *suText;      /* 8: subject */
    const char *auText;      /* 12: author */
    const char *asText;      /* 16: abstract */
    const char *rmText;      /* 20: remarks */
    uint32_t reserved24[2];  /* 24 */
    const char *reText;      /* 32: revision */
    uint32_t reserved36[10]; /* 36 */
    uint32_t docSize;        /* 76 */
} SummaryInfo;

/* ---- the operations -------------------------------------------------------------------- */

typedef struct FffContext FffContext;

typedef FffContext *(FFF_CALL *FffAllocateContextFn)(uintptr_t hostUser, FffNotifyFn notify,
                                                     int32_t *createdOut, HostServices *host, uint32_t flags);
typedef int32_t(FFF_CALL *FffFreeContextFn)(FffContext *context);
typedef int32_t(FFF_CALL *FffInitDocFn)(FffContext *context, const void *fileRecord, uint32_t size,
                                        HostStream *stream);
typedef int32_t(FFF_CALL *FffFillBufferFn)(FffContext *context, void *buffer, int32_t *writtenOut,
                                           int32_t *percentOut, uint32_t bufferSize);
typedef int32_t(FFF_CALL *FffHotspotHitFn)(FffContext *context, int32_t hotspot, int32_t reserved);
typedef int32_t(FFF_CALL *FffGetSummaryInfoFn)(FffContext *context, SummaryInfo *summary, int32_t selector);
typedef int32_t(FFF_CALL *FffOpenStreamFn)(FffContext *context, int32_t which, int32_t reserved);
typedef int32_t(FFF_CALL *FffCloseStreamFn)(FffContext *context, int32_t reserved);
typedef int32_t(FFF_CALL *FffGetURLFn)(FffContext *context, int32_t destId, char *textOut, int32_t reserved);
typedef int32_t(FFF_CALL *FffCharSetFn)(FffContext *context, int32_t reserved);

/* The table folioGetReaderInterface fills: ten operations and a null slot. */
typedef struct ReaderInterface {
    FffAllocateContextFn fffAllocateContext; /* 0 */
    FffFreeContextFn fffFreeContext;         /* 4 */
    FffInitDocFn fffInitDoc;                 /* 8 */
    FffFillBufferFn fffFillBuffer;           /* 12 */
    FffHotspotHitFn fffHotspotHit;           /* 16 */
    FffGetSummaryInfoFn fffGetSummaryInfo;   /* 20 */
    FffOpenStreamFn fffOpenStream;           /* 24 */
    FffCloseStreamFn fffCloseStream;         /* 28 */
    FffGetURLFn fffGetURL;                   /* 32 */
    FffCharSetFn fffCharSet;                 /* 36 */
    void *reserved;                          /* 40: always null */
} ReaderInterface;

/* Every operation below is also reached through the ReaderInterface table. Results:
 * FFF_OK (0) for success, FFF_FAILED (6) for failure, unless said otherwise. One
 * context is used by one thread at a time; contexts share nothing.
 *
 * Calling order, per document: fffAllocateContext, fffInitDoc once, then either
 * fffFillBuffer until it reports 100 percent or fffGetSummaryInfo, and finally
 * fffFreeContext. Between two fills a host may read the header or footer text with
 * fffOpenStream, fills until 100 percent and fffCloseStream. fffHotspotHit,
 * fffGetURL and fffCharSet may come at any time after fffAllocateContext. */

/* Fills table with the ten operations after clearing it whole (the reserved slot
 * stays null). table null: nothing happens. Needs no context; may be called any
 * number of times. */
FFF_API void FFF_CALL folioGetReaderInterface(ReaderInterface *table);

/* Creates a context for one document.
 * hostUser: passed back as the first argument of every notify call; any value.
 * notify: the host's notification function; null: the reader asks nothing and tells
 *   nothing (every font answer counts as 0, every shading and border id as 0).
 * createdOut: set to 1 when a context is returned; null: not written; left as it
 *   was when creation fails.
 * host: the memory and file services; must stay valid until fffFreeContext returns.
 *   Null, or a table whose allocate, release or reallocate is null: no context.
 * flags: bit 0x01 or 0x10 selects style-reference mode, anything else display mode
 *   (which tells notify code 5 once, here). Other bits are ignored.
 * Returns the context, or null when it could not be allocated. */
FFF_API FffContext *FFF_CALL fffAllocateContext(uintptr_t hostUser, FffNotifyFn notify, int32_t *createdOut,
                                                HostServices *host, uint32_t flags);

/* Releases the context and everything it allocated, through the host's release.
 * The document stream is the host's and is not closed. context null: returns 6.
 * Afterwards the context must not be used; strings the summary handed out are
 * released with it. Returns 0. */
FFF_API int32_t FFF_CALL fffFreeContext(FffContext *context);

/* Prepares the context for its document. Call once, after fffAllocateContext and
 * before any fill or summary.
 * fileRecord: null, or a record whose first pointer-sized field is the document's
 *   path (a null path or the value -1 count as none); used only when the stream has
 *   no name of its own. The path's directory is where DI looks for definition files.
 * size: the document's size in bytes, its end: nothing past it is read, and 100
 *   percent means the text up to there is finished (a stream that ends sooner ends
 *   the document there). 0: the reader measures it (seek to the end, tell, seek to
 *   the start); a stream that cannot be measured is read until it delivers nothing.
 * stream: the document; must stay valid until fffFreeContext. Null: the document is
 *   empty.
 * Returns 0, or 6 for a null context, when an allocation failed (then free the
 * context: its tags would not be recognised), or when the stream, measured, could
 * not seek back to its start (nothing of it could be read). */
FFF_API int32_t FFF_CALL fffInitDoc(FffContext *context, const void *fileRecord, uint32_t size,
                                    HostStream *stream);

/* Writes the next records of the text being read (the main text, or the header or
 * footer text between fffOpenStream and fffCloseStream) into buffer. Call after
 * fffInitDoc, repeatedly, until *percentOut is 100.
 * buffer: never written past bufferSize bytes, and not touched after the call
 *   returns. Null: counts as a buffer of size 0, which holds no record: the fill
 *   returns 6 with nothing read, written or changed (after the end: 0 and 100).
 * writtenOut: bytes written, always whole records; null: not written.
 * percentOut: progress 0 to 100; 100 once the text is finished (later fills then
 *   write nothing and report 100 again); null: not written.
 * bufferSize: a buffer too small for the next step (0 included) gets 6 with
 *   nothing written and nothing changed, so the fill may be retried larger.
 * Returns 0; 6 for a null context, for a buffer too small for even one step, or
 * when records of this fill fitted neither the buffer nor the context's waiting
 * area. In summary mode nothing is written and the progress is 100. */
FFF_API int32_t FFF_CALL fffFillBuffer(FffContext *context, void *buffer, int32_t *writtenOut,
                                       int32_t *percentOut, uint32_t bufferSize);

/* Tells notify (code 6) that the user activated hotspot; the value is passed on as
 * it is. Any time after fffAllocateContext. context null: nothing happens. Returns
 * 0. */
FFF_API int32_t FFF_CALL fffHotspotHit(FffContext *context, int32_t hotspot, int32_t reserved);

/* Fills summary with the document's information (AS, AU, RE, RM, SU, TT values, the
 * size and the character-set code). Meant for a context that has not been filled:
 * the first call reads and scans the first window of the document without writing
 * records; later calls copy the same values again. The context stays in summary
 * mode for good: fills write nothing and report 100.
 * summary: the host's record; only the fields named are written. Its strings are
 *   the context's, valid until fffFreeContext; a value never given is null.
 * selector: 0; any other value does nothing.
 * context or summary null: nothing happens. Returns 0. */
FFF_API int32_t FFF_CALL fffGetSummaryInfo(FffContext *context, SummaryInfo *summary, int32_t selector);

/* Switches the fills to the header (which FFF_PART_HEADER, 0) or footer
 * (FFF_PART_FOOTER, 1) text: the latest definition with content, or the document's
 * start when there is none. Call between fills, after the announcement; the main
 * text's reading state is set aside whole, so the main text's records do not depend
 * on whether or when a stream is read. Definitions a stream meets serve that stream
 * and its later readings and are never seen by the main text (registrations the
 * host was sent stay valid until fffFreeContext); destinations are shared. Another
 * which sets the main text's state aside the same way and gives an empty stream: its
 * fills write nothing and report 100. Returns 0; 6 for a null context, while a
 * stream is already open (nothing changes; close it first), or when the document
 * stream cannot be positioned (the main text then reads on as before). */
FFF_API int32_t FFF_CALL fffOpenStream(FffContext *context, int32_t which, int32_t reserved);

/* Puts the main text back exactly as fffOpenStream found it, whether or not the
 * stream was read to its end. Returns 0; 6 for a null context, when no stream is
 * open (also after an fffOpenStream that failed; nothing changes), or when the
 * document stream cannot be positioned back (the stream stays open and the call may
 * be retried). */
FFF_API int32_t FFF_CALL fffCloseStream(FffContext *context, int32_t reserved);

/* Copies the name of link destination destId (the id link records carry) into
 * textOut: at most 127 bytes and a NUL, so textOut must hold 128 bytes. destId
 * below 1 or unknown: textOut is left untouched. Any time after fffInitDoc; the
 * destinations found so far are known. context or textOut null: nothing happens.
 * Returns 0. */
FFF_API int32_t FFF_CALL fffGetURL(FffContext *context, int32_t destId, char *textOut, int32_t reserved);

/* The character-set code: 0 before fffInitDoc, 7 after it. context null: 0. */
FFF_API int32_t FFF_CALL fffCharSet(FffContext *context, int32_t reserved);

/* ---- 32-bit layout checks ----------------------------------------------------------------- */

#if defined(__cplusplus)
#  define FFF_LAYOUT_CHECK(cond, name) static_assert(cond, #  name)
#else
#  define FFF_LAYOUT_CHECK(cond, name) typedef char fff_layout_check_##name[(cond) ? 1 : -1]
#endif

FFF_LAYOUT_CHECK(sizeof(FffFontRecord) == 60, font_size);
FFF_LAYOUT_CHECK(offsetof(FffFontRecord, pitchAndFamily) == 27, font_family);
FFF_LAYOUT_CHECK(offsetof(FffFontRecord, faceName) == 28, font_face);
FFF_LAYOUT_CHECK(sizeof(FffShading) == 16, shading_size);
FFF_LAYOUT_CHECK(offsetof(FffShading, shadeColour) == 12, shading_colour);
FFF_LAYOUT_CHECK(sizeof(FffBorders) == 32, borders_size);

#if FFF_ABI32
FFF_LAYOUT_CHECK(sizeof(ReaderInterface) == 44, ri_size);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, fffAllocateContext) == 0, ri_alloc);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, fffFreeContext) == 4, ri_free);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, fffInitDoc) == 8, ri_init);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, fffFillBuffer) == 12, ri_fill);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, fffHotspotHit) == 16, ri_hot);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, fffGetSummaryInfo) == 20, ri_sum);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, fffOpenStream) == 24, ri_open);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, fffCloseStream) == 28, ri_close);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, fffGetURL) == 32, ri_url);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, fffCharSet) == 36, ri_cs);
FFF_LAYOUT_CHECK(offsetof(ReaderInterface, reserved) == 40, ri_null);

FFF_LAYOUT_CHECK(offsetof(HostServices, openFile) == 0x60, hs_open);
FFF_LAYOUT_CHECK(offsetof(HostServices, heap) == 0x84, hs_heap);
FFF_LAYOUT_CHECK(offsetof(HostServices, allocate) == 0x88, hs_alloc);
FFF_LAYOUT_CHECK(offsetof(HostServices, release) == 0x8c, hs_release);
FFF_LAYOUT_CHECK(offsetof(HostServices, reallocate) == 0x90, hs_realloc);

FFF_LAYOUT_CHECK(offsetof(HostStream, kind) == 0x00, st_kind);
FFF_LAYOUT_CHECK(offsetof(HostStream, name) == 0x14, st_name);
FFF_LAYOUT_CHECK(offsetof(HostStream, open) == 0x20, st_open);
FFF_LAYOUT_CHECK(offsetof(HostStream, read) == 0x24, st_read);
FFF_LAYOUT_CHECK(offsetof(HostStream, seek) == 0x2c, st_seek);
FFF_LAYOUT_CHECK(offsetof(HostStream, tell) == 0x30, st_tell);
FFF_LAYOUT_CHECK(offsetof(HostStream, close) == 0x34, st_close);
FFF_LAYOUT_CHECK(offsetof(HostStream, destroy) == 0x3c, st_destroy);

FFF_LAYOUT_CHECK(sizeof(FffStyleRegistration) == 28, reg_size);
FFF_LAYOUT_CHECK(offsetof(FffStyleRegistration, names) == 4, reg_names);
FFF_LAYOUT_CHECK(offsetof(FffStyleRegistration, seven) == 8, reg_seven);
FFF_LAYOUT_CHECK(offsetof(FffStyleRegistration, block) == 12, reg_block);
FFF_LAYOUT_CHECK(offsetof(FffStyleRegistration, type) == 16, reg_type);
FFF_LAYOUT_CHECK(offsetof(FffStyleRegistration, reserved24) == 24, reg_24);
FFF_LAYOUT_CHECK(sizeof(FffNamePair) == 8, pair_size);
FFF_LAYOUT_CHECK(offsetof(FffNamePair, length) == 4, pair_len);
FFF_LAYOUT_CHECK(sizeof(FffNameBlock) == 28, block_size);
FFF_LAYOUT_CHECK(offsetof(FffNameBlock, length) == 4, block_len);
FFF_LAYOUT_CHECK(offsetof(FffNameBlock, reserved) == 8, block_zero);

FFF_LAYOUT_CHECK(sizeof(SummaryInfo) == 80, sum_size);
FFF_LAYOUT_CHECK(offsetof(SummaryInfo, charSet) == 0, sum_cs);
FFF_LAYOUT_CHECK(offsetof(SummaryInfo, ttText) == 4, sum_tt);
FFF_LAYOUT_CHECK(offsetof(SummaryInfo, suText) == 8, sum_su);
FFF_LAYOUT_CHECK(offsetof(SummaryInfo, auText) == 12, sum_au);
FFF_LAYOUT_CHECK(offsetof(SummaryInfo, asText) == 16, sum_as);
FFF_LAYOUT_CHECK(offsetof(SummaryInfo, rmText) == 20, sum_rm);
FFF_LAYOUT_CHECK(offsetof(SummaryInfo, reText) == 32, sum_re);
FFF_LAYOUT_CHECK(offsetof(SummaryInfo, docSize) == 76, sum_size76);
#endif

#ifdef __cplusplus
}
#endif

#endif /* FFFREADER_FFFREADER_H */
