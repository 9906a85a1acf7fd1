// fff html writes a file's page from one read: the body held while the declarations
// are counted and the sizes measured, the head and the holes (class attributes,
// heading levels that go by the size census) filled in once the document ended.
// The page must be the one the reads in turn (first pass, then page) give, byte for
// byte, whether it was written from the one read or that read fell back to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fffhost/loader.h"
#include "fffhost/stream.h"
#include "forms.h"
#include "html_support.h"

namespace {

namespace cli = fff::cli;
using fff::html_test::TempPage;

struct Way {
    cli::FormsConfig forms;
    bool styleNames = false;
    size_t held = cli::kHeldPage;
    size_t batch = 0;  // the page run's records handed on in batches of this many (0: as read)
};

// Hands the records on in batches of a size of its own.
class Batches final : public fffhost::DocumentEvents {
public:
    Batches(fffhost::DocumentEvents &inner, size_t size) : inner_(inner), size_(size) {}
    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &queries) override {
        inner_.begin(info, queries);
    }
    void notify(const fffhost::NotifyCall &call) override { inner_.notify(call); }
    void record(const fffhost::Record &r, fffhost::Where where) override { inner_.record(r, where); }
    void records(const fffhost::Record *first, size_t count, fffhost::Where where) override {
        for (size_t i = 0; i < count; i += size_)
            inner_.records(first + i, std::min(size_, count - i), where);
    }
    void streamBegin(int32_t which) override { inner_.streamBegin(which); }
    void streamEnd(int32_t which, bool finished) override { inner_.streamEnd(which, finished); }
    void streamDone(const fffhost::PartResult &outcome) override { inner_.streamDone(outcome); }
    void end(const fffhost::RunResult &outcome) override { inner_.end(outcome); }

private:
    fffhost::DocumentEvents &inner_;
    size_t size_;
};

fffhost::RunOptions runFor(const std::string &path, const cli::FormsConfig &forms) {
    fffhost::RunOptions run = fff::html_test::hostOptions(path);
    // As fff runs it: style-reference mode where headings read style names, an id
    // for each definition.
    if (cli::formReadsStyleNames(cli::Form::Html, forms)) run.flags |= FFF_FLAG_STYLE_REFS;
    fff::html_test::answerStyleIds(run);
    return run;
}

cli::FormSetup setupFor(const Way &way) {
    cli::FormSetup setup;
    setup.form = cli::Form::Html;
    setup.forms = &way.forms;
    setup.styleNames = way.styleNames;
    setup.heldPage = way.held;
    return setup;
}

// The page of the first pass and the page run after it.
std::string readsInTurn(const std::string &doc, const std::string &path, const Way &way) {
    std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    auto source = fffhost::DocumentSource::memory(doc, path);
    const fffhost::RunOptions run = runFor(path, way.forms);
    cli::FormSetup setup = setupFor(way);
    setup.classes = cli::countHtmlClasses(module->api(), *source, run, setup);
    TempPage page;
    std::string error;
    std::unique_ptr<cli::Output> out = cli::Output::file(page.path(), &error);
    std::unique_ptr<cli::FormRenderer> made = cli::makeFormRenderer(setup, *out, &error);
    if (!made) return error;
    Batches batches(made->events(), way.batch);
    fffhost::streamDocument(module->api(), *source, run, way.batch ? batches : made->events());
    if (!out->finish(&error)) return error;
    return page.read();
}

// The page as fff html writes a file: from one read, or the page run after it
// where that read could not write it. written: it was the one read.
std::string oneRead(const std::string &doc, const std::string &path, const Way &way, bool *written) {
    std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    auto source = fffhost::DocumentSource::memory(doc, path);
    const fffhost::RunOptions run = runFor(path, way.forms);
    cli::FormSetup setup = setupFor(way);
    TempPage page;
    std::string error;
    std::unique_ptr<cli::Output> out = cli::Output::file(page.path(), &error);
    const auto feed = [&](fffhost::DocumentEvents &events) {
        return fffhost::streamDocument(module->api(), *source, run, events);
    };
    const cli::HtmlOnce once = cli::renderHtmlOnce(module->api(), *source, run, setup, *out, feed);
    *written = once.written;
    if (!once.written) {
        setup.classes = once.classes;
        std::unique_ptr<cli::FormRenderer> made = cli::makeFormRenderer(setup, *out, &error);
        if (!made) return error;
        feed(made->events());
    }
    if (!out->finish(&error)) return error;
    return page.read();
}

std::string readFile(const std::filesystem::path &p) {
    std::string bytes, error;
    fffhost::readFile(p.string(), &bytes, &error);
    return bytes;
}

// Every golden document and example, with and without style names as classes, and
// with headings taken from style names only (the census then taken beside the page).
TEST(OneRead, PagesOfTheGoldenDocumentsAreThoseOfTwoReads) {
    std::vector<std::filesystem::path> docs;
    for (const char *dir : {FFF_GOLDEN_DIR, FFF_EXAMPLES_DIR})
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".fff") docs.push_back(e.path());
    ASSERT_GT(docs.size(), 10u);
    Way plain, names, named;
    names.styleNames = true;
    named.forms.structure.headings = cli::StructureOptions::Headings::Named;
    size_t held = 0;
    for (const auto &p : docs) {
        const std::string doc = readFile(p);
        for (const Way *way : {&plain, &names, &named}) {
            bool written = false;
            const std::string once = oneRead(doc, p.string(), *way, &written);
            EXPECT_EQ(once, readsInTurn(doc, p.string(), *way)) << p;
            held += written;
        }
    }
    // The ordinary documents were written from the one read.
    EXPECT_GE(held, docs.size() * 2);
}

// The structure filter reads a paragraph that a batch holds whole where it stands
// and holds one that goes on into the next batch: the page is the same however the
// records come in batches.
TEST(OneRead, PagesDoNotDependOnTheBatches) {
    for (const char *dir : {FFF_GOLDEN_DIR, FFF_EXAMPLES_DIR})
        for (const auto &e : std::filesystem::directory_iterator(dir)) {
            if (e.path().extension() != ".fff") continue;
            const std::string doc = readFile(e.path());
            Way whole, one, three;
            one.batch = 1;
            three.batch = 3;
            const std::string page = readsInTurn(doc, e.path().string(), whole);
            EXPECT_EQ(readsInTurn(doc, e.path().string(), one), page) << e.path();
            EXPECT_EQ(readsInTurn(doc, e.path().string(), three), page) << e.path();
        }
}

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A body paragraph of some 480 letters at a size.
std::string body(int points) {
    return "<PT:" + std::to_string(points) + ">" + repeat("Words of the body text. ", 20) + "<PB>";
}

struct Case {
    const char *name;
    std::string document;
    size_t held;   // the bound on the held body
    bool written;  // the page comes from the one read
    const char *holds;
};
// gtest prints a parameter it cannot print as its bytes, padding included.
void PrintTo(const Case &k, std::ostream *os) { *os << k.name; }

// Each case holds what only the whole document decides: the class of a declaration
// used again after the first use, a heading level ranked by a size seen later.
const Case kCases[] = {
    {"classes decided at the end",
     "<FC:255,0,0>red<FC:0,0,0> plain <JU:CT>centred<PB>" + body(10) +
         repeat("Some words, <FC:255,0,0>red<FC:0,0,0> again.<PB>", 3) + "<JU:CT>centred too<PB>",
     cli::kHeldPage, true, "<p><span class=\"f1\">red</span> plain </p>\n<p class=\"f2\">centred</p>"},
    {"a heading ranked by a larger one further on",
     "<PT:16>First head<PT:10><PB>" + repeat(body(10), 4) + "<PT:24>Larger head<PT:10><PB>" + body(10),
     cli::kHeldPage, true, "<h2"},
    {"a body outgrowing its bound",
     "<FC:255,0,0>red<FC:0,0,0><PB>" + repeat(body(10), 8) + "<PT:16>Head<PT:10><PB><FC:255,0,0>red<PB>",
     2048, false, "<span class=\"f1\">red</span>"},
    {"a body of another size", "<PT:16>Head<PB>" + repeat(body(12), 3) + body(10), cli::kHeldPage, false,
     "<h1"},
    // Where the header's limit cuts it depends on what its holes become.
    {"a header past its limit",
     "<HE>" + repeat("<FC:255,0,0>r<FC:0,0,0>x<PB>", 40000) + "</HE>" + body(10) + "<FC:255,0,0>r<PB>",
     cli::kHeldPage, false, "\xE2\x80\xA6</header>"},
    {"a body of another size over many letters",
     "<FC:0,0,255>blue<PB>" + repeat(body(12), 200) + "<FC:0,0,255>blue<PB>", cli::kHeldPage, false,
     "<span class=\"f1\">blue</span>"},
};

class OneReadCases : public testing::TestWithParam<Case> {};

TEST_P(OneReadCases, PageIsThatOfTwoReads) {
    const Case &c = GetParam();
    Way way;
    way.held = c.held;
    bool written = false;
    const std::string once = oneRead(c.document, "doc.fff", way, &written);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(once, readsInTurn(c.document, "doc.fff", way));
    EXPECT_NE(once.find(c.holds), std::string::npos) << once;
}

INSTANTIATE_TEST_SUITE_P(Pages, OneReadCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &i) {
                             std::string n;
                             for (const char *p = i.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

}  // namespace
