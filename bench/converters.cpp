/*
 * Runs one workload per call on a given file: fff's HTML or JSON conversion, the reader's bare
 * fill loop, or md4c's HTML renderer. The two that drive fff first apply the process-wide heap
 * settings. Failure comes back as the command's status or as a result flag left false. The
 * temporary files that can serve as input exist only as long as their object.
 */
#include "converters.h"

#include <md4c-html.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app.h"
#include "fffhost/heap.h"
#include "fffhost/loader.h"
#include "fffhost/notify.h"
#include "fffhost/stream.h"

namespace fffbench {

TempFile::TempFile(std::string_view bytes, const char *suffix) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fff-bench-XXXXXX").string() + suffix;
    // mkstemps writes the chosen name over the six X's in place, so it needs a writable copy
    // ending in NUL; the suffix length tells it how many characters after them to keep.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
    if (fd < 0) return;
    size_t done = 0;
    // write may take fewer bytes than asked, so each turn goes on from where the last stopped.
    // Empty input skips the loop and still counts as fully written.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done == bytes.size())
        path_ = name.data();
    else
        std::remove(name.data());
}

TempFile::~TempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
}

void useFffHeapSettings() {
    // A function-local static is initialised once even when threads race, so later calls change
    // nothing.
    static const bool once = [] {
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)once;
}

int fffConvert(Converter which, const std::string &path, const std::string &output) {
    useFffHeapSettings();
    // What fff's main sets before it reads the command line.
    fff::cli::Config c;
    c.run.streamKind = 3;
    c.run.fileSystem = true;
    c.run.maxFills = UINT64_MAX;
    c.command = which == Converter::Html ? fff::cli::Command::Html : fff::cli::Command::Json;
    c.inputs = {path};
    c.output = output;
    c.jobs = 1;
    c.quiet = true;
    return fff::cli::runAll(c);
}

// complete stays false when the module, file, context or document cannot be set up; outBytes then
// stays 0.
FillResult fillLoop(const std::string &path) {
    useFffHeapSettings();
    FillResult r;
    std::string error;
    auto module = fffhost::linkedModule(&error);
    fffhost::StreamOptions so;
    so.kind = 3;
    so.name = path;
    so.hasName = true;
    auto doc = fffhost::FileStream::openPath(path, &error, so);
    if (!module || !doc) return r;
    const ReaderInterface &api = module->api();
    fffhost::Heap heap;
    heap.setFileSystemAccess(true);
    fffhost::NotifyRecorder notify;
    notify.setKeepCalls(false);
    int32_t created = 0;
    FffContext *ctx = api.fffAllocateContext(notify.user(), notify.fn(), &created, heap.services(), 0);
    if (!ctx) return r;
    if (api.fffInitDoc(ctx, nullptr, 0, doc->host()) == 0) {
        std::vector<uint8_t> buffer(65536);
        int32_t written = 0, percent = 0;
        do {
            if (api.fffFillBuffer(ctx, buffer.data(), &written, &percent, 65536) != 0) break;
            r.outBytes += static_cast<uint64_t>(written);
        } while (percent < 100);
        r.complete = percent >= 100;
    }
    // The context uses heap and notify, so it is freed here, before their destructors run at the
    // return.
    api.fffFreeContext(ctx);
    return r;
}

namespace {

// md4c hands its HTML over in small pieces; they are gathered as fff's writer
// gathers its own and written 64 KiB at a time.
struct Sink {
    std::FILE *file = nullptr;
    std::vector<char> buffer = std::vector<char>(64u << 10);
    size_t used = 0;
    uint64_t total = 0;
    bool failed = false;

    void flush() {
        if (used && std::fwrite(buffer.data(), 1, used, file) != used) failed = true;
        used = 0;
    }
    // total counts what md4c delivered, written or not. A piece that does not fit flushes first,
    // which keeps the order: with 65000 bytes held, 1000 more would pass 65536, so the 65000 go
    // out and the piece starts an empty buffer. A piece larger than the whole buffer then goes
    // straight to the file.
    static void put(const MD_CHAR *text, MD_SIZE size, void *user) {
        auto *s = static_cast<Sink *>(user);
        s->total += size;
        if (s->used + size > s->buffer.size()) s->flush();
        if (size > s->buffer.size()) {
            if (std::fwrite(text, 1, size, s->file) != size) s->failed = true;
            return;
        }
        std::copy(text, text + size, s->buffer.data() + s->used);
        s->used += size;
    }
};

}  // namespace

Md4cResult md4cHtml(const std::string &path, const std::string &output) {
    Md4cResult r;
    std::string text;
    std::string error;
    if (!fffhost::readFile(path, &text, &error)) return r;
    Sink sink;
    sink.file = std::fopen(output.c_str(), "wb");
    if (!sink.file) return r;
    r.inBytes = text.size();
    const int rc = md_html(text.data(), static_cast<MD_SIZE>(text.size()), &Sink::put, &sink,
                           MD_FLAG_STRIKETHROUGH | MD_FLAG_UNDERLINE, 0);
    // The last pieces are still in the buffer, so this must come before fclose, whose result
    // counts too because stdio may meet a write error only then.
    sink.flush();
    const bool closed = std::fclose(sink.file) == 0;
    r.ok = rc == 0 && !sink.failed && closed;
    r.outBytes = sink.total;
    return r;
}

}  // namespace fffbench
