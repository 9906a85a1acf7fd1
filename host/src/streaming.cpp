/*
 * Supplies documents that can be opened many times, and puts main-text records in order around
 * header and footer streams. A source is held in memory, reopened by path, or spooled from
 * standard input into one temporary file. StreamsAtAnnouncements lets records through up to the
 * first announcement, then queues one run in held_ for each announcement. Each finished stream
 * releases the oldest run, and the end of the document releases the rest.
 */
#include "fffhost/streaming.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace fffhost {

namespace {

class MemorySource final : public DocumentSource {
public:
    MemorySource(std::string bytes, std::string path) : bytes_(std::move(bytes)) {
        path_ = std::move(path);
        // Measured on the member, since the parameter has been moved from by now.
        size_ = static_cast<int64_t>(bytes_.size());
    }
    // Each stream gets its own copy of the bytes, so it depends neither on the source nor on other
    // streams.
    std::unique_ptr<Stream> open(const StreamOptions &options, std::string *) override {
        return std::make_unique<MemoryStream>(bytes_, options);
    }

private:
    std::string bytes_;
};

class PathSource final : public DocumentSource {
public:
    explicit PathSource(const std::string &path, int64_t size) {
        path_ = path;
        size_ = size;
    }
    // Every stream opens the path anew and has its own file position. The source's size_ stays the
    // one measured when the source was made.
    std::unique_ptr<Stream> open(const StreamOptions &options, std::string *error) override {
        return FileStream::openPath(path_, error, options);
    }
};

// Standard input copied to a temporary file, which every stream shares.
class SpooledSource final : public DocumentSource {
public:
    // Takes over f and closes it in the destructor, so streams handed out by open must not be used
    // after the source is gone.
    explicit SpooledSource(std::FILE *f, int64_t size) : file_(f) {
        path_ = "-";
        size_ = size;
    }
    ~SpooledSource() override { std::fclose(file_); }
    std::unique_ptr<Stream> open(const StreamOptions &options, std::string *) override {
        return FileStream::sharing(file_, size_, options);
    }

private:
    std::FILE *file_;
};

// Standard input can be read only once and may not be seekable, whereas a source must give several
// streams, hence the copy. Every failure after tmpfile closes the copy before returning null.
std::unique_ptr<DocumentSource> spoolStandardInput(std::string *error) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::FILE *tmp = std::tmpfile();
    if (!tmp) {
        if (error)
            *error = std::string("standard input: no temporary file to hold it: ") + std::strerror(errno);
        return nullptr;
    }
    char buf[65536];
    int64_t size = 0;
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
        if (std::fwrite(buf, 1, n, tmp) != n) {
            if (error)
                *error =
                    std::string("standard input: writing the temporary copy failed: ") + std::strerror(errno);
            std::fclose(tmp);
            return nullptr;
        }
        size += static_cast<int64_t>(n);
    }
    if (std::ferror(stdin)) {
        if (error) *error = std::string("standard input: ") + std::strerror(errno);
        std::fclose(tmp);
        return nullptr;
    }
    // Brings out write errors still hidden in the buffer, and C requires a flush or a seek between
    // writing a file and reading it.
    if (std::fflush(tmp) != 0) {
        if (error)
            *error =
                std::string("standard input: writing the temporary copy failed: ") + std::strerror(errno);
        std::fclose(tmp);
        return nullptr;
    }
    return std::make_unique<SpooledSource>(tmp, size);
}

}  // namespace

std::unique_ptr<DocumentSource> DocumentSource::memory(std::string bytes, std::string path) {
    return std::make_unique<MemorySource>(std::move(bytes), std::move(path));
}

// The kind is checked before fopen, because opening a FIFO would wait for a writer. Null is
// returned on failure, with the reason in error if given.
std::unique_ptr<DocumentSource> DocumentSource::file(const std::string &path, std::string *error) {
    if (path == "-") return spoolStandardInput(error);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        if (error) *error = path + ": is a directory";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = path + ": not a regular file";
        return nullptr;
    }
    // Opened once here so an unreadable file is reported before any output.
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::fclose(f);
    return std::make_unique<PathSource>(path, static_cast<int64_t>(st.st_size));
}

// With nothing held, main records A, H1, B, H2, C, where H1 and H2 are announcements, go out as A,
// H1 at once; B, H2 wait as the first run and C as the second. Records of a stream, or all of them
// when streams are not read, go straight through.
void StreamsAtAnnouncements::records(const Record *first, size_t count, Where where) {
    if (where != Where::Main || !streamsRead_) {
        inner_.records(first, count, where);
        return;
    }
    // Up to and including each announcement as before; what follows it waits.
    size_t from = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!first[i].is<RecHeaderFooter>()) continue;
        pass(first + from, i + 1 - from);
        // Added only after pass, so the announcement itself still belongs to the run before it.
        held_.emplace_back();
        from = i + 1;
    }
    pass(first + from, count - from);
}

// Held records are kept as encoded bytes, except RecError, which is stored as it is and ends its
// piece. Text, error, text thus becomes two pieces, the first with the error after its bytes, and
// release can replay them in order.
void StreamsAtAnnouncements::pass(const Record *first, size_t count) {
    if (count == 0) return;
    if (held_.empty()) {
        inner_.records(first, count, Where::Main);
        return;
    }
    std::vector<Piece> &run = held_.back();
    for (size_t i = 0; i < count; ++i) {
        if (run.empty() || run.back().error) run.emplace_back();
        if (first[i].is<RecError>())
            run.back().error = first[i];
        else
            run.back().bytes += encodeRecord(first[i].body);
    }
}

void StreamsAtAnnouncements::streamDone(const PartResult &outcome) {
    // Passed on first, so the waiting main text comes after the end of the stream.
    inner_.streamDone(outcome);
    release();
}

void StreamsAtAnnouncements::end(const RunResult &outcome) {
    // Streams that never came (a failed run): what waited for them still counts.
    while (!held_.empty()) release();
    inner_.end(outcome);
}

void StreamsAtAnnouncements::release() {
    if (held_.empty()) return;
    // The records between this stream's announcement and the next one (that one
    // included); those after the next one wait for its stream.
    const std::vector<Piece> run = std::move(held_.front());
    held_.pop_front();
    for (const Piece &piece : run) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(piece.bytes.data());
        // Each call reports how many bytes it used, and the next starts there. The loop ends only
        // if every call uses at least one byte.
        for (size_t done = 0; done < piece.bytes.size();) {
            done += batch_.decodeSome(bytes + done, piece.bytes.size() - done, done, 65536);
            if (!batch_.empty()) inner_.records(batch_.data(), batch_.size(), Where::Main);
        }
        if (piece.error) inner_.records(&*piece.error, 1, Where::Main);
    }
}

}  // namespace fffhost
