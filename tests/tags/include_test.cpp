// The definition file include: which path DI tries, how the file is loaded, what the
// pre-scan dispatches, nesting, summary mode, failing allocations and hostile streams.
#include <climits>
#include <cstddef>
#include <optional>

#include "fffhost/stream.h"
#include "tags/include.h"
#include "tags_fixture.h"

namespace fff::test {
namespace {

using namespace std::string_literals;

class IncludeTest : public TagsTest {
protected:
    void SetUp() override {
        TagsTest::SetUp();
        attach("C:\\docs\\a.fff", 3);
    }

    void fresh(uint32_t flags = 0, HostServices *services = nullptr) {
        makeContext(flags, services);
        attach("C:\\docs\\a.fff", 3);
    }

    void attach(const std::string &path, int32_t kind) {
        doc = std::make_unique<fffhost::MemoryStream>(std::string("<DI:\"styles.def\">"));
        doc->setKind(kind);
        c->docStream = doc->host();
        splitDocumentPath(c, path.c_str());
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
        makeContext(0, local.services());
        attach("C:\\docs\\a.fff", 3);
        if (k.argument)
            di(*k.argument);
        else
            bareTag("DI");
        EXPECT_EQ(c->expand.defsDone, 1);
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
        makeContext(0, local.services());
        attach(k.docPath, k.kind);
        di("\"abc.def\"");
        EXPECT_EQ(c->expand.defsDone, 1);
        if (k.path) {
            EXPECT_EQ(local.openedPaths(), std::vector<std::string>{*k.path});
        } else {
            EXPECT_TRUE(local.openedPaths().empty());
        }
        dropContext();
        EXPECT_EQ(local.liveBlocks(), 0u);
    }
    // No document stream at all: nothing to test the kind of.
    fresh();
    c->docStream = nullptr;
    c->expand.defsDone = 0;
    di("\"abc.def\"");
    EXPECT_EQ(c->expand.defsDone, 1);
}

TEST_F(IncludeTest, LongestPathIsTried) {
    const std::string dir = "C:\\" + std::string(96, 'd') + "\\";  // 100 characters
    attach(dir + "a.fff", 3);
    ASSERT_EQ(std::strlen(c->docDir), 100u);
    const std::string fits(159, 'n');
    di("\"" + fits + "\"");
    ASSERT_EQ(heap.openedPaths().size(), 1u);
    EXPECT_EQ(heap.openedPaths()[0], dir + fits);
    EXPECT_EQ(heap.openedPaths()[0].size(), 259u);
    di("\"" + fits + "n\"");
    EXPECT_EQ(heap.openedPaths().size(), 1u);
    EXPECT_EQ(c->expand.defsDone, 1);
    // A name far beyond any buffer is refused the same way.
    di("\"" + std::string(100000, 'n') + "\"");
    EXPECT_EQ(heap.openedPaths().size(), 1u);
}

TEST_F(IncludeTest, LoadsAndPrescans) {
    heap.addFile("C:\\docs\\styles.def",
                 "<CM>Styles for reports</CM>\r\n<PD:\"Emph\",IT+>\r\n\r\n<PA:Body,JU:CT>\nloose text\n");
    RecordingTable &t = installRecording();
    t.forwardReal("DI");
    t.forwardReal("PD");
    t.forwardReal("PA");
    const size_t live = heap.liveBlocks();
    tag("DI", "\"styles.def\"");
    EXPECT_EQ(t.lines(), (std::vector<std::string>{"DI:\"styles.def\"", "PD:\"Emph\",IT+", "PA:Body,JU:CT"}));
    ASSERT_NE(findDefinition(c->defs.charDefs, "Emph"), nullptr);
    EXPECT_STREQ(findDefinition(c->defs.charDefs, "Emph")->value, "IT+");
    ASSERT_NE(findDefinition(c->defs.paraDefs, "Body"), nullptr);
    EXPECT_EQ(c->expand.defsDone, 1);
    // The text is gone again; only the two definitions (three blocks each) and the
    // slots of their two tables stay.
    EXPECT_EQ(c->expand.defText, nullptr);
    EXPECT_EQ(heap.liveBlocks(), live + 6 + 2);
    ASSERT_EQ(heap.openedStreams().size(), 1u);
    const auto &counters = heap.openedStreams()[0]->counters();
    EXPECT_EQ(counters.opens, 1u);
    EXPECT_EQ(counters.closes, 1u);
    EXPECT_EQ(counters.destroys, 1u);
    EXPECT_TRUE(heap.openedStreams()[0]->violations().empty());
}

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
        {"line ends and text between tags", "\r\n\r\n x <TT:x>\n\n<AU:y>\r", {"TT:x", "AU:y"}},
        {"stray closing bracket", "<PD:A,B>><PD:C,D>", {"PD:A,B", "PD:C,D"}},
        {"doubled bracket is no escape here", "<<PD:A>", {}},
        {"empty file", "", {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        fresh();
        heap.addFile("C:\\docs\\styles.def", k.file);
        RecordingTable &t = installRecording();
        t.forwardReal("DI");
        di("\"styles.def\"");
        t.log.erase(t.log.begin());
        EXPECT_EQ(t.lines(), k.dispatched);
        EXPECT_EQ(c->expand.defsDone, 1);
        EXPECT_EQ(c->expand.defText, nullptr);
    }
}

TEST_F(IncludeTest, EmptyFileAllocatesNothing) {
    heap.addFile("C:\\docs\\styles.def", "");
    heap.resetCounters();
    c->expand.defsDone = 0;
    di("\"styles.def\"");
    EXPECT_EQ(heap.allocationCalls(), 0u);
    EXPECT_EQ(c->expand.defsDone, 1);
    EXPECT_EQ(c->expand.defText, nullptr);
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
        EXPECT_NE(findDefinition(c->defs.charDefs, "One"), nullptr);
        EXPECT_NE(findDefinition(c->defs.charDefs, "Two"), nullptr);
        EXPECT_NE(findDefinition(c->defs.paraDefs, "Three"), nullptr);
    }
    heap.setOpenedChunk(0);
}

TEST_F(IncludeTest, SummaryModeLoadsButStoresNoDefinitions) {
    heap.addFile("C:\\docs\\styles.def", "<PD:Emph,IT+><PA:Body,JU:CT><OD:Pic,a.bmp><ST:X><TT:Title>");
    RecordingTable &t = installRecording();
    t.forwardReal("DI");
    for (const char *name : {"PD", "PA", "OD", "ST"}) t.forwardReal(name);
    c->info.summaryScan = 1;
    di("\"styles.def\"");
    EXPECT_EQ(opened("C:\\docs\\styles.def"), 1u);
    EXPECT_EQ(t.count("TT"), 1u);
    EXPECT_EQ(t.count("PD"), 1u);
    EXPECT_EQ(chainLength(c->defs.charDefs) + chainLength(c->defs.paraDefs) + chainLength(c->defs.objectDefs),
              0u);
    EXPECT_EQ(c->expand.defsDone, 1);
}

TEST_F(IncludeTest, NestedFileIsPrescannedFirst) {
    heap.addFile("C:\\docs\\a.def", "<PD:A,BD+><DI:\"b.def\"><PD:C,UN+>");
    heap.addFile("C:\\docs\\b.def", "<PD:B,IT+><DI:xx.defx>");
    heap.addFile("C:\\docs\\x.def", "<PD:X,SO+>");
    RecordingTable &t = installRecording();
    t.forwardReal("DI");
    t.forwardReal("PD");
    di("\"a.def\"");
    EXPECT_EQ(t.codes(), (std::vector<std::string>{"DI", "PD", "DI", "PD", "DI", "PD", "PD"}));
    EXPECT_EQ(heap.openedPaths(),
              (std::vector<std::string>{"C:\\docs\\a.def", "C:\\docs\\b.def", "C:\\docs\\x.def"}));
    for (const char *name : {"A", "B", "C", "X"})
        EXPECT_NE(findDefinition(c->defs.charDefs, name), nullptr) << name;
    EXPECT_EQ(c->expand.includeDepth, 0);
    EXPECT_EQ(c->expand.defText, nullptr);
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
        makeContext(0, local.services());
        attach("C:\\docs\\doc.fff", 3);
        for (const auto &[name, text] : k.files) local.addFile("C:\\docs\\" + name, text);
        di("\"a.def\"");
        EXPECT_EQ(local.openedPaths().size(), k.loads);
        EXPECT_EQ(c->expand.includeDepth, 0);
        EXPECT_EQ(c->expand.defsDone, 1);
        // Reading goes on: a later DI loads again, with the whole budget.
        di("\"a.def\"");
        EXPECT_EQ(local.openedPaths().size(), 2 * k.loads);
        EXPECT_GE(chainLength(c->defs.charDefs), 1u);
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
        EXPECT_EQ(c->expand.defsDone, 1);
        EXPECT_EQ(c->expand.defText, nullptr);
        EXPECT_EQ(c->expand.includeDepth, 0);
        EXPECT_EQ(heap.streamsNotDestroyed(), 0u);
        // Everything live now belongs to a stored definition.
        size_t blocks = 0;
        const NameTable *tables[] = {&c->defs.charDefs, &c->defs.paraDefs, &c->defs.objectDefs};
        for (const NameTable *table : tables) {
            blocks += table->slots ? 1 : 0;
            for (const Definition *d : allDefinitions(*table))
                blocks += 2 + (d->value ? 1 : 0) + (d->registration ? 3 : 0);
        }
        EXPECT_EQ(heap.liveBlocks(), live + blocks);
        // The text allocation failing loads nothing at all.
        if (n == 1) {
            EXPECT_EQ(blocks, 0u);
        }
        // The document goes on: a later definition is stored.
        tag("PD", "After,BD+");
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
        EXPECT_EQ(c->expand.defsDone, 1);
        EXPECT_EQ(c->expand.defText, nullptr);
        EXPECT_EQ(s.opens, 1);
        EXPECT_EQ(s.closes, 1);
        EXPECT_EQ(s.destroys, 1);
        EXPECT_EQ(findDefinition(c->defs.charDefs, "A") != nullptr, k.defined);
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
