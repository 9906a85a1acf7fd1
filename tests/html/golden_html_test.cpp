// Every golden document through the HTML renderer: no record left without a
// rendering, the elements balanced, and every text of the record stream on the page.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fffhost/printer.h"
#include "fffhost/stream.h"
#include "golden_support.h"
#include "html_support.h"

namespace {

using namespace fffhost;

// The page's text with the tags taken out, for the region [from, to).
std::string textOf(const std::string &page, size_t from, size_t to) {
    std::string out;
    bool inTag = false;
    for (size_t i = from; i < to; ++i) {
        const char c = page[i];
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag && c != '\n')
            out += c;
    }
    return out;
}

// The expected text, escaped as the page escapes it (Latin-1 for the upper bytes).
std::string expectedText(const std::vector<Record> &records) {
    std::string plain;
    for (char c : renderText(records))
        if (c != '\n') plain += c;
    std::string latin;
    for (char c : plain) {
        const auto u = static_cast<uint8_t>(c);
        if (u < 0x80) {
            latin += c;
        } else {
            latin += static_cast<char>(0xC0 | (u >> 6));
            latin += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    std::string out;
    fff::cli::html::appendEscaped(out, latin);
    return out;
}

// Opening and closing tags of the elements the renderer writes pair up.
std::string unbalanced(const std::string &page) {
    std::vector<std::string> stack;
    size_t i = 0;
    while ((i = page.find('<', i)) != std::string::npos) {
        const size_t end = page.find('>', i);
        if (end == std::string::npos) return "a tag without its end";
        std::string tag = page.substr(i + 1, end - i - 1);
        i = end + 1;
        if (tag.empty() || tag[0] == '!') continue;
        const bool closing = tag[0] == '/';
        std::string name =
            tag.substr(closing ? 1 : 0, tag.find_first_of(" >", closing ? 1 : 0) - (closing ? 1 : 0));
        if (name == "meta" || name == "br" || name == "img") continue;
        if (!closing) {
            stack.push_back(name);
        } else if (stack.empty() || stack.back() != name) {
            return "</" + name + "> closes " +
                   (stack.empty() ? std::string("nothing") : "<" + stack.back() + ">");
        } else {
            stack.pop_back();
        }
    }
    return stack.empty() ? "" : "<" + stack.back() + "> is never closed";
}

// Renders one document and compares the page with the records of the same run.
void checkWhole(const std::string &document, RunOptions run, const std::string &path) {
    {
        fff::cli::HtmlOptions html;
        if (run.flags & (FFF_FLAG_STYLE_REFS | FFF_FLAG_STYLE_REFS_A)) {
            html.styleRefs = true;
            fff::html_test::answerStyleIds(run);
        }
        const fff::html_test::HtmlRun r = fff::html_test::renderHtml(document, run, html, path);
        EXPECT_TRUE(r.unhandled.empty());
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(unbalanced(r.html), "");

        // The same document through the recording driver gives the records to compare.
        auto module = linkedModule();
        const RunResult records = runDocument(module->api(), document, run);
        const size_t bodyStart = r.html.find("<body>");
        ASSERT_NE(bodyStart, std::string::npos);
        std::string pageText;
        std::vector<std::string> partTexts;
        // Main text: the body without its header and footer elements.
        size_t at = bodyStart;
        while (true) {
            const size_t h = std::min(r.html.find("<header", at), r.html.find("<footer", at));
            const size_t stop = h == std::string::npos ? r.html.find("</body>") : h;
            pageText += textOf(r.html, at, stop);
            if (h == std::string::npos) break;
            const bool header = r.html.compare(h, 7, "<header") == 0;
            const size_t close = r.html.find(header ? "</header>" : "</footer>", h);
            ASSERT_NE(close, std::string::npos);
            partTexts.push_back(textOf(r.html, h, close));
            at = close + 9;
        }
        EXPECT_EQ(pageText, expectedText(records.records));
        for (const PartResult &part : records.parts) {
            std::vector<Record> rs = part.records;
            for (Record &rec : rs)
                if (rec.is<RecPageNumber>()) rec.body = RecText{"#"};
            const std::string want = expectedText(rs);
            bool found = false;
            for (const auto &t : partTexts) found = found || t == want || t == want + "\xE2\x80\xA6";
            EXPECT_TRUE(found) << "no header or footer reads \"" << want << "\"";
        }
    }
}

// The letters of a text: a list's numbers and a table's tabs become structure in
// the structured page, so letters are what it must keep.
std::string letters(const std::string &text) {
    std::string out;
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out += c;
    return out;
}

// The structured page of the same document: every record rendered, the elements
// balanced, and the letters of the main text those of the records.
void checkStructured(const std::string &document, const RunOptions &run, const std::string &path) {
    fff::cli::HtmlOptions html;
    html.structured = true;
    html.styleRefs = (run.flags & (FFF_FLAG_STYLE_REFS | FFF_FLAG_STYLE_REFS_A)) != 0;
    const fff::html_test::HtmlRun r = fff::html_test::renderHtml(document, run, html, path);
    EXPECT_TRUE(r.unhandled.empty());
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(unbalanced(r.html), "");
    auto module = linkedModule();
    const RunResult records = runDocument(module->api(), document, run);
    std::string page = r.html.substr(0, r.html.find("</body>"));
    page = page.substr(std::min(page.size(), page.find("<body>")));
    // Without the header and footer elements.
    for (const char *part : {"header", "footer"}) {
        const std::string open = std::string("<") + part + " class=", close = std::string("</") + part + ">";
        for (size_t at; (at = page.find(open)) != std::string::npos;) {
            const size_t end = page.find(close, at);
            ASSERT_NE(end, std::string::npos);
            page.erase(at, end + close.size() - at);
        }
    }
    std::string text = textOf(page, 0, page.size());
    // The escapes the page writes are no letters of the text.
    for (const char *escape : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"})
        for (size_t at; (at = text.find(escape)) != std::string::npos;)
            text.replace(at, std::strlen(escape), " ");
    EXPECT_EQ(letters(text), letters(renderText(records.records)));
}

TEST(HtmlGolden, EveryGoldenDocumentRendersWhole) {
    const std::vector<std::string> names = golden::listGoldenNames();
    ASSERT_FALSE(names.empty());
    for (const auto &name : names) {
        SCOPED_TRACE(name);
        golden::GoldenCase c;
        std::string error;
        ASSERT_TRUE(golden::loadCase(name, c, error)) << error;
        CommandOptions options;
        ASSERT_TRUE(golden::caseOptions(c, options, error)) << error;
        checkWhole(c.document, options.run, c.dir + name + ".fff");
        checkStructured(c.document, options.run, c.dir + name + ".fff");
    }
}

// The examples, read as fff reads them: named by their path, definition files from
// the file system.
TEST(HtmlGolden, EveryExampleRendersWhole) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(FFF_GOLDEN_DIR).parent_path().parent_path() / "examples";
    bool any = false;
    for (const auto &entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".fff") continue;
        any = true;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        std::string bytes, error;
        ASSERT_TRUE(readFile(path, &bytes, &error)) << error;
        checkWhole(bytes, fff::html_test::hostOptions(path), path);
        checkStructured(bytes, fff::html_test::hostOptions(path), path);
    }
    EXPECT_TRUE(any) << "no examples in " << dir;
}

// A renderer handed the reader's bytes writes the page it writes from the decoded
// records: every golden document and example, paragraphs whole in a fill and
// going on over fills (small buffers), tables whose last row waits for the next
// paragraph, a paragraph too long to hold, headers and footers, style names.
TEST(HtmlGolden, TheReadersBytesRenderAsTheirDecodedRecords) {
    struct Doc {
        std::string path, bytes;
        RunOptions run;
    };
    std::vector<Doc> docs;
    for (const auto &name : golden::listGoldenNames()) {
        golden::GoldenCase c;
        std::string error;
        ASSERT_TRUE(golden::loadCase(name, c, error)) << error;
        CommandOptions options;
        ASSERT_TRUE(golden::caseOptions(c, options, error)) << error;
        docs.push_back({c.dir + name + ".fff", c.document, options.run});
    }
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(FFF_GOLDEN_DIR).parent_path().parent_path() / "examples";
    for (const auto &entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".fff") continue;
        std::string bytes, error;
        ASSERT_TRUE(readFile(entry.path().string(), &bytes, &error)) << error;
        docs.push_back({entry.path().string(), bytes, fff::html_test::hostOptions(entry.path().string())});
    }
    std::string made =
        "<HE>Head <BD+>bold<BD-><TB>right</HE><FO>Foot</FO><PT:18><BD+>A heading<BD-><PB>\n"
        "<TS:1.5,LF,NO,3,RT,DT>Name<TB>Role<CR>Ada<TB>Reader<PB>\nGrace<TB>Host<PB>\n"
        "<TS:2,LF,NO>Lines before<CR>a row<TB>waits<PB>\nand the next<TB>row<PB>\n"
        "<IN:LF:1,FI:-0.5>1.<TB>One<PB>\n<IN:LF:1,FI:-0.5>2.<TB>Two<PB>\n";
    for (int i = 0; i < 9000; ++i)
        made += i % 50 ? "words <IT+>and<IT-> more " : "<FC:255,0,0>red<FC:0,0,0> ";
    made += "<PB>\nThe end.<PB>\n";
    docs.push_back({"made.fff", made, RunOptions{}});
    for (const Doc &d : docs) {
        for (const uint32_t buffer : {kDefaultBufferSize, 61u, 997u}) {
            for (const bool structured : {true, false}) {
                SCOPED_TRACE(d.path + " buffer " + std::to_string(buffer) +
                             (structured ? " structured" : ""));
                RunOptions run = d.run;
                run.bufferSize = buffer;
                fff::cli::HtmlOptions html;
                html.structured = structured;
                html.styleRefs =
                    structured || (run.flags & (FFF_FLAG_STYLE_REFS | FFF_FLAG_STYLE_REFS_A)) != 0;
                const auto bytes = DocumentSource::memory(d.bytes, d.path);
                const fff::html_test::HtmlRun wire = fff::html_test::renderHtml(*bytes, run, html);
                const auto again = DocumentSource::memory(d.bytes, d.path);
                const fff::html_test::HtmlRun decoded = fff::html_test::renderHtml(*again, run, html, true);
                EXPECT_FALSE(wire.failed);
                EXPECT_GT(wire.html.size(), 100u);
                EXPECT_EQ(wire.html, decoded.html);
                EXPECT_EQ(wire.unhandled, decoded.unhandled);
            }
        }
    }
}

}  // namespace
