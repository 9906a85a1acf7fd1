// Call sequences over the whole interface, with an oracle stronger than "no crash".
//
// One input drives one context through a script of calls: fills with any buffer
// size (0 and 1 byte included), header and footer streams opened and closed at any
// point (before any announcement, twice, with values other than 0 and 1),
// fffGetURL with any id, fffHotspotHit, fffGetSummaryInfo and fffCharSet, in
// display mode or style-reference mode (any flags). The host may fail an
// allocation or a seek chosen by the input, and serves definition files from the
// input under whatever names the document asks for.
//
// What must hold, besides ASan and UBSan staying silent:
//  - every fill keeps the host's buffer contract (guard bytes, writtenOut, whole
//    records) and every stream reaches 100 percent within a bounded number of fills;
//  - a fill never reports 6 when its buffer holds the largest single record, unless
//    the host refused a seek the fill asked for;
//  - the main text's records are those of a plain run (one buffer of 1 MiB, no
//    stream read, a seekable stream, nothing failing), adjacent text merged,
//    whatever buffer sizes, read sizes and stream reads the script used;
//  - once summary mode is on, fills write nothing and report 100;
//  - fffHotspotHit hands its value to notify unchanged; fffGetURL writes at most
//    128 bytes and a NUL within them;
//  - output and live host memory stay within a fixed multiple of the input bytes
//    (the input itself and each definition file served once per path),
//    and the CPU time of a plain read within a fixed time per input byte;
//  - no leak, every opened file closed and destroyed.
// Time is bounded by libFuzzer's -timeout (scripts/fuzz gives 15 seconds) and, for the
// plain read, by the CPU-time allowance below.
//
// Input layout (all fields optional; a short input takes defaults):
//   byte 0  context flags: low two bits 0 none, 1 0x10, 2 0x01, 3 the byte itself
//   byte 1  bits 0-2 read size of the document, bits 3-5 of opened files,
//           bits 6-7 file record: none, "d/doc.fff", -1, ""
//   byte 2  bit 0 the stream has no name, bits 1-2 seek failures: none, all,
//           number N, every one from N on; bits 3-4 size given to fffInitDoc:
//           0 (measure), the length, half the length, the length plus 100;
//           bit 5 definition files of kind 0 instead of 3
//   byte 3  N of the seek failure
//   byte 4-5  number of the allocation that fails (little-endian), 0 none
//   byte 6  bit 0 every allocation from that one on fails
//   byte 7  length of the script that follows
//   then the script, then the document, then definition files, each after a
//   "\xFF\xFE" separator. The n-th distinct path the reader opens gets the
//   (n mod count)-th definition file; a file that is the one byte 0xFF is not
//   there, and without any file every open fails.
// Script: one byte a call, the low three bits the operation, the high five (A) its
// argument: 0 a fill with buffer size kBufferSizes[A]; 1 fills of that size until
// 100 percent or a failure; 2 fffOpenStream(kStreamSelectors[A & 7]); 3
// fffCloseStream; 4 fffGetURL of id A (below 16), of an odd id (below 24), or of an
// id seen in a link record; 5 fffHotspotHit; 6 fffGetSummaryInfo (A 31: a null
// record); 7 fffCharSet, or with A & 7 of 4 every operation with a null context, 5
// fffGetURL without a buffer, 6 a fill into a null buffer of 0 bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fffhost/heap.h"
#include "fffhost/loader.h"
#include "fffhost/notify.h"
#include "fffhost/printer.h"
#include "fffhost/records.h"
#include "fffhost/stream.h"

namespace {

using fffhost::Record;

// The largest record that cannot be split: an object record with a 259-byte path and
// its NUL (83 fixed bytes). Text runs split to any size, every other record is
// smaller. A fill into a buffer at least this large must not report 6.
constexpr uint32_t kLargestRecord = 83 + 259 + 1;
// The buffer of the reference run: larger than any step of the tests' documents.
constexpr uint32_t kReferenceBuffer = 1u << 20;
// Output and live host memory may grow with the input by this factor, over a fixed
// allowance for the context and its tables (the amplification bound of XML parsers
// that limit entity expansion works the same way).
constexpr uint64_t kGrowthFactor = 100;
constexpr uint64_t kGrowthAllowance = 8u << 20;
// CPU time of the plain run may grow with the input by this much per byte, over a
// fixed allowance. The allowance covers the reader's fixed expansion budget: the
// work any document may spend whatever its size (4 Mi units and the include floor,
// see src/reader/budget.h) takes up to about 3 s in this sanitised build when its
// codes are the costly ones (a font asked of the recording host for every FT), so a
// small input that spends it is not a finding. A linear reader takes about half a
// microsecond a byte here; an expansion that multiplies past the budget, or a
// lookup that degrades to a walk, takes seconds at 64 KiB and shows.
constexpr double kSecondsPerByte = 10e-6;
constexpr double kSecondsAllowance = 4.0;
// Fills of one stream before it must have reported 100 (every fill of a buffer that
// holds a step makes progress).
constexpr uint64_t kMaxFills = 200000;
constexpr uint32_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

constexpr uint32_t kReadSizes[] = {0, 1, 2, 3, 5, 7, 64, 4095};
// Buffer sizes of the script's fills: tiny ones, the record and step sizes the writer
// knows of and their neighbours, and large ones.
constexpr uint32_t kBufferSizes[] = {
    0,    1,    2,    5,    9,    10,   27,   64,   100,   255,   342,   343,   400,    475,    476,      512,
    1024, 4096, 4105, 4106, 4700, 5000, 8192, 9000, 16384, 45800, 45801, 65536, 100000, 262144, 1u << 20, 3};
constexpr int32_t kStreamSelectors[] = {0, 1, -1, 2, INT32_MIN, INT32_MAX, 255, 0x100};
constexpr int32_t kOddIds[] = {-1, INT32_MIN, INT32_MAX, 100000, 65536, 0x7FFF, 128, 47};

// Each finding has a class. FFF_FUZZ_IGNORE (classes separated by commas) lets a
// triage run pass over the classes already known and look for others: such an
// input ends quietly at its finding. The classes: contract (a host contract
// broken), fill-6 and stream-fill-6 (6 from a buffer that holds the largest record),
// main-unfinished, main-after-100 (records after the fill that reported 100),
// growth-output, growth-memory, slow, and for a main text that differs from the
// plain run: stream-before-flush, unmeasured, opened-twice, close-without-open,
// size-short (the host gave a size below the stream's), main-differs (none of
// these), odd-stream (a stream opened with a selector other than 0 and 1, or twice,
// writing after its 100).
struct Ignored {};

bool ignored(const char *cls) {
    static const std::string list = [] {
        const char *e = std::getenv("FFF_FUZZ_IGNORE");
        return "," + std::string(e ? e : "") + ",";
    }();
    return list.find("," + std::string(cls) + ",") != std::string::npos;
}

// FFF_FUZZ_TRACE=1 prints every call of the scripted run and what it gave.
bool tracing() {
    static const bool on = std::getenv("FFF_FUZZ_TRACE") != nullptr;
    return on;
}

void finding(const char *cls, const std::string &what) {
    if (ignored(cls)) throw Ignored{};
    std::fprintf(stderr, "finding [%s]: %s\n", cls, what.c_str());
    std::abort();
}

const ReaderInterface &api() {
    static std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    return module->api();
}

// A document stream whose seeks fail as the input says (the kit's memory stream
// fails all of them or none).
class ScriptedStream final : public fffhost::Stream {
public:
    ScriptedStream(std::string bytes, const fffhost::StreamOptions &options, int seekMode, uint32_t seekN)
        : Stream(options), bytes_(std::move(bytes)), seekMode_(seekMode), seekN_(seekN) {}
    int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
    uint64_t failedSeeks() const { return failed_; }

protected:
    int32_t doRead(void *dest, int32_t count) override {
        int64_t left = static_cast<int64_t>(bytes_.size()) - pos_;
        if (left <= 0) return 0;
        int32_t n = left < count ? static_cast<int32_t>(left) : count;
        std::memcpy(dest, bytes_.data() + pos_, static_cast<size_t>(n));
        return n;
    }
    bool doSeek(int64_t) override {
        ++seeks_;
        bool fail =
            seekMode_ == 1 || (seekMode_ == 2 && seeks_ == seekN_) || (seekMode_ == 3 && seeks_ >= seekN_);
        if (fail) ++failed_;
        return !fail;
    }

private:
    std::string bytes_;
    int seekMode_;
    uint32_t seekN_;
    uint32_t seeks_ = 0;
    uint64_t failed_ = 0;
};

struct Input {
    uint32_t flags = 0;
    uint32_t readSize = 0, openedReadSize = 0;
    int fileRecord = 0;
    bool noName = false;
    int seekMode = 0;
    uint32_t seekN = 0;
    int sizeMode = 0;
    bool plainFiles = false;
    uint64_t failAllocation = 0;
    bool failAfter = false;
    std::string_view script, document;
    std::vector<std::string_view> files;
    size_t totalBytes = 0;
};

Input parse(const uint8_t *data, size_t size) {
    Input in;
    auto byte = [&](size_t i) -> uint8_t { return i < size ? data[i] : 0; };
    switch (byte(0) & 3) {
        case 0:
            in.flags = 0;
            break;
        case 1:
            in.flags = FFF_FLAG_STYLE_REFS;
            break;
        case 2:
            in.flags = FFF_FLAG_STYLE_REFS_A;
            break;
        default:
            in.flags = byte(0);
            break;
    }
    in.readSize = kReadSizes[byte(1) & 7];
    in.openedReadSize = kReadSizes[(byte(1) >> 3) & 7];
    in.fileRecord = byte(1) >> 6;
    in.noName = byte(2) & 1;
    in.seekMode = (byte(2) >> 1) & 3;
    in.sizeMode = (byte(2) >> 3) & 3;
    in.plainFiles = (byte(2) >> 5) & 1;
    in.seekN = byte(3);
    in.failAllocation = static_cast<uint64_t>(byte(4)) | static_cast<uint64_t>(byte(5)) << 8;
    in.failAfter = byte(6) & 1;
    size_t at = std::min<size_t>(size, 8);
    size_t scriptLen = std::min<size_t>(byte(7), size - at);
    const char *p = reinterpret_cast<const char *>(data);
    in.script = std::string_view(p + at, scriptLen);
    std::string_view rest(p + at + scriptLen, size - at - scriptLen);
    size_t cut = rest.find("\xFF\xFE");
    in.document = rest.substr(0, cut);
    while (cut != std::string_view::npos) {
        rest = rest.substr(cut + 2);
        cut = rest.find("\xFF\xFE");
        in.files.push_back(rest.substr(0, cut));
    }
    in.totalBytes = size;
    return in;
}

// Serves definition files by the order in which paths are first asked for; the
// table is shared by the reference run and the scripted run, so a path gets the same
// file in both.
struct FileServer {
    const Input *input = nullptr;
    std::map<std::string, size_t> assigned;
    HostOpenFileFn kitOpen = nullptr;
    // Bytes of the files served, each path once: definition files are input to the
    // reader as much as the document (a path's first load counts with it).
    uint64_t servedBytes = 0;
};
FileServer *gServer = nullptr;

// What the reader was given: the input itself and each definition file once per path.
uint64_t inputBytes(const Input &in) { return in.totalBytes + gServer->servedBytes; }

HostStream *FFF_CALL serveFile(HostServices *table, const char *path, const char *mode) {
    FileServer &s = *gServer;
    auto *heap = static_cast<fffhost::Heap *>(table->heap);
    if (path && !s.input->files.empty()) {
        auto it = s.assigned.find(path);
        const bool fresh = it == s.assigned.end();
        if (fresh) it = s.assigned.emplace(path, s.assigned.size() % s.input->files.size()).first;
        std::string_view file = s.input->files[it->second];
        if (fresh && file != "\xFF") s.servedBytes += file.size();
        if (file != "\xFF") heap->addFile(path, std::string(file));
    }
    return s.kitOpen(table, path, mode);
}

// One context on a heap and notify of the kit, with the input's host settings.
struct Session {
    fffhost::Heap heap;
    fffhost::NotifyRecorder notify;
    std::unique_ptr<ScriptedStream> doc;
    FffContext *ctx = nullptr;
    int32_t initRc = -1;
    bool streamOpen = false;

    Session(const Input &in, bool plain) {
        HostServices *table = heap.services();
        gServer->kitOpen = table->openFile;
        table->openFile = &serveFile;
        heap.setOpenedKind(in.plainFiles ? 0 : 3);
        heap.setOpenedChunk(plain ? 0 : in.openedReadSize);
        if (!plain && in.failAllocation) heap.failAllocation(in.failAllocation, in.failAfter);
        // Answers that depend only on what is asked, so that a stream read between
        // two fills cannot shift the main text's ids.
        auto byBlock = [](const fffhost::NotifyCall &call) {
            uint32_t h = 7;
            for (uint8_t b : call.block) h = h * 31 + b;
            return static_cast<int32_t>(h % 1000) + 1;
        };
        notify.setShadingAnswer(byBlock);
        notify.setBordersAnswer(byBlock);
        // Font numbers by face and family, not by the order of asking: a header read
        // before the main text asks for its fonts first, and a host numbering faces in
        // the order asked would give the main text other numbers for its own.
        notify.setFontAnswer([](const fffhost::NotifyCall &call) {
            uint32_t h = 7;
            for (char ch : call.face) h = h * 31 + static_cast<uint8_t>(ch);
            h = h * 31 + call.family;
            return static_cast<int32_t>(h % 1000) + 1;
        });
        fffhost::StreamOptions so;
        so.kind = 3;
        so.chunk = plain ? 0 : in.readSize;
        so.hasName = !in.noName;
        so.name = "d/doc.fff";
        doc =
            std::make_unique<ScriptedStream>(std::string(in.document), so, plain ? 0 : in.seekMode, in.seekN);
        int32_t created = 0;
        ctx = api().fffAllocateContext(notify.user(), notify.fn(), &created, table, in.flags);
        if (!ctx) return;
        uint32_t len = static_cast<uint32_t>(in.document.size());
        uint32_t size = in.sizeMode == 0   ? 0
                        : in.sizeMode == 1 ? len
                        : in.sizeMode == 2 ? len / 2
                                           : len + 100;
        struct {
            const char *path;
        } record{nullptr};
        static const char kPath[] = "d/doc.fff";
        static const char kEmpty[] = "";
        const void *recordArg = nullptr;
        if (in.fileRecord == 1) record.path = kPath;
        if (in.fileRecord == 2) record.path = reinterpret_cast<const char *>(static_cast<intptr_t>(-1));
        if (in.fileRecord == 3) record.path = kEmpty;
        if (in.fileRecord != 0) recordArg = &record;
        initRc = api().fffInitDoc(ctx, recordArg, size, doc->host());
    }

    ~Session() {
        if (ctx) api().fffFreeContext(ctx);
    }
    // Frees the context and checks what the host sees afterwards.
    void finish() {
        if (ctx) api().fffFreeContext(ctx);
        ctx = nullptr;
        std::string report = heap.report();
        for (const auto &v : doc->violations()) report += "document stream: " + v + "\n";
        for (size_t i = 0; i < heap.openedStreams().size(); ++i) {
            const fffhost::Stream &s = *heap.openedStreams()[i];
            if (s.counters().opens != 0 && s.counters().closes == 0) report += "opened file never closed\n";
            if (!s.destroyed()) report += "opened file never destroyed\n";
        }
        if (heap.liveBlocks() != 0) report += std::to_string(heap.liveBlocks()) + " blocks leaked\n";
        if (!report.empty()) finding("contract", report);
    }
};

struct Fill {
    int32_t rc = 0, written = 0, percent = 0;
    std::vector<Record> records;
    bool seekRefused = false;  // the host refused a seek the fill asked for
};

// One fill into a guarded buffer, with the buffer contract checked.
Fill fill(Session &s, uint32_t bufferSize, const char *what) {
    static std::vector<uint8_t> buffer;
    buffer.assign(static_cast<size_t>(bufferSize) + 2 * kGuard, kGuardByte);
    uint8_t *body = buffer.data() + kGuard;
    std::memset(body, 0xCD, bufferSize);
    Fill f;
    f.written = f.percent = -0x5EED;
    const uint64_t seeksFailed = s.doc->failedSeeks();
    f.rc = api().fffFillBuffer(s.ctx, body, &f.written, &f.percent, bufferSize);
    f.seekRefused = s.doc->failedSeeks() != seeksFailed;
    for (uint32_t i = 0; i < kGuard; ++i)
        if (buffer[i] != kGuardByte || body[bufferSize + i] != kGuardByte)
            finding("contract", std::string(what) + ": guard bytes of a " + std::to_string(bufferSize) +
                                    "-byte buffer overwritten");
    if (f.written < 0 || static_cast<uint32_t>(f.written) > bufferSize)
        finding("contract", std::string(what) + ": writtenOut " + std::to_string(f.written) +
                                " for a buffer of " + std::to_string(bufferSize));
    if (f.percent < 0 || f.percent > 100)
        finding("contract", std::string(what) + ": percent " + std::to_string(f.percent));
    f.records = fffhost::decodeRecords(body, static_cast<size_t>(f.written));
    if (const fffhost::RecError *e = fffhost::decodeError(f.records))
        finding("contract", std::string(what) + ": records not whole: " + e->message);
    if (f.rc != 0 && f.rc != 6)
        finding("contract", std::string(what) + ": fill returned " + std::to_string(f.rc));
    // A fill whose seek the host refused (the document stream put back after a
    // failed open) may fail whatever its buffer.
    if (f.rc == 6 && bufferSize >= kLargestRecord && s.heap.failedAllocations() == 0 && !f.seekRefused)
        finding(s.streamOpen ? "stream-fill-6" : "fill-6",
                std::string(what) + ": fill reported 6 with a buffer of " + std::to_string(bufferSize) +
                    " bytes, which holds the largest record");
    return f;
}

// Every operation with a null context answers as its contract says and touches nothing.
void nullCalls() {
    const ReaderInterface &a = api();
    int32_t written = -1, percent = -1;
    uint8_t buffer[16];
    char text[128];
    SummaryInfo info;
    std::memset(&info, 0xEE, sizeof info);
    const bool answers = a.fffFreeContext(nullptr) == 6 && a.fffInitDoc(nullptr, nullptr, 0, nullptr) == 6 &&
                         a.fffFillBuffer(nullptr, buffer, &written, &percent, sizeof buffer) == 6 &&
                         a.fffHotspotHit(nullptr, 1, 0) == 0 && a.fffGetSummaryInfo(nullptr, &info, 0) == 0 &&
                         a.fffOpenStream(nullptr, 0, 0) == 6 && a.fffCloseStream(nullptr, 0) == 6 &&
                         a.fffGetURL(nullptr, 1, text, 0) == 0 && a.fffCharSet(nullptr, 0) == 0;
    if (!answers) finding("contract", "an operation with a null context answered against its contract");
}

void append(std::vector<Record> &to, const std::vector<Record> &from) {
    to.insert(to.end(), from.begin(), from.end());
}

std::string printed(const std::vector<Record> &records) {
    return fffhost::printRecords(fffhost::mergeText(records));
}

// Destination ids are handles a host resolves by name (fffGetURL). A name first
// met in a header or footer stream takes the next id there, so the main text's ids
// of such names differ by whether a stream was read while each id still names the
// same destination: the comparison renumbers them by name, in order of first use.
void idsByName(FffContext *ctx, std::vector<Record> &records) {
    std::map<std::string, int32_t> numbers;
    auto byName = [&](int32_t id) {
        if (id == 0) return 0;
        char name[256] = {};
        api().fffGetURL(ctx, id, name, 0);
        auto it = numbers.emplace(std::string(name), static_cast<int32_t>(numbers.size()) + 1).first;
        return it->second;
    };
    for (Record &r : records) {
        if (auto *start = std::get_if<fffhost::RecLinkStart>(&r.body)) {
            start->id = byName(start->id);
            start->id2 = byName(start->id2);
        } else if (auto *dest = std::get_if<fffhost::RecLinkDest>(&r.body)) {
            dest->id = byName(dest->id);
        }
    }
}

// The main text as a plain host reads it.
struct Reference {
    bool complete = false;
    std::vector<Record> records;
    uint64_t outputBytes = 0;
};

Reference readPlain(const Input &in) {
    Reference ref;
    Session s(in, true);
    if (s.ctx && s.initRc == 0) {
        for (uint64_t n = 0; n < kMaxFills; ++n) {
            Fill f = fill(s, kReferenceBuffer, "plain run");
            ref.outputBytes += static_cast<uint64_t>(f.written);
            append(ref.records, f.records);
            if (f.rc != 0) break;
            if (f.percent == 100) {
                ref.complete = true;
                break;
            }
        }
        if (!ref.complete)
            finding("contract", "plain run: no 100 percent after " + std::to_string(kMaxFills) + " fills");
        idsByName(s.ctx, ref.records);
    }
    uint64_t bound = kGrowthFactor * inputBytes(in) + kGrowthAllowance;
    if (ref.outputBytes > bound)
        finding("growth-output", "output of " + std::to_string(ref.outputBytes) + " bytes for an input of " +
                                     std::to_string(inputBytes(in)));
    if (s.heap.peakBytes() > bound)
        finding("growth-memory", "peak host memory of " + std::to_string(s.heap.peakBytes()) +
                                     " bytes for an input of " + std::to_string(inputBytes(in)));
    s.finish();
    return ref;
}

// The plain run with its CPU time checked. A run over the limit is measured twice
// more and the fastest counts, so a busy machine does not make a finding.
Reference readPlainTimed(const Input &in) {
    // The files served are known once the first run has asked for them.
    const auto limit = [&in] {
        return kSecondsAllowance + kSecondsPerByte * static_cast<double>(inputBytes(in));
    };
    double best = 0;
    Reference ref;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::clock_t start = std::clock();
        ref = readPlain(in);
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        if (tracing()) std::fprintf(stderr, "plain run: %.3f s of CPU\n", seconds);
        best = attempt == 0 ? seconds : std::min(best, seconds);
        if (best <= limit()) return ref;
    }
    finding("slow", "the plain run took " + std::to_string(best) + " s of CPU for an input of " +
                        std::to_string(inputBytes(in)) + " bytes");
    return ref;
}

void runScript(const Input &in, const Reference &ref) {
    Session s(in, false);
    if (!s.ctx || s.initRc != 0) {
        // Only a failed allocation, or a measured stream that could not seek back to
        // its start, may keep a context from starting.
        if (s.heap.failedAllocations() == 0 && s.doc->failedSeeks() == 0)
            finding("contract", "context or fffInitDoc failed without a failed allocation");
        s.finish();
        return;
    }
    std::vector<Record> main;  // records of fills while no stream was open
    std::vector<int32_t> ids;  // link and destination ids seen
    bool &streamOpen = s.streamOpen;
    bool streamDone = false, openedEarly = false, openedTwice = false, oddStream = false,
         closedUnopened = false;
    // Seeks failed before the first fill while fffInitDoc was told to measure.
    const bool unmeasured = in.sizeMode == 0 && s.doc->failedSeeks() != 0;
    bool summary = false, closeFailed = false, mainDone = false, seekRefused = false;
    uint64_t streamFills = 0;

    auto oneFill = [&](uint32_t size) -> Fill {
        const char *what = streamOpen ? "stream fill" : summary ? "fill after the summary" : "main fill";
        Fill f = fill(s, size, what);
        if (f.rc != 0 && f.seekRefused) seekRefused = true;
        if (tracing())
            std::fprintf(stderr, "%s of %u bytes: rc=%d written=%d percent=%d\n%s", what, size, f.rc,
                         f.written, f.percent, fffhost::printRecords(f.records, "    ").c_str());
        for (const Record &r : f.records) {
            if (r.is<fffhost::RecLinkStart>()) ids.push_back(r.as<fffhost::RecLinkStart>().id);
            if (r.is<fffhost::RecLinkDest>()) ids.push_back(r.as<fffhost::RecLinkDest>().id);
        }
        if (summary && !streamOpen && (f.written != 0 || f.percent != 100))
            finding("contract", "summary mode: a fill wrote " + std::to_string(f.written) +
                                    " bytes and reported " + std::to_string(f.percent));
        if (streamOpen) {
            if (streamDone && f.written != 0)
                finding(oddStream ? "odd-stream" : "contract",
                        "stream: a fill after 100 percent wrote records");
            if (f.percent == 100) streamDone = true;
            if (++streamFills > kMaxFills)
                finding("contract", "stream: no 100 percent after " + std::to_string(kMaxFills) + " fills");
        } else if (!summary) {
            if (mainDone && f.written != 0)
                finding("main-after-100",
                        "main text: a fill after 100 percent wrote " + std::to_string(f.written) + " bytes");
            append(main, f.records);
            if (f.rc == 0 && f.percent == 100) mainDone = true;
        }
        return f;
    };

    for (size_t i = 0; i < in.script.size(); ++i) {
        uint8_t op = static_cast<uint8_t>(in.script[i]);
        uint8_t arg = op >> 3;
        switch (op & 7) {
            case 0:
                oneFill(kBufferSizes[arg]);
                break;
            case 1: {  // fill until 100 (or a failure), as a host's loop does
                for (uint64_t n = 0; n < kMaxFills; ++n) {
                    Fill f = oneFill(kBufferSizes[arg]);
                    if (f.rc != 0 || f.percent == 100) break;
                }
                break;
            }
            case 2: {
                int32_t rc = api().fffOpenStream(s.ctx, kStreamSelectors[arg & 7], 0);
                if (tracing()) std::fprintf(stderr, "fffOpenStream(%d): %d\n", kStreamSelectors[arg & 7], rc);
                if (rc != 0 && rc != 6) finding("contract", "fffOpenStream returned " + std::to_string(rc));
                if (rc == 0 && !mainDone && fffhost::countOf<fffhost::RecPageSetup>(main) == 0)
                    openedEarly = true;
                if (rc == 0 && streamOpen) openedTwice = true;
                // Selectors other than 0 and 1 read no header or footer; a second open
                // saves the stream's state as the main text's.
                if (rc == 0) oddStream = openedTwice || (arg & 7) > 1;
                // A second open starts the stream again.
                if (rc == 0) {
                    streamOpen = true;
                    streamDone = false;
                    streamFills = 0;
                }
                break;
            }
            case 3: {
                int32_t rc = api().fffCloseStream(s.ctx, 0);
                if (tracing()) std::fprintf(stderr, "fffCloseStream: %d\n", rc);
                if (rc != 0 && rc != 6) finding("contract", "fffCloseStream returned " + std::to_string(rc));
                if (rc != 0 && streamOpen) closeFailed = true;
                if (!streamOpen) closedUnopened = true;
                // A close that failed (its seek back) leaves the stream open: the next
                // fills are still the stream's.
                if (rc == 0) streamOpen = false;
                break;
            }
            case 4: {
                int32_t id = arg < 16      ? arg
                             : arg < 24    ? kOddIds[arg - 16]
                             : ids.empty() ? 0
                                           : ids[(arg - 24) % ids.size()];
                char text[128 + kGuard];
                std::memset(text, kGuardByte, sizeof text);
                int32_t rc = api().fffGetURL(s.ctx, id, text, 0);
                if (rc != 0) finding("contract", "fffGetURL returned " + std::to_string(rc));
                for (size_t k = 128; k < sizeof text; ++k)
                    if (static_cast<uint8_t>(text[k]) != kGuardByte)
                        finding("contract", "fffGetURL wrote past 128 bytes");
                bool untouched = std::all_of(text, text + 128,
                                             [](char c) { return static_cast<uint8_t>(c) == kGuardByte; });
                if (!untouched && !std::memchr(text, 0, 128))
                    finding("contract", "fffGetURL: no NUL within 128 bytes");
                break;
            }
            case 5: {
                int32_t value = arg < 16 ? arg : kOddIds[arg & 7];
                size_t before = s.notify.calls().size();
                int32_t rc = api().fffHotspotHit(s.ctx, value, static_cast<int32_t>(op));
                if (rc != 0) finding("contract", "fffHotspotHit returned " + std::to_string(rc));
                const auto &calls = s.notify.calls();
                if (calls.size() != before + 1 || calls.back().code != FFF_NOTIFY_HOTSPOT ||
                    static_cast<int32_t>(calls.back().value) != value)
                    finding("contract", "fffHotspotHit did not pass its value to notify");
                break;
            }
            case 6: {
                SummaryInfo info;
                std::memset(&info, 0xEE, sizeof info);
                int32_t selector = arg < 4 ? 0 : kOddIds[arg & 7];
                // A null record is ignored (and sets no summary mode).
                if (arg == 31) {
                    if (api().fffGetSummaryInfo(s.ctx, nullptr, 0) != 0)
                        finding("contract", "fffGetSummaryInfo(null) failed");
                    break;
                }
                int32_t rc = api().fffGetSummaryInfo(s.ctx, &info, selector);
                if (rc != 0) finding("contract", "fffGetSummaryInfo returned " + std::to_string(rc));
                // The strings must be readable to their NUL.
                for (const char *p :
                     {info.ttText, info.suText, info.auText, info.asText, info.rmText, info.reText})
                    if (p && reinterpret_cast<uintptr_t>(p) != 0xEEEEEEEEEEEEEEEEull &&
                        reinterpret_cast<uintptr_t>(p) != 0xEEEEEEEEu) {
                        volatile size_t n = std::strlen(p);
                        (void)n;
                    }
                if (selector == 0) summary = true;
                break;
            }
            default:
                switch (arg & 7) {
                    case 4:
                        nullCalls();
                        break;
                    case 5: {  // no text buffer: nothing to write into
                        int32_t rc = api().fffGetURL(s.ctx, ids.empty() ? 1 : ids.back(), nullptr, 0);
                        if (rc != 0)
                            finding("contract", "fffGetURL without a buffer returned " + std::to_string(rc));
                        break;
                    }
                    case 6: {  // a null buffer of size 0: nothing may be written
                        int32_t written = -1, percent = -1;
                        int32_t rc = api().fffFillBuffer(s.ctx, nullptr, &written, &percent, 0);
                        if (written > 0)
                            finding("contract",
                                    "a fill into a null buffer of 0 bytes wrote " + std::to_string(written));
                        if (rc != 0 && rc != 6)
                            finding("contract", "fffFillBuffer returned " + std::to_string(rc));
                        break;
                    }
                    default: {
                        int32_t cs = api().fffCharSet(s.ctx, static_cast<int32_t>(op));
                        if (cs != 7)
                            finding("contract",
                                    "fffCharSet gave " + std::to_string(cs) + " after fffInitDoc");
                        break;
                    }
                }
                break;
        }
    }
    // A host that closes what it opened and reads the main text to its end.
    if (streamOpen) {
        if (api().fffCloseStream(s.ctx, 0) != 0)
            closeFailed = true;  // still open: what follows would be the stream's
        else
            streamOpen = false;
    }
    for (uint64_t n = 0; !mainDone && !summary && !streamOpen && n < kMaxFills; ++n) {
        Fill f = oneFill(kReferenceBuffer);
        if (f.rc != 0) break;
    }
    bool failures = s.heap.failedAllocations() != 0 || closeFailed || seekRefused;
    if (!failures && !summary && ref.complete) {
        idsByName(s.ctx, main);
        if (!mainDone) finding("main-unfinished", "scripted run: the main text did not reach 100 percent");
        std::string want = printed(ref.records), got = printed(main);
        if (want != got) {
            size_t at = 0;
            while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
            size_t line =
                static_cast<size_t>(std::count(want.begin(), want.begin() + static_cast<long>(at), '\n'));
            // The known ways of differing, told apart for triage: a stream opened
            // before the main text's first flush (its page setup record), a stream that could not be
            // measured (no seek, size 0), a stream opened again while open, a close
            // with no stream open, a size given to fffInitDoc below the stream's.
            const char *cls = openedEarly        ? "stream-before-flush"
                              : unmeasured       ? "unmeasured"
                              : openedTwice      ? "opened-twice"
                              : closedUnopened   ? "close-without-open"
                              : in.sizeMode == 2 ? "size-short"
                                                 : "main-differs";
            finding(cls, "main text differs from the plain run at record line " + std::to_string(line + 1) +
                             ", byte " + std::to_string(at) + "\n--- plain run (around it)\n" +
                             want.substr(at > 300 ? at - 300 : 0, 600) + "\n--- scripted run (around it)\n" +
                             got.substr(at > 300 ? at - 300 : 0, 600));
        }
    }
    s.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in = parse(data, size);
    if (tracing()) {
        std::fprintf(stderr,
                     "flags=0x%x read=%u opened-read=%u file-record=%d no-name=%d seek-mode=%d seek-n=%u "
                     "size-mode=%d plain-files=%d fail-allocation=%llu%s\ndocument: %s\n",
                     in.flags, in.readSize, in.openedReadSize, in.fileRecord, in.noName, in.seekMode,
                     in.seekN, in.sizeMode, in.plainFiles, static_cast<unsigned long long>(in.failAllocation),
                     in.failAfter ? " and after" : "", fffhost::quoteText(in.document).c_str());
        for (std::string_view f : in.files) std::fprintf(stderr, "file: %s\n", fffhost::quoteText(f).c_str());
    }
    FileServer server;
    server.input = &in;
    gServer = &server;
    try {
        Reference ref = readPlainTimed(in);
        runScript(in, ref);
    } catch (const Ignored &) {}
    gServer = nullptr;
    return 0;
}
