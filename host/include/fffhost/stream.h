// Host streams of the kit: the document and definition files as the reader sees them.
//
// A Stream object begins with a HostStream the reader is handed; the reader's pointer
// leads back to the object through the head (Stream::fromHost). Every call the reader
// makes is counted, and calls that break the stream contract (a call after destroy, a
// read before open on a stream that must be opened, a bad count or origin) are kept
// as violations for tests to assert on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fffreader/fffreader.h"

namespace fffhost {

// What a host checks of the reader's use of its services.
enum class Checks {
    // The checking host of the tests: every block tracked (leaks, double release,
    // peak bytes, failure injection), fresh blocks poisoned, streams from openFile
    // kept alive after destroy so a later call is caught, every stream call counted.
    On,
    // The production host of fff and the bindings: malloc, free and realloc as they
    // are, a stream from openFile closed and freed when the reader destroys it,
    // nothing kept per call.
    Off,
};

struct StreamOptions {
    // At most this many bytes per read; 0: as many as asked for. Small values make
    // the reader carry constructs across its window.
    uint32_t chunk = 0;
    // seek answers 0 (failure) and does not move.
    bool failSeek = false;
    int32_t kind = 0;
    // The name slot; hasName false leaves the slot null.
    std::string name;
    bool hasName = false;
    // The stream must get open before read/seek/tell (streams from openFile).
    bool requireOpen = false;
    // Off: the production host's stream, no counters, no violations, no use-after-
    // destroy check (firstNul is still tracked: fff warns about NUL bytes).
    Checks checks = Checks::On;
    // The reader's destroy deletes the object (a stream from openFile of a host
    // without checks, which nobody else holds).
    bool freedByDestroy = false;
};

struct StreamCounters {
    uint64_t opens = 0, reads = 0, seeks = 0, tells = 0, closes = 0, destroys = 0;
    uint64_t bytesRead = 0;
    uint64_t failedSeeks = 0;
};

class Stream {
public:
    virtual ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // What the reader is handed.
    HostStream *host() { return &head_.hs; }
    // The object behind a pointer the kit handed out (null for null). The head's
    // mark catches a stale pointer to a stream already gone, not any pointer at all.
    static Stream *fromHost(HostStream *s);

    StreamOptions &options() { return options_; }
    void setChunk(uint32_t chunk) { options_.chunk = chunk; }
    void setFailSeek(bool fail) { options_.failSeek = fail; }
    void setKind(int32_t kind);
    void setName(const std::string &name);

    const StreamCounters &counters() const { return counters_; }
    void resetCounters() { counters_ = StreamCounters{}; }
    const std::vector<std::string> &violations() const { return violations_; }
    bool isOpen() const { return open_; }
    bool destroyed() const { return destroyed_; }
    int64_t position() const { return pos_; }
    // Offset of the first NUL byte a read delivered, -1 when none did.
    int64_t firstNul() const { return firstNul_; }
    virtual int64_t size() const = 0;

protected:
    explicit Stream(const StreamOptions &options);
    // Reads at most count bytes at the current position; returns bytes placed.
    virtual int32_t doRead(void *dest, int32_t count) = 0;
    // Moves to an absolute position (0 <= target); false when it cannot.
    virtual bool doSeek(int64_t target) = 0;
    int64_t pos_ = 0;

private:
    struct Head {
        HostStream hs;
        Stream *self;
        uint32_t magic;
    };
    static int32_t FFF_CALL openThunk(HostStream *s);
    static int32_t FFF_CALL readThunk(HostStream *s, void *dest, int32_t count);
    static int32_t FFF_CALL seekThunk(HostStream *s, int32_t offset, int32_t origin);
    static int32_t FFF_CALL tellThunk(HostStream *s);
    static void FFF_CALL closeThunk(HostStream *s);
    static void FFF_CALL destroyThunk(HostStream *s);
    static int32_t FFF_CALL plainOpen(HostStream *s);
    static int32_t FFF_CALL plainRead(HostStream *s, void *dest, int32_t count);
    static int32_t FFF_CALL plainSeek(HostStream *s, int32_t offset, int32_t origin);
    static int32_t FFF_CALL plainTell(HostStream *s);
    static void FFF_CALL plainClose(HostStream *s);
    static void FFF_CALL plainDestroy(HostStream *s);
    // The read both forms share: at most chunk bytes, firstNul, the position.
    int32_t readSome(void *dest, int32_t count);
    // The absolute target of a seek, or -1 for an origin the format does not have.
    int64_t seekTarget(int32_t offset, int32_t origin) const;
    // False (and a violation) when a call comes after destroy.
    bool usable(const char *call);
    void violation(std::string what);
    void bindHead();

    Head head_{};
    StreamOptions options_;
    StreamCounters counters_;
    std::vector<std::string> violations_;
    bool open_ = false;
    bool closed_ = false;
    bool destroyed_ = false;
    int64_t firstNul_ = -1;
};

// A stream over bytes held in memory (copied in).
class MemoryStream final : public Stream {
public:
    explicit MemoryStream(std::string bytes, const StreamOptions &options = {});
    explicit MemoryStream(const std::vector<uint8_t> &bytes, const StreamOptions &options = {});
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
    const std::string &bytes() const { return bytes_; }

protected:
    int32_t doRead(void *dest, int32_t count) override;
    bool doSeek(int64_t target) override;

private:
    std::string bytes_;
};

// A stream over a file of the file system, read as it is used.
class FileStream final : public Stream {
public:
    // Null with a message in error when the file cannot be opened.
    static std::unique_ptr<FileStream> openPath(const std::string &path, std::string *error,
                                                const StreamOptions &options = {});
    // A stream over a file the caller keeps open (and closes); several such streams
    // may share one file, as each read positions it first.
    static std::unique_ptr<FileStream> sharing(std::FILE *f, int64_t size, const StreamOptions &options = {});
    ~FileStream() override;
    int64_t size() const override { return size_; }

protected:
    int32_t doRead(void *dest, int32_t count) override;
    bool doSeek(int64_t target) override;

private:
    FileStream(std::FILE *f, int64_t size, const StreamOptions &options, bool owned);
    std::FILE *file_;
    int64_t size_;
    bool owned_;
};

// Reads a whole file; false with a message when it cannot ("-" is standard input).
bool readFile(const std::string &path, std::string *out, std::string *error);

}  // namespace fffhost
