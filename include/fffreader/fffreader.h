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

/* ---- host streams ------------------------------------------------------------- */

typedef struct HostStream HostStream;

typedef int32_t(FFF_CALL *HostStreamOpenFn)(HostStream *s);
/* Places at most count bytes at dest; returns the number placed, 0 at the end. */
typedef int32_t(FFF_CALL *HostStreamReadFn)(HostStream *s, void *dest, int32_t count);
/* origin 0: from the start, 2: from the end. Non-zero: success. */
typedef int32_t(FFF_CALL *HostStreamSeekFn)(HostStream *s, int32_t offset, int32_t origin);
typedef int32_t(FFF_CALL *HostStreamTellFn)(HostStream *s);
typedef void(FFF_CALL *HostStreamCloseFn)(HostStream *s);
typedef void(FFF_CALL *HostStreamDestroyFn)(HostStream *s);

/* A host stream object. The reader uses only the named slots; a host may embed
 * this structure at the start of a larger object of its own. */
struct HostStream {
    int32_t kind;                /* 0x00: only the value 3 is tested (definition files) */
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
 * (&services->heap), not its content. */
typedef void *(FFF_CALL *HostAllocateFn)(void **heap, uint32_t size);
typedef void(FFF_CALL *HostReleaseFn)(void **heap, void *block);
typedef void *(FFF_CALL *HostReallocateFn)(void **heap, void *block, uint32_t newSize);
/* Opens path with mode "rb"; null when it cannot be opened. */
typedef HostStream *(FFF_CALL *HostOpenFileFn)(HostServices *table, const char *path, const char *mode);

struct HostServices {
    void *reserved00[24];        /* 0x00 */
    HostOpenFileFn openFile;     /* 0x60 */
    void *reserved64[8];         /* 0x64 */
    void *heap;                  /* 0x84: the host's own; its address is passed */
    HostAllocateFn allocate;     /* 0x88: null on failure; contents not cleared */
    HostReleaseFn release;       /* 0x8c: never given null */
    HostReallocateFn reallocate; /* 0x90: a null block allocates; null on failure */
};

/* hostUser: the host's opaque value, passed back first. arg: a pointer for codes
 * 1, 10, 11 and 12; an integer (cast to a pointer) for codes 5 and 6. */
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

/* Clears the whole table and stores the ten operations; needs no context. */
FFF_API void FFF_CALL folioGetReaderInterface(ReaderInterface *table);

/* Creates a context; null when the host's allocate fails (createdOut untouched).
 * notify and host must stay valid until fffFreeContext returns. flags bit 0x01 or
 * 0x10: style-reference mode; otherwise display mode. */
FFF_API FffContext *FFF_CALL fffAllocateContext(uintptr_t hostUser, FffNotifyFn notify, int32_t *createdOut,
                                                HostServices *host, uint32_t flags);
/* Releases the context and everything it owns. 6 for a null context. */
FFF_API int32_t FFF_CALL fffFreeContext(FffContext *context);
/* fileRecord may be null; its first pointer-sized field is the path or -1. size 0:
 * the reader measures the stream. 6 for a null context or a failed allocation. */
FFF_API int32_t FFF_CALL fffInitDoc(FffContext *context, const void *fileRecord, uint32_t size,
                                    HostStream *stream);
/* Writes records into buffer, never past bufferSize bytes. 0, or 6 when not even
 * one step fits into an empty buffer (nothing written, no state changed). */
FFF_API int32_t FFF_CALL fffFillBuffer(FffContext *context, void *buffer, int32_t *writtenOut,
                                       int32_t *percentOut, uint32_t bufferSize);
/* Passes hotspot to notify (code 6). Always 0. */
FFF_API int32_t FFF_CALL fffHotspotHit(FffContext *context, int32_t hotspot, int32_t reserved);
/* selector 0: fills the summary and leaves the context in summary mode. Always 0. */
FFF_API int32_t FFF_CALL fffGetSummaryInfo(FffContext *context, SummaryInfo *summary, int32_t selector);
/* which 0: header text, 1: footer text. 6 when the stream cannot be positioned. */
FFF_API int32_t FFF_CALL fffOpenStream(FffContext *context, int32_t which, int32_t reserved);
/* Back to the main text. 6 when the stream cannot be positioned back. */
FFF_API int32_t FFF_CALL fffCloseStream(FffContext *context, int32_t reserved);
/* Copies the name of destination destId (at most 127 bytes and a NUL) into textOut,
 * which must hold 128 bytes; leaves it untouched for an unknown id. Always 0. */
FFF_API int32_t FFF_CALL fffGetURL(FffContext *context, int32_t destId, char *textOut, int32_t reserved);
/* The character-set code: 7 once fffInitDoc has run. */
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
