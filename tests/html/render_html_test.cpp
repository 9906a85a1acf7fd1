// The HTML renderer on small documents: each case is a document, the options, the
// fragments its page must hold and those it must not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fffhost/loader.h"
#include "html_support.h"
#include "html_text.h"
#include "render_html.h"

namespace {

using fff::html_test::HtmlRun;
using fff::html_test::renderHtml;

struct Case {
    const char *name;
    const char *document;
    std::vector<std::string> contains;
    std::vector<std::string> absent = {};
    bool styleRefs = false;
};
// By name: GoogleTest would otherwise print the struct's bytes, its padding too.
void PrintTo(const Case &k, std::ostream *os) { *os << k.name; }

// The part of the page between <body> and </body>.
std::string body(const std::string &page) {
    const size_t a = page.find("<body>\n");
    const size_t b = page.rfind("</body>");
    if (a == std::string::npos || b == std::string::npos || b < a) return "(no body) " + page;
    return page.substr(a + 7, b - a - 7);
}

const Case kCases[] = {
    {"plain_paragraphs",
     "one<PB>two<CR>three<PB><PB>four",
     {"<p>one</p>\n<p>two<br>three</p>\n<p><br></p>\n<p>four</p>\n"}},
    {"attributes",
     "a<BD+>b<BD-><IT+>c<IT-><UN+>d<UN-><SO+>e<SO->x<SP>2<SS>H<SB>2<SS>",
     {"a<b>b</b><i>c</i><u>d</u><s>e</s>x<sup>2</sup>H<sub>2</sub></p>"}},
    {"nested_attributes", "<BD+>a<IT+>b<BD->c", {"<b>a</b><b><i>b</i></b><i>c</i>"}},
    {"fonts_by_family",
     "<FT:Arial,SN>a<FT:Courier,FX>b<FT:Cursive>c<FT:Wingdings,DV>d<FT:Garamond>e<FT:Roman,SR>f",
     {"<span style=\"font-family:'Arial',sans-serif;\">a</span>",
      "<span style=\"font-family:'Courier',monospace;\">b</span>",
      "<span style=\"font-family:'Cursive',cursive;\">c</span>",
      "<span style=\"font-family:'Symbol',fantasy;\">d</span>ef</p>"},
     {"'Roman'"}},
    {"size_and_colours",
     "<PT:14>a<PT:10><FC:255,0,0>b<FC:0,0,0><BC:0,128,0>c",
     {"<span style=\"font-size:1.4rem;\">a</span>", "<span style=\"color:#ff0000;\">b</span>",
      "<span style=\"background-color:#008000;\">c</span>"}},
    {"indents_and_alignment",
     "<IN:1,0.5,0.25><JU:CT>a<PB><JU:RG>b<PB><JU:FL>c<PB>d",
     {"<p style=\"margin-left:96px;text-indent:-48px;margin-right:24px;text-align:center;\">a</p>",
      "<p style=\"text-align:right;\">b</p>", "<p style=\"text-align:justify;\">c</p>", "<p>d</p>"}},
    {"spacing_and_line_spacing",
     "<BP:0.1><AP:0.2><LS:2>a<PB><LS:1.5>b",
     {"<p style=\"margin-top:9.6px;margin-bottom:19.2px;line-height:2.4;\">a</p>",
      "<p style=\"line-height:1.8;\">b</p>"}},
    {"tabs_and_stops",
     "<TS:1.5,LF,NO,3,RT,DT>a<TB>b<TB>c<PB>d<TB>e",
     {"<p style=\"tab-size:96px;\" data-tab-stops=\"144px:left 288px:right:leader\">a\tb<span class=\"fff-leader-dots\" "
      "style=\"left:0px;width:240px\"></span><span class=\"fff-tab-char fff-leader-end\">\t</span><span class=\"fff-tab "
      "fff-tab-right fff-leader\" data-stop=\"288px\" style=\"left:240px\">c</span></p>",
      "<p>d\te</p>"}},
    // A left stop with a leader is placed like the others, so that its dots reach it;
    // the dots run from the stop before it; on a shaded paragraph they are covered
    // in its colour.
    {"leaders_on_left_stops_and_shading",
     "<BR:0,0,0,0,0,0,0,a,b,c,d,230,230,250><TS:1,CN,NO,3,LF,DT>a<TB>b<TB>c",
     {"<span class=\"fff-tab fff-tab-centre\" data-stop=\"96px\" style=\"left:48px\">b</span><span class=\"fff-leader-dots\" "
      "style=\"left:48px;width:192px\"></span><span class=\"fff-tab-char fff-leader-end\">\t</span><span class=\"fff-tab "
      "fff-tab-left fff-leader\" data-stop=\"288px\" style=\"left:240px\">c</span></p>",
      "--fff-paper:#e6e6fa"}},
    {"borders_and_shading",
     "<BR:0.05,0.05,0.05,0.05,255,0,0,a,b,c,d,0,0,255>boxed<PB>plain",
     {"<p style=\"border-left:4px solid #ff0000;border-top:4px solid #ff0000;border-right:4px solid "
      "#ff0000;border-bottom:4px solid #ff0000;background-color:#0000ff;padding:4px 6px;\">boxed</p>",
      "<p>plain</p>"}},
    {"empty_paragraph_drawn_with_the_defaults",
     "<BR:0.02><JU:CT>a<PB><PB>b",
     {"<p style=\"text-align:center;border-left:1px solid #000000;padding:4px 6px;\">a</p>\n<p><br></p>\n<p>b</p>"}},
    {"one_border_side", "<BR:0.02>a", {"<p style=\"border-left:1px solid #000000;padding:4px 6px;\">a</p>"}},
    {"jump_links",
     "<JD:Top>Title<PB>text <JL:,Top>back</JL> and <JL:,\"Far away\">on</JL><PB><JD:\"Far away\">end",
     {"<p><span id=\"Top\"></span>Title</p>", "<a href=\"#Top\" style=\"color:#000099\">back</a> and ",
      "<a href=\"#Far_20away\" style=\"color:#000099\">on</a>", "<p><span id=\"Far_20away\"></span>end</p>"}},
    {"link_keeps_runs_inside",
     "<JD:T>x<PB><JL:,T>a<BD+>b</JL>c",
     {"<a href=\"#T\" style=\"color:#000099\">a<b>b</b></a>c</p>"}},
    {"destination_of_an_empty_paragraph", "a<PB><JD:Here><PB>b", {"<p><span id=\"Here\"></span><br></p>"}},
    {"text_escaped", "x << y > z & \"w\" 'v'", {"<p>x &lt; y &gt; z &amp; &quot;w&quot; &#39;v&#39;</p>"}},
    {"title_and_metadata",
     "<TT:Tom & Jerry><AU:\"A. <Writer\"><SU:Cats><AS:About cats><RM:None><RE:3>x",
     {"<title>Tom &amp; Jerry</title>", "<meta name=\"author\" content=\"A. &lt;Writer\">",
      "<meta name=\"subject\" content=\"Cats\">", "<meta name=\"description\" content=\"About cats\">",
      "<meta name=\"fff-remarks\" content=\"None\">", "<meta name=\"fff-revision\" content=\"3\">",
      "<meta charset=\"utf-8\">", "<!DOCTYPE html>"}},
    {"title_from_file_name", "x", {"<title>doc.fff</title>"}},
    {"header_and_footer",
     "<TT:Report><HE>Head <GI>, page <GP></HE><FO><BD+>Foot<BD-></FO>Body<PB>more",
     {"<body>\n<header class=\"fff-header\">\n<p>Head Report, page <span class=\"fff-page-number\">#</span></p>\n"
      "</header>\n<p>Body</p>\n<p>more</p>\n<footer class=\"fff-footer\">\n<p><b>Foot</b></p>\n</footer>\n"
      "</body>"}},
    {"header_waits_for_the_paragraph",
     "Intro<HE>x</HE><BD+>bold<PB>after",
     {"<p>Intro<b>bold</b></p>\n<header class=\"fff-header\">\n<p>x</p>\n</header>\n<p>after</p>"}},
    {"header_keeps_main_formatting_apart",
     "<HE><IT+>h</HE><BD+>a<PB>b",
     {"<header class=\"fff-header\">\n<p><i>h</i></p>\n</header>\n<p><b>a</b></p>\n<p>b</p>"}},
    {"objects",
     "<OD:\"Logo\",Picture,\"logo.bmp\">see <OB:\"Logo\",Picture,1,0.5> and <OB:Logo>",
     {"<img class=\"fff-object\" src=\"./pics/logo.bmp\" alt=\"logo.bmp\" style=\"width:96px;height:48px;\">",
      "and <img class=\"fff-object\" src=\"./pics/logo.bmp\" alt=\"logo.bmp\">"}},
    {"object_path_is_no_script",
     "<OD:P,X,\"javascript:alert(1)\"><OB:P><OD:Q,X,\"//evil.example/x.png\"><OB:Q>",
     {"src=\"./javascript%3Aalert%281%29\""},
     {"src=\"javascript", "src=\"//"}},
    {"object_with_a_drive_letter",
     "<OD:P,X,\"C:\\art\\a b.bmp\"><OB:P,x,2>",
     {"src=\"file:///C%3A/art/a%20b.bmp\" alt=\"a b.bmp\" style=\"width:192px;\""}},
    {"styles_as_classes",
     "<PA:\"Body Text\",JU:CT><PD:\"Emph\",IT+><PS:\"Body Text\">a<CS:\"Emph\">b</CS>c<PB>d",
     {"<p class=\"ps-Body_20Text\" style=\"text-align:center;\">a<span class=\"cs-Emph\"><i>b</i></span>c</p>",
      "<p>d</p>"},
     {},
     true},
    {"styles_only_with_style_refs",
     "<PA:\"Body\",JU:CT><PD:Emph,IT+><PS:Body>a<CS:Emph>b</CS>c",
     {"<p style=\"text-align:center;\">a<i>b</i>c</p>"},
     {"class=\"ps-", "class=\"cs-"}},
    {"paragraph_format_changed_inside_the_paragraph",
     "a<JU:CT><BD+>b",
     {"<p>a</p>\n<p style=\"text-align:center;\"><b>b</b></p>"}},
};

class HtmlCases : public testing::TestWithParam<Case> {};

TEST_P(HtmlCases, PageHoldsTheFragments) {
    const Case &c = GetParam();
    fffhost::RunOptions run;
    run.streamName = "pics/doc.fff";
    fff::cli::HtmlOptions options;
    options.outputPath = "out.html";
    if (c.styleRefs) {
        run.flags = FFF_FLAG_STYLE_REFS;
        options.styleRefs = true;
        fff::html_test::answerStyleIds(run);
    }
    const HtmlRun r = renderHtml(c.document, run, options, "pics/doc.fff");
    ASSERT_TRUE(r.result.ok()) << r.result.report();
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(r.unhandled.empty());
    const std::string &page = r.html;
    for (const auto &fragment : c.contains)
        EXPECT_NE(page.find(fragment), std::string::npos) << fragment << "\n---\n" << body(page);
    for (const auto &fragment : c.absent)
        EXPECT_EQ(page.find(fragment), std::string::npos) << fragment << "\n---\n" << body(page);
    EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
}

INSTANTIATE_TEST_SUITE_P(Html, HtmlCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

// The converter decides what the upper bytes are; whatever it returns, the page is
// valid UTF-8.
TEST(HtmlText, UpperBytesGoThroughTheConverterAndStayValidUtf8) {
    fff::cli::HtmlOptions options;
    options.toUtf8 = [](std::string_view bytes) {
        std::string out;
        for (char c : bytes) {
            if (c == '\x80') {
                out += "\xE2\x82\xAC";  // the euro sign, as Windows-1252 has it
            } else if (c == '\xFF') {
                out += "\xC3";  // a sequence cut short
            } else {
                out += c;
            }
        }
        return out;
    };
    const HtmlRun r = renderHtml("<TT:\x80 1>price \x80 5 \xFF!", {}, options);
    ASSERT_TRUE(r.result.ok());
    EXPECT_NE(r.html.find("<title>\xE2\x82\xAC 1</title>"), std::string::npos);
    EXPECT_NE(r.html.find("<p>price \xE2\x82\xAC 5 \xEF\xBF\xBD!</p>"), std::string::npos) << r.html;

    const HtmlRun latin = renderHtml("caf\xE9\x1B", {}, {});
    EXPECT_NE(latin.html.find("<p>caf\xC3\xA9\xEF\xBF\xBD</p>"), std::string::npos) << latin.html;
}

// A renderer fed event by event as a host feeds it, writing its page to a
// temporary file.
class EventFeed {
public:
    EventFeed() {
        std::string error;
        out_ = fff::cli::Output::file(page_.path(), &error);
        if (!out_) return;
        renderer_ = fff::cli::makeHtmlRenderer({}, *out_);
        fffhost::DocumentInfo info;
        info.path = "doc.fff";
        renderer_->begin(info, queries_);
    }

    bool ok() const { return renderer_ != nullptr; }
    void face(int32_t answer, const char *name) {
        fffhost::NotifyCall call;
        call.code = 1;
        call.answer = answer;
        call.face = name;
        call.family = 0x10;
        renderer_->notify(call);
    }
    void shading(int32_t id, int32_t colour) {
        fffhost::NotifyCall call;
        call.code = 10;
        call.answer = id;
        call.block.assign(16, '\0');
        for (int i = 0; i < 4; ++i) call.block[12 + i] = static_cast<char>((colour >> (8 * i)) & 0xFF);
        renderer_->notify(call);
    }
    void record(fffhost::Payload body, fffhost::Where where = fffhost::Where::Main) {
        fffhost::Record r;
        r.body = std::move(body);
        renderer_->record(r, where);
    }
    fff::cli::HtmlRenderer &renderer() { return *renderer_; }
    // Ends the document and returns the page.
    std::string page() {
        fffhost::RunResult outcome;
        outcome.finished = true;
        renderer_->end(outcome);
        EXPECT_FALSE(renderer_->failed());
        std::string error;
        EXPECT_TRUE(out_->finish(&error)) << error;
        return page_.read();
    }

private:
    struct NoQueries : fffhost::DocumentQueries {
        std::optional<std::string> destinationName(int32_t) override { return std::nullopt; }
    } queries_;
    fff::html_test::TempPage page_;
    std::unique_ptr<fff::cli::Output> out_;
    std::unique_ptr<fff::cli::HtmlRenderer> renderer_;
};

// The events in the order a host delivers them: the whole fill, then the stream it
// announced. The stream's records are differences from what the fill left sent
// (bold and italic), not from the state at the announcement.
TEST(HtmlEvents, AStreamStartsFromTheStateTheFillLeft) {
    EventFeed feed;
    ASSERT_TRUE(feed.ok());
    feed.face(1, "Roman");
    for (fffhost::Payload body :
         {fffhost::Payload{fffhost::RecHeaderFooter{0, 2, 0}}, fffhost::Payload{fffhost::RecFont{0, 10}},
          fffhost::Payload{fffhost::RecCharAttr{0x8001}}, fffhost::Payload{fffhost::RecText{"a"}},
          fffhost::Payload{fffhost::RecCharAttr{0x8002}}, fffhost::Payload{fffhost::RecText{"b"}}})
        feed.record(std::move(body));
    feed.renderer().streamBegin(0);
    feed.record(fffhost::RecCharAttr{0x0001}, fffhost::Where::Header);
    feed.record(fffhost::RecText{"h"}, fffhost::Where::Header);
    feed.renderer().streamEnd(0, true);
    feed.record(fffhost::RecText{"c"});
    const std::string page = feed.page();
    EXPECT_NE(page.find("<body>\n<header class=\"fff-header\">\n<p><i>h</i></p>\n</header>\n"
                        "<p><b>a</b><b><i>bc</i></b></p>"),
              std::string::npos)
        << page;
}

// The renderer keeps the tags of the runs and paragraphs it opened; a host that
// answers a font index or a shading id anew with another face or colour changes
// what the next run or paragraph shows, and an answer repeated unchanged keeps them.
// Small ids and large ones (thousands of fonts, shading ids far apart) alike.
TEST(HtmlEvents, AnAnswerThatChangesAFaceOrAShadingChangesWhatFollows) {
    for (const int32_t base : {0, 9000}) {
        SCOPED_TRACE(base);
        EventFeed feed;
        ASSERT_TRUE(feed.ok());
        feed.face(1, "Roman");
        feed.face(2 + base, "Alpha");
        feed.shading(5 + 10 * base, 0x0000FF);
        feed.record(fffhost::RecShading{0, 5 + 10 * base});
        feed.record(fffhost::RecFont{1 + base, 10});
        feed.record(fffhost::RecText{"a"});
        feed.record(fffhost::RecBreak{});
        feed.record(fffhost::RecParaEnd{});
        feed.face(2 + base, "Alpha");  // the same answer again
        feed.record(fffhost::RecFont{0, 10});
        feed.record(fffhost::RecText{"b"});
        feed.record(fffhost::RecBreak{});
        feed.record(fffhost::RecParaEnd{});
        feed.face(2 + base, "Beta");
        feed.record(fffhost::RecFont{1 + base, 10});
        feed.record(fffhost::RecText{"c"});
        feed.record(fffhost::RecBreak{});
        feed.record(fffhost::RecParaEnd{});
        feed.shading(5 + 10 * base, 0x00FF00);
        feed.record(fffhost::RecText{"d"});
        const std::string page = feed.page();
        const size_t a = page.find("'Alpha',serif;\">a<"), b = page.find(">b<"),
                     c = page.find("'Beta',serif;\">c<");
        ASSERT_NE(a, std::string::npos) << page;
        ASSERT_NE(b, std::string::npos) << page;
        ASSERT_NE(c, std::string::npos) << page;
        EXPECT_LT(a, b);
        EXPECT_LT(b, c);
        // The paragraphs before the new colour red, the one after it green.
        EXPECT_NE(page.find("background-color:#ff0000;padding:4px 6px;\"><span"), std::string::npos) << page;
        const size_t d = page.find(">d</span>");
        ASSERT_NE(d, std::string::npos) << page;
        EXPECT_NE(page.rfind("background-color:#00ff00", d), std::string::npos) << page;
    }
}

// Tags are built once per formatting and kept, a bounded number of them (4096): a document
// with more character and paragraph formats than are kept, each used twice far
// apart, gets the right tags every time.
TEST(HtmlEvents, MoreFormatsThanTheTagsKeptGetTheirOwnTagsEachTime) {
    constexpr int kFormats = 5000;
    const auto hex = [](int v) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", v);
        return std::string(b);
    };
    std::string doc;
    std::vector<std::string> want;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kFormats; ++i) {
            const int r = 1 + i % 255, g = (i * 7) % 256, b = (i / 255) * 12;
            doc += "<FC:" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) +
                   "><IN:" + std::to_string(i % 1300) + ",0>w" + std::to_string(i) + " <PB>";
            if (round == 0)
                want.push_back("<span style=\"color:#" + hex(r) + hex(g) + hex(b) + ";\">w" +
                               std::to_string(i) + " </span></p>");
        }
    const HtmlRun page = renderHtml(doc);
    for (int i = 0; i < kFormats; ++i) {
        const std::string &w = want[static_cast<size_t>(i)];
        const size_t first = page.html.find(w);
        ASSERT_NE(first, std::string::npos) << w;
        EXPECT_NE(page.html.find(w, first + w.size()), std::string::npos) << "second use: " << w;
    }
    // Paragraph indents of 0 to 1299 inches: each tag's margin is its own.
    EXPECT_NE(
        page.html.find(
            "<p style=\"margin-left:124704px;text-indent:-124704px;\"><span style=\"color:#19853c;\">w1299 "),
        std::string::npos);
}

TEST(HtmlOutput, AFailingWriteIsReported) {
    std::string error;
    auto full = fff::cli::Output::file("/dev/full", &error);
    if (!full) GTEST_SKIP() << "no /dev/full";
    auto renderer = fff::cli::makeHtmlRenderer({}, *full);
    auto module = fffhost::linkedModule();
    auto source = fffhost::DocumentSource::memory("some text<PB>more", "doc.fff");
    const auto result = fffhost::streamDocument(module->api(), *source, {}, *renderer);
    EXPECT_TRUE(result.ok());
    EXPECT_FALSE(full->finish(&error));
    EXPECT_NE(error.find("write failed"), std::string::npos) << error;

    fff::html_test::TempPage page;
    auto fine = fff::cli::Output::file(page.path(), &error);
    ASSERT_TRUE(fine);
    auto ok = fff::cli::makeHtmlRenderer({}, *fine);
    fffhost::streamDocument(module->api(), *source, {}, *ok);
    EXPECT_FALSE(ok->failed());
    EXPECT_TRUE(fine->finish(&error)) << error;
    EXPECT_NE(page.read().find("<p>some text</p>"), std::string::npos);
}

TEST(HtmlPieces, NameTokensAreDistinctForDistinctNames) {
    const std::vector<std::string> names = {"A b", "A_b", "A_20b", "A-b", "", "<x>", "\"", "\xE9t\xE9"};
    std::vector<std::string> tokens;
    for (const auto &n : names) {
        const std::string t = fff::cli::html::nameToken(n);
        for (char c : t) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << t;
        for (const auto &seen : tokens) EXPECT_NE(seen, t) << n;
        tokens.push_back(t);
    }
}

TEST(HtmlPieces, ObjectUrlsRelativeToTheOutput) {
    using fff::cli::html::objectUrl;
    EXPECT_EQ(objectUrl("pics/a.png", "", ""), "./pics/a.png");
    EXPECT_EQ(objectUrl("pics/a.png", "", "out"), "./../pics/a.png");
    EXPECT_EQ(objectUrl("a.png", "docs", "docs"), "./a.png");
    EXPECT_EQ(objectUrl("pics\\a b.png", "", ""), "./pics/a%20b.png");
    EXPECT_EQ(objectUrl("/abs/a.png", "", "/abs/out"), "./../a.png");
    EXPECT_EQ(objectUrl("d:/x/y.png", "", ""), "file:///d%3A/x/y.png");
}

TEST(HtmlPieces, PixelsAndColours) {
    using fff::cli::html::cssColour;
    using fff::cli::html::cssPixels;
    EXPECT_EQ(cssPixels(1440), "96px");
    EXPECT_EQ(cssPixels(144), "9.6px");
    EXPECT_EQ(cssPixels(-360), "-24px");
    EXPECT_EQ(cssPixels(1), "0.06px");
    EXPECT_EQ(cssPixels(0), "0px");
    EXPECT_EQ(cssPixels(7), "0.46px");
    EXPECT_EQ(cssPixels(-22), "-1.46px");
    EXPECT_EQ(cssColour(0x0000FF), "#ff0000");
    EXPECT_EQ(cssColour(0x990000), "#000099");
    EXPECT_EQ(cssColour(0x0A1BFC), "#fc1b0a");
    EXPECT_EQ(cssColour(-1), "#ffffff");  // bits above 23 are not a colour
}

// Escaping, which copies plain stretches many bytes at a time, against the byte
// at a time: every length around the block sizes, the bytes to escape and those
// to replace at every place.
TEST(HtmlEscape, EveryByteInEveryPlace) {
    const auto byteAtATime = [](std::string_view s) {
        std::string out;
        for (char c : s) {
            const auto u = static_cast<uint8_t>(c);
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if (c == '"')
                out += "&quot;";
            else if (c == '\'')
                out += "&#39;";
            else if (c == '\t' || (u >= 0x20 && u < 0x7F))
                out += c;
            else
                out += "\xEF\xBF\xBD";
        }
        return out;
    };
    const std::string kBytes = std::string("&<>\"'\t\x01\x1F\x7F ~", 11);
    for (size_t length = 1; length <= 48; ++length)
        for (size_t at = 0; at < length; ++at)
            for (char c : kBytes) {
                std::string text(length, 'w');
                text[at] = c;
                if (length > 20) text[length - 1 - at / 2] = '<';
                std::string out = "kept";
                ASSERT_TRUE(fff::cli::html::appendEscapedAscii(out, text));
                ASSERT_EQ(out, "kept" + byteAtATime(text)) << length << " " << at;
                std::string all;
                fff::cli::html::appendEscaped(all, text);
                ASSERT_EQ(all, byteAtATime(text)) << length << " " << at;
                // An upper byte anywhere: nothing appended.
                text[at] = '\xC3';
                out = "kept";
                ASSERT_FALSE(fff::cli::html::appendEscapedAscii(out, text));
                ASSERT_EQ(out, "kept");
            }
}

}  // namespace

namespace {

// The targets of a page's internal links (href="#X"), each once.
std::vector<std::string> linkTargets(const std::string &page) {
    std::vector<std::string> out;
    for (size_t at = page.find("href=\"#"); at != std::string::npos; at = page.find("href=\"#", at + 1)) {
        const size_t from = at + 7;
        std::string t = page.substr(from, page.find('"', from) - from);
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
    return out;
}

}  // namespace

// A destination's id is decided once: a link rendered when the reader can no longer
// answer names (the last paragraph, after the document's end) must still point at
// the id its destination was given, however many destinations came between, and the
// same destination is one target throughout.
TEST(HtmlLinks, EveryLinkTargetIsAnIdOfThePage) {
    fffhost::RunOptions run;
    run.bufferSize = 256;
    for (const int between : {3, 300, 2000}) {
        std::string doc = "<JL:,Far>first</JL> and <JL:,Near>near</JL><PB><JD:Near>near<PB>";
        for (int i = 0; i < between; ++i)
            doc += "<JD:d" + std::to_string(i) + ">x <JL:,d" + std::to_string(i) + ">to</JL><PB>";
        // The last paragraph is rendered when the document has ended: the reader
        // can answer no name then.
        doc += "<JD:Far>far<PB><JL:,Far>again</JL> <JL:,Near>near</JL>";
        fff::cli::HtmlOptions structured;
        structured.structured = true;
        const HtmlRun page = renderHtml(doc, run, structured);
        ASSERT_TRUE(page.result.ok());
        const std::vector<std::string> targets = linkTargets(page.html);
        EXPECT_EQ(targets.size(), static_cast<size_t>(between) + 2) << between;
        for (const std::string &t : targets)
            EXPECT_NE(page.html.find("id=\"" + t + "\""), std::string::npos) << between << ": #" << t;
        // The same destination is one target throughout.
        EXPECT_EQ(std::count(targets.begin(), targets.end(), "Near"), 1) << between;
    }
}
