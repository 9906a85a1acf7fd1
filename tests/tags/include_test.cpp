// The definition file include: which path DI tries, how the file is loaded, what the
// pre-scan dispatches, nesting, summary mode, failing allocations and hostile streams.
#include <climits>
#include <cstddef>
#include <optional>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/stream.h"
#include "tags/include.h"
#include "tags_fixture.h"

namespace fff::test {
namespace {

using namespace std::string_literals;

class IncludeTest : public TagsTest {
protected:
    void SetUp() override { fresh(); }

    void fresh(uint32_t flags = 0, HostServices *services = nullptr) {
        open("C:\\docs\\a.fff", 3, flags, services);
    }

    // A context for a document of that path and stream kind (the kind the host gives
    // file streams lets DI load files).
    void open(const std::string &path, int32_t kind, uint32_t flags = 0, HostServices *services = nullptr) {
        dropContext();
        fffhost::StreamOptions o;
        o.name = path;
        o.hasName = true;
        o.kind = kind;
        doc = std::make_unique<fffhost::MemoryStream>(std::string("<DI:\"styles.def\">"), o);
        makeContext(flags, services, doc->host());
    }

    void di(std::string_view argument) { tag("DI", argument); }

    size_t opened(const std::string &path) const {
        size_t n = 0;
        for (const auto &p : heap.openedPaths()) n += p == path ? 1 : 0;
        return n;
    }

    std::unique_ptr<fffhost::MemoryStream> doc;
};

TEST_F(IncludeTest, PathRules) {
    struct Case {
        const char *label;
        std::optional<std::string> argument;  // none: DI without argument
        std::optional<std::string> path;      // none: nothing tried
    };
    const Case cases[] = {
        {"quoted name", "\"styles.def\"", "C:\\docs\\styles.def"},
        {"first and last byte dropped whatever they are", "styles.def", "C:\\docs\\tyles.de"},
        {"four bytes are too few", "\"ab\"", std::nullopt},
        {"five bytes are enough", "\"abc\"", "C:\\docs\\abc"},
        {"no argument", std::nullopt, std::nullopt},
        {"empty argument", "", std::nullopt},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        fffhost::Heap local;
        open("C:\\docs\\a.fff", 3, 0, local.services());
        if (k.argument)
            di(*k.argument);
        else
            bareTag("DI");
        EXPECT_TRUE(includeDealtWith(c));
        if (k.path) {
            EXPECT_EQ(local.openedPaths(), std::vector<std::string>{*k.path});
            EXPECT_EQ(local.openModes(), std::vector<std::string>{"rb"});
        } else {
            EXPECT_TRUE(local.openedPaths().empty());
        }
        dropContext();
        EXPECT_EQ(local.liveBlocks(), 0u);
    }
    fresh();
}

TEST_F(IncludeTest, StreamKindAndDirectory) {
    struct Case {
        const char *label;
        const char *docPath;
        int32_t kind;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"kind 3 with a directory", "C:\\docs\\a.fff", 3, "C:\\docs\\abc.def"},
        {"kind other than 3", "C:\\docs\\a.fff", 2, std::nullopt},
        {"kind 0", "C:\\docs\\a.fff", 0, std::nullopt},
        {"no directory", "a.fff", 3, std::nullopt},
        {"root directory", "/a.fff", 3, "/abc.def"},
        {"forward slashes", "docs/sub/a.fff", 3, "docs/sub/abc.def"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        fffhost::Heap local;
        open(k.docPath, k.kind, 0, local.services());
        di("\"abc.def\"");
        EXPECT_TRUE(includeDealtWith(c));
        if (k.path) {
            EXPECT_EQ(local.openedPaths(), std::vector<std::string>{*k.path});
        } else {
            EXPECT_TRUE(local.openedPaths().empty());
        }
        dropContext();
        EXPECT_EQ(local.liveBlocks(), 0u);
    }
    // No document stream at all: nothing to test the kind of.
    makeContext(0);
    EXPECT_FALSE(includeDealtWith(c));
    di("\"abc.def\"");
    EXPECT_TRUE(heap.openedPaths().empty());
    EXPECT_TRUE(includeDealtWith(c));
}

TEST_F(IncludeTest, LongestPathIsTried) {
    const std::string dir = "C:\\" + std::string(96, 'd') + "\\";  // 100 characters
    open(dir + "a.fff", 3);
    const std::string fits(159, 'n');
    di("\"" + fits + "\"");
    ASSERT_EQ(heap.openedPaths().size(), 1u);
    EXPECT_EQ(heap.openedPaths()[0], dir + fits);
    EXPECT_EQ(heap.openedPaths()[0].size(), 259u);
    di("\"" + fits + "n\"");
    EXPECT_EQ(heap.openedPaths().size(), 1u);
    EXPECT_TRUE(includeDealtWith(c));
    // A name far beyond any buffer is refused the same way.
    di("\"" + std::string(100000, 'n') + "\"");
    EXPECT_EQ(heap.openedPaths().size(), 1u);
}

TEST_F(IncludeTest, LoadsAndPrescans) {
    heap.addFile("C:\\docs\\styles.def",
                 "<CM>Styles for reports</CM>\r\n<PD:\"Emph\",IT+>\r\n\r\n<PA:Body,JU:CT>\nloose text\n");
    const size_t live = heap.liveBlocks();
    tag("DI", "\"styles.def\"");
    // The two definitions and nothing else: the comment, the line ends and the loose
    // text neither define nor write anything.
    EXPECT_EQ(storedStyles(c), 2u);
    ASSERT_TRUE(lookup(c, kDefChar, "Emph"));
    EXPECT_EQ(lookup(c, kDefChar, "Emph")->value, "IT+");
    ASSERT_TRUE(lookup(c, kDefPara, "Body"));
    EXPECT_EQ(lookup(c, kDefPara, "Body")->value, "JU:CT");
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(includeDealtWith(c));
    // The text is gone again; only the two definitions (three blocks each) and the
    // slots of their two tables stay.
    EXPECT_TRUE(includeIdle(c));
    EXPECT_EQ(heap.liveBlocks(), live + 6 + 2);
    ASSERT_EQ(heap.openedStreams().size(), 1u);
    const auto &counters = heap.openedStreams()[0]->counters();
    EXPECT_EQ(counters.opens, 1u);
    EXPECT_EQ(counters.closes, 1u);
    EXPECT_EQ(counters.destroys, 1u);
    EXPECT_TRUE(heap.openedStreams()[0]->violations().empty());
}

// What a definition file's pre-scan dispatches, told by what the host sees: each case's
// file loaded on one context, the tags it stands for handed one by one to a twin. In
// style-reference mode every stored definition is registered with the host, by name,
// in order; the definitions found and every record after a flush must be the same.
TEST_F(IncludeTest, PrescanRules) {
    struct Case {
        const char *label;
        std::string file;
        std::vector<std::string> dispatched;
    };
    const Case cases[] = {
        {"comment passed over", "<CM>Styles for reports</CM><PD:\"Emph\",IT+>", {"PD:\"Emph\",IT+"}},
        {"any argument-less tag opens a comment", "<BR>x<PD:A,B></CM><PD:C,D>", {"PD:C,D"}},
        {"no </CM> after it: the rest is comment", "<PD:A,B><XX>rest<PD:C,D>", {"PD:A,B"}},
        {"the byte after the name is a separator", "<BD+><PDxA,B>", {"BD:", "PD:A,B"}},
        {"closing form has the name /P", "</PD:X,Y><PD:A,B>", {"PD:A,B"}},
        {"tag cut by the end", "<PD:A,BD+", {"PD:A,BD+"}},
        {"tag cut after its separator", "<PD:", {"PD:"}},
        {"tag cut after its name", "<PD", {"PD:"}},
        {"one name byte", "<PD:A,B><P", {"PD:A,B"}},
        {"lone bracket", "<", {}},
        {"NUL ends the text", "<PD:A,B>\0<PD:C,D>"s, {"PD:A,B"}},
        {"line ends and text between tags", "\r\n\r\n x <PD:x>\n\n<ST:y>\r", {"PD:x", "ST:y"}},
        {"stray closing bracket", "<PD:A,B>><PD:C,D>", {"PD:A,B", "PD:C,D"}},
        {"doubled bracket is no escape here", "<<PD:A>", {}},
        {"empty file", "", {}},
    };
    auto definitions = [&] {
        std::string text;
        for (const char *name : {"", "A", "C", "X", "x", "y", "Emph"})
            if (const auto d = lookup(c, kDefChar, name))
                text += std::string(name) + "=" + d->value.value_or("-") + ";";
        return text + std::to_string(storedStyles(c));
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        fresh(FFF_FLAG_STYLE_REFS);
        scanTag(c, "DI", false);
        for (const std::string &d : k.dispatched) {
            const size_t colon = d.find(':');
            const std::string code = d.substr(0, colon), argument = d.substr(colon + 1);
            dispatchTag(c, code.c_str(), argument.data(), static_cast<int32_t>(argument.size()));
        }
        const std::string expectedDefinitions = definitions(), expected = seen();

        fresh(FFF_FLAG_STYLE_REFS);
        heap.addFile("C:\\docs\\styles.def", k.file);
        di("\"styles.def\"");
        EXPECT_EQ(definitions(), expectedDefinitions);
        EXPECT_EQ(seen(), expected);
        EXPECT_TRUE(includeDealtWith(c));
        EXPECT_TRUE(includeIdle(c));
    }
}

// The pre-scan dispatches every tag of the file, those of the document information
// too: a summary of a document whose definition file holds the title and the author
// reports them.
TEST(IncludeRun, DocumentInformationInADefinitionFile) {
    std::string error;
    const std::unique_ptr<fffhost::Module> module = fffhost::linkedModule(&error);
    ASSERT_NE(module, nullptr) << error;
    fffhost::RunOptions o;
    o.streamKind = FFF_STREAM_KIND_FILE;
    o.streamName = "C:\\docs\\doc.fff";
    o.files = {{"C:\\docs\\styles.def", "\r\n\r\n x <TT:x>\n\n<AU:y>\r<PD:Emph,IT+><ST:X>"}};
    const fffhost::RunResult r = fffhost::summarize(module->api(), "<DI:\"styles.def\">Body", o);
    EXPECT_TRUE(r.clean()) << r.report();
    EXPECT_EQ(r.requestedFiles, std::vector<std::string>{"C:\\docs\\styles.def"});
    EXPECT_EQ(r.tt, "x");
    EXPECT_EQ(r.au, "y");
}

TEST_F(IncludeTest, EmptyFileAllocatesNothing) {
    heap.addFile("C:\\docs\\styles.def", "");
    heap.resetCounters();
    EXPECT_FALSE(includeDealtWith(c));
    di("\"styles.def\"");
    EXPECT_EQ(heap.allocationCalls(), 0u);
    EXPECT_TRUE(includeDealtWith(c));
    EXPECT_TRUE(includeIdle(c));
    EXPECT_EQ(opened("C:\\docs\\styles.def"), 1u);
    EXPECT_EQ(heap.openedStreams()[0]->counters().destroys, 1u);
}

// A stream that hands out a few bytes per read still gives the whole file.
TEST_F(IncludeTest, ShortReadsGiveTheWholeFile) {
    for (uint32_t chunk : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(chunk);
        fresh();
        heap.setOpenedChunk(chunk);
        heap.addFile("C:\\docs\\styles.def", "<PD:One,BD+>\n<PD:Two,IT+>\n<PA:Three,JU:CT>\n");
        di("\"styles.def\"");
        EXPECT_EQ(lookup(c, kDefChar, "One")->value, "BD+");
        EXPECT_EQ(lookup(c, kDefChar, "Two")->value, "IT+");
        EXPECT_EQ(lookup(c, kDefPara, "Three")->value, "JU:CT");
    }
    heap.setOpenedChunk(0);
}

TEST_F(IncludeTest, SummaryModeLoadsButStoresNoDefinitions) {
    fresh(FFF_FLAG_STYLE_REFS);
    heap.addFile("C:\\docs\\styles.def", "<PD:Emph,IT+><PA:Body,JU:CT><OD:Pic,a.bmp><ST:X><TT:Title>");
    enterSummaryScan(c, true);
    di("\"styles.def\"");
    EXPECT_EQ(opened("C:\\docs\\styles.def"), 1u);
    EXPECT_EQ(storedStyles(c), 0u);
    EXPECT_TRUE(notify.callsWith(FFF_NOTIFY_DEFINITION).empty());
    EXPECT_TRUE(includeDealtWith(c));
    // That its tags were dispatched all the same: IncludeRun.DocumentInformationInADefinitionFile.
}

// A nested file's definitions come where its DI stands: the host is asked to
// register them in that order.
TEST_F(IncludeTest, NestedFileIsPrescannedFirst) {
    fresh(FFF_FLAG_STYLE_REFS);
    heap.addFile("C:\\docs\\a.def", "<PD:A,BD+><DI:\"b.def\"><PD:C,UN+>");
    heap.addFile("C:\\docs\\b.def", "<PD:B,IT+><DI:xx.defx>");
    heap.addFile("C:\\docs\\x.def", "<PD:X,SO+>");
    di("\"a.def\"");
    std::vector<std::string> registered;
    for (const fffhost::NotifyCall &call : notify.callsWith(FFF_NOTIFY_DEFINITION))
        registered.push_back(call.defName);
    EXPECT_EQ(registered, (std::vector<std::string>{"A", "B", "X", "C"}));
    EXPECT_EQ(heap.openedPaths(),
              (std::vector<std::string>{"C:\\docs\\a.def", "C:\\docs\\b.def", "C:\\docs\\x.def"}));
    for (const char *name : {"A", "B", "C", "X"}) EXPECT_TRUE(lookup(c, kDefChar, name)) << name;
    EXPECT_TRUE(includeIdle(c));
    EXPECT_EQ(heap.streamsNotDestroyed(), 0u);
}

TEST_F(IncludeTest, FilesNamingThemselvesAreBounded) {
    struct Case {
        const char *label;
        std::vector<std::pair<std::string, std::string>> files;
        size_t loads;
    };
    const Case cases[] = {
        {"a file naming itself",
         {{"a.def", "<PD:S,BD+><DI:\"a.def\">"}},
         static_cast<size_t>(kMaxIncludeDepth)},
        {"two naming each other",
         {{"a.def", "<DI:\"b.def\"><PD:S,BD+>"}, {"b.def", "<DI:\"a.def\">"}},
         static_cast<size_t>(kMaxIncludeDepth)},
        {"a file naming itself three times",
         {{"a.def", "<DI:\"a.def\"><DI:\"a.def\"><PD:S,BD+><DI:\"a.def\">"}},
         static_cast<size_t>(kMaxNestedIncludes) + 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        fffhost::Heap local;
        open("C:\\docs\\doc.fff", 3, 0, local.services());
        for (const auto &[name, text] : k.files) local.addFile("C:\\docs\\" + name, text);
        di("\"a.def\"");
        EXPECT_EQ(local.openedPaths().size(), k.loads);
        EXPECT_TRUE(includeIdle(c));
        EXPECT_TRUE(includeDealtWith(c));
        // Reading goes on: a later DI loads again, with the whole budget.
        di("\"a.def\"");
        EXPECT_EQ(local.openedPaths().size(), 2 * k.loads);
        EXPECT_GE(storedCount(c, kDefChar), 1u);
        dropContext();
        EXPECT_EQ(local.liveBlocks(), 0u);
        EXPECT_EQ(local.streamsNotDestroyed(), 0u);
        EXPECT_TRUE(local.violations().empty()) << local.report();
    }
}

// Each allocation of the include failing in turn: the file's text, then each block of
// the definitions it holds. No leak, every stream given back, the context usable.
TEST_F(IncludeTest, FailingAllocations) {
    const std::string file = "<PD:Emph,IT+><PA:Body,JU:CT><OD:Pic,a.bmp><DI:\"b.def\">";
    const std::string nested = "<ST:Inner,UN+>";
    uint64_t needed = 0;
    {
        fresh(FFF_FLAG_STYLE_REFS);
        heap.addFile("C:\\docs\\a.def", file);
        heap.addFile("C:\\docs\\b.def", nested);
        heap.resetCounters();
        di("\"a.def\"");
        needed = heap.allocationCalls();
        ASSERT_GT(needed, 4u);
    }
    for (uint64_t n = 1; n <= needed; ++n) {
        SCOPED_TRACE(n);
        fresh(FFF_FLAG_STYLE_REFS);
        const size_t live = heap.liveBlocks();
        heap.resetCounters();
        heap.failAllocation(n);
        di("\"a.def\"");
        heap.failAllocation(0);
        EXPECT_TRUE(includeDealtWith(c));
        EXPECT_TRUE(includeIdle(c));
        EXPECT_EQ(heap.streamsNotDestroyed(), 0u);
        // Everything live now belongs to a stored definition.
        const size_t blocks = blocksOfDefinitions(c);
        EXPECT_EQ(heap.liveBlocks(), live + blocks);
        // The text allocation failing loads nothing at all.
        if (n == 1) {
            EXPECT_EQ(blocks, 0u);
        }
        // The document goes on: a later definition is stored.
        tag("PD", "After,BD+");
        EXPECT_EQ(lookup(c, kDefChar, "After")->value, "BD+");
    }
}

// ---- hostile streams ----------------------------------------------------------------------

// A stream whose answers the test sets, and a service table that hands it out and can
// refuse large allocations. Memory still goes to the kit's heap.
struct HostileStream {
    HostStream hs{};
    int32_t openResult = 1;
    int32_t tellValue = 0;
    std::optional<int32_t> readResult;  // answer of every read, nothing placed
    int32_t perRead = INT32_MAX;
    std::string data;
    size_t pos = 0;
    int opens = 0, reads = 0, closes = 0, destroys = 0;

    static HostileStream *of(HostStream *s) { return reinterpret_cast<HostileStream *>(s); }
    static int32_t FFF_CALL open(HostStream *s) {
        ++of(s)->opens;
        return of(s)->openResult;
    }
    static int32_t FFF_CALL read(HostStream *s, void *dest, int32_t count) {
        HostileStream *h = of(s);
        ++h->reads;
        if (h->readResult) return *h->readResult;
        size_t n = std::min<size_t>({static_cast<size_t>(count), static_cast<size_t>(h->perRead),
                                     h->data.size() - std::min(h->pos, h->data.size())});
        std::memcpy(dest, h->data.data() + h->pos, n);
        h->pos += n;
        return static_cast<int32_t>(n);
    }
    static int32_t FFF_CALL seek(HostStream *s, int32_t offset, int32_t origin) {
        HostileStream *h = of(s);
        h->pos = origin == 2 ? h->data.size() : static_cast<size_t>(offset < 0 ? 0 : offset);
        return 1;
    }
    static int32_t FFF_CALL tell(HostStream *s) { return of(s)->tellValue; }
    static void FFF_CALL close(HostStream *s) { ++of(s)->closes; }
    static void FFF_CALL destroy(HostStream *s) { ++of(s)->destroys; }

    HostileStream() {
        hs.open = &HostileStream::open;
        hs.read = &HostileStream::read;
        hs.seek = &HostileStream::seek;
        hs.tell = &HostileStream::tell;
        hs.close = &HostileStream::close;
        hs.destroy = &HostileStream::destroy;
    }
};

struct HostileHost {
    HostServices table{};  // first: the reader's table pointer leads back here
    HostServices *kit = nullptr;
    HostileStream *stream = nullptr;
    std::vector<uint32_t> sizes;
    uint32_t refuseAbove = 1u << 24;

    static HostileHost *of(void **heap) {
        return reinterpret_cast<HostileHost *>(reinterpret_cast<char *>(heap) - offsetof(HostServices, heap));
    }
    static void *FFF_CALL allocate(void **heap, uint32_t size) {
        HostileHost *h = of(heap);
        h->sizes.push_back(size);
        if (size > h->refuseAbove) return nullptr;
        return h->kit->allocate(heap, size);
    }
    static HostStream *FFF_CALL openFile(HostServices *table, const char *, const char *) {
        return &reinterpret_cast<HostileHost *>(table)->stream->hs;
    }

    HostileHost(fffhost::Heap &heap, HostileStream &s) : kit(heap.services()), stream(&s) {
        table = *kit;  // the heap slot keeps pointing at the kit's heap
        table.allocate = &HostileHost::allocate;
        table.openFile = &HostileHost::openFile;
    }
};
static_assert(offsetof(HostileHost, table) == 0);

TEST_F(IncludeTest, HostileStreams) {
    struct Case {
        const char *label;
        int32_t openResult;
        int32_t tellValue;
        std::optional<int32_t> readResult;
        int32_t perRead;
        std::string data;
        bool defined;                         // "A" is defined afterwards
        std::optional<uint32_t> textRequest;  // the size asked for the text
    };
    const Case cases[] = {
        {"open fails", 0, 8, {}, INT32_MAX, "<PD:A,B>", false, {}},
        {"negative length", 1, -1, {}, INT32_MAX, "<PD:A,B>", false, {}},
        {"most negative length", 1, INT32_MIN, {}, INT32_MAX, "<PD:A,B>", false, {}},
        // Past the include bound: the text is not even asked for.
        {"huge length", 1, INT32_MAX, {}, INT32_MAX, "<PD:A,B>", false, {}},
        {"length as told", 1, 8, {}, INT32_MAX, "<PD:A,B>", true, 12u},
        {"fewer bytes than told", 1, 40, {}, INT32_MAX, "<PD:A,B>", true, 44u},
        {"one byte per read", 1, 8, {}, 1, "<PD:A,B>", true, 12u},
        {"read answers negative", 1, 8, -5, INT32_MAX, "<PD:A,B>", false, 12u},
        {"read answers more than asked", 1, 8, 1000, INT32_MAX, "<PD:A,B>", false, 12u},
        {"length shorter than the file", 1, 4, {}, INT32_MAX, "<PD:A,B>", false, 8u},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        HostileStream s;
        s.openResult = k.openResult;
        s.tellValue = k.tellValue;
        s.readResult = k.readResult;
        s.perRead = k.perRead;
        s.data = k.data;
        HostileHost host(heap, s);
        fresh(0, &host.table);
        host.sizes.clear();
        di("\"a.def\"");
        EXPECT_TRUE(includeDealtWith(c));
        EXPECT_TRUE(includeIdle(c));
        EXPECT_EQ(s.opens, 1);
        EXPECT_EQ(s.closes, 1);
        EXPECT_EQ(s.destroys, 1);
        EXPECT_EQ(lookup(c, kDefChar, "A").has_value(), k.defined);
        if (k.textRequest) {
            ASSERT_FALSE(host.sizes.empty());
            EXPECT_EQ(host.sizes[0], *k.textRequest);
        } else {
            EXPECT_TRUE(host.sizes.empty());
        }
        if (k.openResult == 0) {
            EXPECT_EQ(s.reads, 0);
        }
        dropContext();
    }
}

}  // namespace
}  // namespace fff::test
