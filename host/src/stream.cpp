/*
 * Presents C++ byte sources to the reader as the C function table it calls. Each callback gets its
 * Stream back from the table pointer through fromHost, then works on that object. The checked
 * callbacks count calls and note misuse, while the plain ones do only the work; both kinds go
 * through readSome and seekTarget, which rely on the doRead and doSeek of the memory or file
 * class. The shared state is pos_, the offset of the next read, which the base class alone moves.
 */
#include "fffhost/stream.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace fffhost {

namespace {
constexpr uint32_t kHeadMagic = 0x5354524du;  // "STRM"
}

Stream::Stream(const StreamOptions &options) : options_(options) { bindHead(); }

Stream::~Stream() { head_.magic = 0; }

// Picks the checked or plain callbacks once, so a later change of options_.checks would not reach
// the table. Both self and name point into this very object, so the head is right only for the
// object it was bound in.
void Stream::bindHead() {
    head_.hs = HostStream{};
    head_.hs.kind = options_.kind;
    // A null name means none was given, which differs from an empty one.
    head_.hs.name = options_.hasName ? options_.name.c_str() : nullptr;
    const bool on = options_.checks == Checks::On;
    head_.hs.open = on ? &Stream::openThunk : &Stream::plainOpen;
    head_.hs.read = on ? &Stream::readThunk : &Stream::plainRead;
    head_.hs.seek = on ? &Stream::seekThunk : &Stream::plainSeek;
    head_.hs.tell = on ? &Stream::tellThunk : &Stream::plainTell;
    head_.hs.close = on ? &Stream::closeThunk : &Stream::plainClose;
    head_.hs.destroy = on ? &Stream::destroyThunk : &Stream::plainDestroy;
    head_.self = this;
    head_.magic = kHeadMagic;
}

void Stream::setKind(int32_t kind) {
    options_.kind = kind;
    head_.hs.kind = kind;
}

// Assigning may move the string's buffer, so the head's pointer is taken again afterwards. A
// pointer read from the head before this call may no longer hold.
void Stream::setName(const std::string &name) {
    options_.name = name;
    options_.hasName = true;
    head_.hs.name = options_.name.c_str();
}

Stream *Stream::fromHost(HostStream *s) {
    if (!s) return nullptr;
    // The HostStream is the first member of the head, so the two addresses are one.
    Head *h = reinterpret_cast<Head *>(s);
    // The object comes from self and not from a cast, so the head may lie anywhere inside Stream.
    // A null result makes each callback that asks for the object return 0 or do nothing.
    return h->magic == kHeadMagic ? h->self : nullptr;
}

void Stream::violation(std::string what) { violations_.push_back(std::move(what)); }

// Only a destroyed stream stops a call here. Use of a stream that is not open is noted by the
// callers, which then carry on.
bool Stream::usable(const char *call) {
    if (destroyed_) {
        violation(std::string(call) + " after destroy");
        return false;
    }
    return true;
}

int32_t FFF_CALL Stream::openThunk(HostStream *hs) {
    Stream *s = fromHost(hs);
    if (!s) return 0;
    // Counted before the usable check, so calls after destroy show in the counters too.
    s->counters_.opens++;
    if (!s->usable("open")) return 0;
    // Opening twice is noted but still succeeds, and pos_ is not reset, so reading goes on from
    // where it was.
    if (s->open_) s->violation("open of an open stream");
    s->open_ = true;
    s->closed_ = false;
    return 1;
}

int32_t FFF_CALL Stream::readThunk(HostStream *hs, void *dest, int32_t count) {
    Stream *s = fromHost(hs);
    if (!s) return 0;
    s->counters_.reads++;
    if (!s->usable("read")) return 0;
    if (s->options_.requireOpen && !s->open_)
        s->violation(s->closed_ ? "read after close" : "read before open");
    if (count < 0) {
        s->violation("read with negative count " + std::to_string(count));
        return 0;
    }
    // Tested before dest, so a null dest with count 0 is no violation.
    if (count == 0) return 0;
    if (!dest) {
        s->violation("read into null");
        return 0;
    }
    const int32_t n = s->readSome(dest, count);
    s->counters_.bytesRead += static_cast<uint64_t>(n);
    return n;
}

// May deliver less than asked: with count 100 and chunk 16 one call gives at most 16 bytes, and
// the reader has to call again. A chunk of 0 sets no limit. Both callers have already refused
// counts below 1, which the unsigned comparison needs.
int32_t Stream::readSome(void *dest, int32_t count) {
    int32_t want = count;
    if (options_.chunk != 0 && static_cast<uint32_t>(want) > options_.chunk)
        want = static_cast<int32_t>(options_.chunk);
    // The sources read at pos_, so it moves only after doRead, and by the bytes really delivered.
    int32_t n = doRead(dest, want);
    if (n < 0) n = 0;
    // Keeps the absolute offset of the first NUL met in reading order: with pos_ 32 and the NUL at
    // dest[5] it becomes 37. A negative value means none so far, and once set it stays, even if a
    // seek back later meets an earlier one.
    if (firstNul_ < 0 && n > 0)
        if (const void *nul = std::memchr(dest, 0, static_cast<size_t>(n)))
            firstNul_ = pos_ + (static_cast<const char *>(nul) - static_cast<const char *>(dest));
    pos_ += n;
    return n;
}

// Turns offset and origin into an absolute position without checking it against the size. In a
// stream of 1000 bytes, offset -10 from the end gives 990. An unknown origin gives -1, and callers
// refuse any negative result.
int64_t Stream::seekTarget(int32_t offset, int32_t origin) const {
    switch (origin) {
        case FFF_SEEK_START:
            return offset;
        case 1:  // from the current position: the reader never asks for it
            return pos_ + offset;
        case FFF_SEEK_END:
            return size() + offset;
        default:
            return -1;
    }
}

int32_t FFF_CALL Stream::seekThunk(HostStream *hs, int32_t offset, int32_t origin) {
    Stream *s = fromHost(hs);
    if (!s) return 0;
    s->counters_.seeks++;
    if (!s->usable("seek")) return 0;
    if (s->options_.requireOpen && !s->open_) s->violation("seek of a stream not open");
    // Lets origins 0, 1 and 2 through; others are noted as violations as well as failing.
    if (origin < FFF_SEEK_START || origin > FFF_SEEK_END) {
        s->violation("seek with origin " + std::to_string(origin));
        s->counters_.failedSeeks++;
        return 0;
    }
    const int64_t target = s->seekTarget(offset, origin);
    // With failSeek set the source is not touched. On any failure pos_ keeps its old value, so the
    // next read goes on as if no seek had been asked for.
    if (s->options_.failSeek || target < 0 || !s->doSeek(target)) {
        s->counters_.failedSeeks++;
        return 0;
    }
    s->pos_ = target;
    return 1;
}

int32_t FFF_CALL Stream::tellThunk(HostStream *hs) {
    Stream *s = fromHost(hs);
    if (!s) return 0;
    s->counters_.tells++;
    if (!s->usable("tell")) return 0;
    // The result has only 32 bits, so position 3000000000 is reported as 2147483647 instead of
    // wrapping to a negative number.
    if (s->pos_ > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(s->pos_);
}

void FFF_CALL Stream::closeThunk(HostStream *hs) {
    Stream *s = fromHost(hs);
    if (!s) return;
    s->counters_.closes++;
    if (!s->usable("close")) return;
    if (s->options_.requireOpen && !s->open_) s->violation("close of a stream not open");
    s->open_ = false;
    s->closed_ = true;
}

// A second destroy is caught by usable and noted. The freedByDestroy option has no effect here;
// only plainDestroy looks at it.
void FFF_CALL Stream::destroyThunk(HostStream *hs) {
    Stream *s = fromHost(hs);
    if (!s) return;
    s->counters_.destroys++;
    if (!s->usable("destroy")) return;
    // The object lives on with its owner, so a later call is caught rather than
    // touching freed memory.
    s->destroyed_ = true;
}

// ---- without checks ------------------------------------------------------------------

int32_t FFF_CALL Stream::plainOpen(HostStream *) { return 1; }

// Refuses the same bad arguments as readThunk, but silently. The count test must stay, since
// readSome compares the count as unsigned.
int32_t FFF_CALL Stream::plainRead(HostStream *hs, void *dest, int32_t count) {
    Stream *s = fromHost(hs);
    if (!s || count <= 0 || !dest) return 0;
    return s->readSome(dest, count);
}

int32_t FFF_CALL Stream::plainSeek(HostStream *hs, int32_t offset, int32_t origin) {
    Stream *s = fromHost(hs);
    if (!s) return 0;
    const int64_t target = s->seekTarget(offset, origin);
    if (s->options_.failSeek || target < 0 || !s->doSeek(target)) return 0;
    s->pos_ = target;
    return 1;
}

int32_t FFF_CALL Stream::plainTell(HostStream *hs) {
    Stream *s = fromHost(hs);
    if (!s) return 0;
    return s->pos_ > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s->pos_);
}

void FFF_CALL Stream::plainClose(HostStream *) {}

// With freedByDestroy the stream must have been made with new and have no other owner. The
// HostStream is part of the object, so it is gone after this call as well.
void FFF_CALL Stream::plainDestroy(HostStream *hs) {
    Stream *s = fromHost(hs);
    if (s && s->options_.freedByDestroy) delete s;
}

// ---- memory --------------------------------------------------------------------------

MemoryStream::MemoryStream(std::string bytes, const StreamOptions &options)
    : Stream(options), bytes_(std::move(bytes)) {}

MemoryStream::MemoryStream(const std::vector<uint8_t> &bytes, const StreamOptions &options)
    : Stream(options), bytes_(bytes.begin(), bytes.end()) {}

// A seek past the end is accepted, so left can be negative and then counts as the end. With 10
// bytes, pos_ 8 and count 5, two bytes are copied.
int32_t MemoryStream::doRead(void *dest, int32_t count) {
    int64_t left = static_cast<int64_t>(bytes_.size()) - pos_;
    if (left <= 0) return 0;
    int32_t n = left < count ? static_cast<int32_t>(left) : count;
    std::memcpy(dest, bytes_.data() + pos_, static_cast<size_t>(n));
    return n;
}

// Nothing to move: the base class's pos_ is the only position a memory stream has.
bool MemoryStream::doSeek(int64_t) { return true; }

// ---- files ---------------------------------------------------------------------------

FileStream::FileStream(std::FILE *f, int64_t size, const StreamOptions &options, bool owned)
    : Stream(options), file_(f), size_(size), owned_(owned) {}

FileStream::~FileStream() {
    if (file_ && owned_) std::fclose(file_);
}

// The caller keeps ownership of f, which must stay open as long as the stream is used. Several
// streams may share one f, because doRead restores its own position.
std::unique_ptr<FileStream> FileStream::sharing(std::FILE *f, int64_t size, const StreamOptions &options) {
    return std::unique_ptr<FileStream>(new FileStream(f, size, options, false));
}

std::unique_ptr<FileStream> FileStream::openPath(const std::string &path, std::string *error,
                                                 const StreamOptions &options) {
    // Only a regular file can be measured and read again from a position; a
    // directory, a pipe or a device is refused before it is opened (a FIFO would
    // block the open).
    struct stat st {};
    // A failed stat is not reported here: the fopen below fails as well or settles the matter, and
    // its errno gives the message.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error) *error = path + (S_ISDIR(st.st_mode) ? ": is a directory" : ": not a regular file");
        return nullptr;
    }
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    int64_t size = -1;
#if defined(_WIN32)
    if (_fseeki64(f, 0, SEEK_END) == 0) size = _ftelli64(f);
#else
    if (::fseeko(f, 0, SEEK_END) == 0) size = static_cast<int64_t>(::ftello(f));
#endif
    // Going back to the start matters because doRead of an owned file reads wherever the file
    // stands. The size stays -1 when measuring failed.
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        if (error) *error = path + ": not a seekable file";
        std::fclose(f);
        return nullptr;
    }
    return std::unique_ptr<FileStream>(new FileStream(f, size, options, true));
}

// Another stream may have moved a shared file since the last read. If this one stopped at 150 and
// another then read from 0, the file is first put back to 150; when the position already fits, no
// seek is made. An owned file has no other user and skips the test.
int32_t FileStream::doRead(void *dest, int32_t count) {
    if (!owned_ && std::ftell(file_) != static_cast<long>(pos_) &&
        std::fseek(file_, static_cast<long>(pos_), SEEK_SET) != 0)
        return 0;
    size_t n = std::fread(dest, 1, static_cast<size_t>(count), file_);
    return static_cast<int32_t>(n);
}

// Positions above INT32_MAX are refused, as long has only 32 bits on some platforms and the cast
// would cut them.
bool FileStream::doSeek(int64_t target) {
    if (target > INT32_MAX) return false;
    return std::fseek(file_, static_cast<long>(target), SEEK_SET) == 0;
}

// Reads a whole file, or standard input for "-", into out. The old content goes first, even if the
// open then fails; after a read error out holds what came before it.
bool readFile(const std::string &path, std::string *out, std::string *error) {
    out->clear();
    std::FILE *f = nullptr;
    bool isStdin = path == "-";
    if (isStdin) {
#if defined(_WIN32)
        // Text mode on Windows would turn CR LF into LF and take Ctrl-Z as the end.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        f = stdin;
    } else {
        f = std::fopen(path.c_str(), "rb");
        if (!f) {
            if (error) *error = path + ": " + std::strerror(errno);
            return false;
        }
    }
    char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    bool bad = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    int err = errno;
    if (!isStdin) std::fclose(f);
    if (bad) {
        if (error) *error = (isStdin ? std::string("standard input") : path) + ": " + std::strerror(err);
        return false;
    }
    return true;
}

}  // namespace fffhost
