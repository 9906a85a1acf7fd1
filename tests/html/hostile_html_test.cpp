// Documents made to hurt a page writer: each fixture in found/ or built here is
// small, and each test fails on the fault it was found with.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "fffhost/stream.h"
#include "html_support.h"

namespace {

using fff::html_test::HtmlRun;
using fff::html_test::renderHtml;

std::string fixture(const std::string &name) {
    std::string bytes, error;
    EXPECT_TRUE(fffhost::readFile(std::string(FFF_HTML_FOUND_DIR) + "/" + name, &bytes, &error)) << error;
    return bytes;
}

size_t count(const std::string &page, const std::string &what) {
    size_t n = 0;
    for (size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
    return n;
}

// The same destination name twice, in a paragraph and at the document's end: one
// element carries the id.
TEST(HtmlHostile, EveryIdOnce) {
    for (const std::string &doc :
         {fixture("dup-id.fff"), std::string("<JD:a>x<JD:a>y<PB><JD:a>z<PB><JD:a>")}) {
        const HtmlRun r = renderHtml(doc);
        ASSERT_TRUE(r.result.ok()) << r.result.report();
        EXPECT_EQ(count(r.html, "id=\"a\""), 1u) << r.html;
    }
}

// An object defined with an empty path: the reader gives the document's folder as
// its path, and nothing of that folder may reach the page.
TEST(HtmlHostile, NoFolderOfTheMachineInThePage) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("fff-objdir-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "leak.fff").string();
    fff::cli::HtmlOptions options;
    options.outputPath = (fs::temp_directory_path() / "elsewhere" / "leak.html").string();
    const HtmlRun r = renderHtml(fixture("objdir-leak.fff"), {}, options, path);
    fs::remove_all(dir);
    ASSERT_TRUE(r.result.ok()) << r.result.report();
    EXPECT_EQ(r.html.find(dir.string()), std::string::npos) << r.html;
    EXPECT_EQ(r.html.find("fff-objdir-"), std::string::npos) << r.html;
    EXPECT_EQ(r.html.find("file:"), std::string::npos) << r.html;
    EXPECT_NE(r.html.find("<img class=\"fff-object\" alt=\"\">"), std::string::npos) << r.html;
}

// Header announcements inside one paragraph (the reader reads each announced
// stream after the fill, so each reads the last definition): the first, announced
// before the paragraph began, stands before it, the others after it, and eight
// times the headers take about eight times as long (each insert once shifted every
// place still waiting: sixty-four times).
TEST(HtmlHostile, HeadersInOneParagraphAreLinear) {
    auto document = [](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += "<HE>h" + std::to_string(i) + "</HE><BD+>x<BD->y";
        return d + "<PB>after";
    };
    const HtmlRun small = renderHtml(document(3));
    ASSERT_TRUE(small.result.ok());
    const std::string header = "<header class=\"fff-header\">\n<p>h2</p>\n</header>\n";
    EXPECT_NE(small.html.find("<body>\n" + header + "<p><b>x</b>y<b>x</b>y<b>x</b>y</p>\n" + header + header +
                              "<p>after</p>"),
              std::string::npos)
        << small.html;

    auto seconds = [&](int n) {
        const std::string d = document(n);
        const auto t0 = std::chrono::steady_clock::now();
        const HtmlRun r = renderHtml(d);
        const auto t1 = std::chrono::steady_clock::now();
        EXPECT_TRUE(r.result.ok());
        EXPECT_EQ(count(r.html, "<header"), static_cast<size_t>(n));
        return std::chrono::duration<double>(t1 - t0).count();
    };
    seconds(2000);  // warm up
    // The best of a few runs: a load spike on a shared machine lengthens one run,
    // not the quickest of them, while quadratic work lengthens every run.
    auto best = [&](int n, int runs) {
        double t = seconds(n);
        for (int i = 1; i < runs; ++i) t = std::min(t, seconds(n));
        return t;
    };
    const double a = best(10000, 3), b = best(80000, 2);
    EXPECT_LT(b, 24 * a + 0.05) << a << " s for 10000, " << b << " s for 80000";
}

// A header of empty paragraphs far past the header limit: the page stays within
// the limit instead of writing every empty paragraph.
TEST(HtmlHostile, AHeaderPastItsLimitAddsNothing) {
    std::string doc = "<HE>";
    for (int i = 0; i < 600000; ++i) doc += "x<PB>";
    doc += "</HE>body<PB>";
    const HtmlRun r = renderHtml(doc);
    ASSERT_TRUE(r.result.ok());
    EXPECT_LT(r.html.size(), (1u << 20) + (64u << 10));
    EXPECT_NE(r.html.find("<p>body</p>"), std::string::npos);
    EXPECT_NE(r.html.find("\xE2\x80\xA6</header>"), std::string::npos);
}

}  // namespace
