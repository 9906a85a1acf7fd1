// Structure recovered from the records, as fff html shows it: each case a document,
// the options, the fragments the page's body must hold and those it must not.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html_support.h"

namespace {

using fff::cli::StructureOptions;
using fff::html_test::HtmlRun;
using fff::html_test::renderHtml;

// Renders small documents to HTML and searches the resulting page for fragments that must or must
// not be there. Case rows go through renderHtml with structure recovery on, and their fragments
// are looked for in the body alone. SizeCase rows go through pageOf, which can run a counting pass
// over the same source before the page is written. What a first pass gathers is handed to the
// second through the options, so the passes have to run in that order and on the same document.
// The remaining tests call the style name lookup and the size census directly, without a page.
struct Case {
    const char *name;
    const char *document;
    std::vector<std::string> contains;
    std::vector<std::string> absent = {};
    StructureOptions options = {};
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Case &k, std::ostream *os) { *os << k.name; }

// The same large bold line that would be a heading by its size has to come out as a plain
// paragraph with inline markup.
StructureOptions noHeadings() {
    StructureOptions o;
    o.headings = StructureOptions::Headings::None;
    return o;
}
// Lines that would form table rows stay one paragraph, with their tabs kept as characters and
// their line breaks as br elements.
StructureOptions noTables() {
    StructureOptions o;
    o.tables = false;
    return o;
}
// The second key is in lower case while the document says "Heading 1", so the match has to ignore
// case. Its level 3 differs from the 1 that the name alone would give, which shows that the map is
// asked first.
StructureOptions mapped() {
    StructureOptions o;
    o.headingStyles = {{"Big Title", 2}, {"heading 1", 3}};
    return o;
}
// Size no longer makes a heading here: in the case that uses this, the style Chapter still gives
// an h1, while an unnamed paragraph at size 20 stays a p.
StructureOptions namedOnly() {
    StructureOptions o;
    o.headings = StructureOptions::Headings::Named;
    return o;
}

// 100 letters a in italics and 100 letters b after them make exactly 200; the two spaces at either
// end are outside the count. Both strings must be defined above kCases, which stores their c_str()
// pointers: objects of one source file are initialised in the order of their definitions, and
// these live until the program ends.
const std::string kShown200 =
    "<PT:14><IT+>  " + std::string(100, 'a') + "<IT->" + std::string(100, 'b') + "  <PB>body";
// The single c after the italic run makes 100 + 100 + 1 = 201, one past the limit, so the
// paragraph must not become a heading.
const std::string kShown201 =
    "<PT:14>  " + std::string(100, 'a') + "<IT+>" + std::string(100, 'b') + "<IT->c  <PB>body";

// Lengths in the expected styles are at 96px to the inch: a stop at 1 is 96px, and IN:1,0.75 gives
// a margin of 96px and a first line at (0.75 - 1) * 96 = -24px. Placed tabs sit 48px left of their
// stop, so 288px becomes 240px and 624px becomes 576px, and the leader between them is 576 - 240 =
// 336px wide. Font sizes are against a body of 10, so PT:14 is 1.4rem.
const Case kCases[] = {
    {"heading_by_style_name",
     "<PA:\"Heading 2\",PT:12,BD+><PA:\"title\",PT:20><PS:\"Heading 2\">Setting up<PB><PS:title>The Book<PB>text",
     {"<h2 style=\"font-size:1.2rem;font-weight:bold;\">Setting up</h2>",
      "<h1 style=\"font-size:2rem;font-weight:normal;\">The Book</h1>", "<p>text</p>"},
     {"<b>Setting"}},
    {"heading_by_size_ranks",
     "<PT:20><BD+>Big<PB><PT:14><BD+>Middle<PB><PT:12>Small<PB><BD+>Bold only<PB>body",
     {"<h1 style=\"font-size:2rem;font-weight:bold;\">Big</h1>",
      "<h2 style=\"font-size:1.4rem;font-weight:bold;\">Middle</h2>",
      "<h3 style=\"font-size:1.2rem;font-weight:normal;\">Small</h3>",
      "<h4 style=\"font-size:1rem;font-weight:bold;\">Bold only</h4>", "<p>body</p>"}},
    {"no_heading_for_long_mixed_or_sentence_paragraphs",
     "<PT:14>Large <PT:10>then small<PB><BD+>A bold sentence.<PB><PT:14>"
     "A long paragraph set large that goes on and on well beyond what any heading would hold, with more words "
     "after more words, until it is plainly running text and not a title of anything at all, as this one is.",
     {"<p><span style=\"font-size:1.4rem;\">Large </span>then small</p>", "<p><b>A bold sentence.</b></p>"},
     {"<h"}},
    // A heading shows at most 200 characters: the spaces and tabs around them do not
    // count, and the text may come in several runs.
    {"heading_of_200_shown_characters_in_runs",
     kShown200.c_str(),
     {"<h2 style=\"font-size:1.4rem;font-weight:normal;font-style:italic;\">  " + std::string(100, 'a'),
      "<p>body</p>"}},
    {"no_heading_of_201_shown_characters",
     kShown201.c_str(),
     {"<p><span style=\"font-size:1.4rem;\">  " + std::string(100, 'a')},
     {"<h"}},
    {"headings_none",
     "<PT:20><BD+>Big<PB>body",
     {"<p><span style=\"font-size:2rem;\"><b>Big</b></span></p>"},
     {"<h1"},
     noHeadings()},
    {"headings_named_only",
     "<PA:Chapter,PT:16><PS:Chapter>One<PB><PT:20>Big<PB>",
     {"<h1 style=\"font-size:1.6rem;font-weight:normal;\">One</h1>",
      "<p><span style=\"font-size:2rem;\">Big</span></p>"},
     {},
     namedOnly()},
    {"heading_style_map_before_the_names",
     "<PA:\"Big Title\",PT:12><PA:\"Heading 1\"><PS:\"Big Title\">A<PB><PS:\"Heading 1\">B<PB>",
     {"<h2 style=\"font-size:1.2rem;font-weight:normal;\">A</h2>",
      "<h3 style=\"font-size:1rem;font-weight:normal;\">B</h3>"},
     {},
     mapped()},
    {"table_from_lines",
     "<TS:1,LF,NO,2,LF,NO>Intro<CR>a<TB>b<TB>c<CR><BD+>d<BD-><TB>e<TB>f<PB>after",
     {"Intro</p>\n<table class=\"fff-table\">\n<tr><td>a</td><td>b</td><td>c</td></tr>\n"
      "<tr><td><b>d</b></td><td>e</td><td>f</td></tr>\n</table>\n<p>after</p>"}},
    {"table_from_paragraphs",
     "<TS:1,LF,NO>a<TB>b<PB><TS:1,LF,NO>c<TB>d<PB><TS:1,LF,NO>e<TB>f<PB>after",
     {"<table class=\"fff-table\">\n<tr><td>a</td><td>b</td></tr>\n<tr><td>c</td><td>d</td></tr>\n"
      "<tr><td>e</td><td>f</td></tr>\n</table>\n<p>after</p>"}},
    {"other_stops_start_another_table",
     "<TS:1,LF,NO>a<TB>b<CR>c<TB>d<PB><TS:2,LF,NO>e<TB>f<CR>g<TB>h<PB>",
     {"<tr><td>c</td><td>d</td></tr>\n</table>\n<table class=\"fff-table\">\n<tr><td>e</td>"}},
    {"one_tabbed_line_stays_a_paragraph",
     "<TS:1,LF,NO>a<TB>b<PB>plain<PB>",
     {"<p style=\"tab-size:48px;\" data-tab-stops=\"96px:left\">a\tb</p>\n<p>plain</p>"},
     {"<table"}},
    {"lines_then_one_row_each_once",
     "<TS:1,LF,NO>Intro<CR>a<TB>b<PB>next",
     {"<body>\n<p style=\"tab-size:48px;\" data-tab-stops=\"96px:left\">Intro<br>a\tb</p>\n<p>next</p>\n</body>"},
     {"<table"}},
    {"a_link_across_cells",
     "<JD:T>x<PB><TS:1,LF,NO>a<JL:,T>b<TB>c</JL><CR>d<TB>e<PB>",
     {"<tr><td>a<a href=\"#T\">b</a></td><td><a href=\"#T\">c</a></td></tr>"}},
    {"no_tables",
     "<TS:1,LF,NO>a<TB>b<CR>c<TB>d<PB>",
     {"<p style=\"tab-size:48px;\" data-tab-stops=\"96px:left\">a\tb<br>c\td</p>"},
     {"<table"},
     noTables()},
    {"numbered_list",
     "<IN:1,0.75>1.<TB>First<PB><IN:1,0.75>2.<TB>Second <BD+>bold<BD-><PB>after",
     {"<ol>\n<li style=\"margin-left:96px;text-indent:-24px;\">First</li>\n"
      "<li style=\"margin-left:96px;text-indent:-24px;\">Second <b>bold</b></li>\n</ol>\n<p>after</p>"},
     {"1.", "2."}},
    {"bullet_list_and_a_start_number",
     "<IN:1,0.5>\x95<TB>dot<PB><IN:1,0.5>-<TB>dash<PB><IN:1,0.5>3)<TB>three<PB>",
     {"<ul>\n<li style=\"margin-left:96px;text-indent:-48px;\">dot</li>\n<li style=\"margin-left:96px;text-indent:-48px;\">dash</li>\n</ul>\n"
      "<ol start=\"3\">\n<li style=\"margin-left:96px;text-indent:-48px;\">three</li>\n</ol>"}},
    {"no_list_without_a_hanging_indent_or_a_marker",
     "1.<TB>flush<PB><IN:1,0.75>word<TB>not a marker<PB>",
     {"<p>1.\tflush</p>", "<p style=\"margin-left:96px;text-indent:-24px;\">word\tnot a marker</p>"},
     {"<ol", "<ul", "<li"}},
    {"a_paragraph_of_images_is_a_figure",
     "<OD:P,X,\"p.png\"><JU:CT><OB:P> <OB:P><PB>see <OB:P><PB>",
     {"<figure style=\"text-align:center;\"><img class=\"fff-object\" src=\"./p.png\" alt=\"p.png\"> <img "
      "class=\"fff-object\" src=\"./p.png\" alt=\"p.png\"></figure>\n<p>see <img"}},
    // One tabbed line after lines without tabs (above: joined to them by its line
    // break) is held, and goes out as a table's first row when the next paragraph
    // continues it; after a table of other stops it is a paragraph of its own.
    {"a_held_row_continued_into_a_table",
     "<TS:3,LF,NO>Lead<CR>a<TB>b<PB><TS:3,LF,NO>c<TB>d<PB>",
     {"data-tab-stops=\"288px:left\">Lead</p>\n<table class=\"fff-table\">\n<tr><td>a</td><td>b</td></tr>\n"
      "<tr><td>c</td><td>d</td></tr>\n</table>"},
     {"Lead<br>"}},
    {"a_single_tabbed_line_after_a_table_of_other_stops",
     "<TS:1,LF,NO>x<TB>y<CR>z<TB>w<PB><TS:3,LF,NO>a<TB>b<PB>end",
     {"<tr><td>z</td><td>w</td></tr>\n</table>\n<p style=\"tab-size:240px;\" data-tab-stops=\"288px:left\">a\tb</p>"},
     {"<td>a</td>"}},
    {"right_and_centre_tabs_placed",
     "<TS:3,CN,NO,R,RT,DT><TB>Contents<TB>page 7<PB>",
     {"<span class=\"fff-tab-char\">\t</span><span class=\"fff-tab fff-tab-centre\" data-stop=\"288px\" style=\"left:240px\">Contents</span>"
      "<span class=\"fff-leader-dots\" style=\"left:240px;width:336px\"></span><span class=\"fff-tab-char fff-leader-end\">\t</span>"
      "<span class=\"fff-tab fff-tab-right fff-leader\" data-stop=\"624px\" style=\"left:576px\">page 7</span></p>"}},
};

// Carries no state of its own; it ties the parameter type to the suite name that TEST_P and the
// instantiation below share.
class StructureCases : public testing::TestWithParam<Case> {};

// Runs once for each row of kCases. The structure options come from the row, so a row that leaves
// them out runs with the defaults.
TEST_P(StructureCases, PageHoldsTheFragments) {
    const Case &c = GetParam();
    fff::cli::HtmlOptions options;
    options.structured = true;
    options.structure = c.options;
    const HtmlRun r = renderHtml(c.document, {}, options);
    // A failed run ends the test here with the run's own report, since missing fragments in a
    // broken page would only hide the cause.
    ASSERT_TRUE(r.result.ok()) << r.result.report();
    // A row fails here if the run lists anything as unhandled, even when its fragments all match.
    EXPECT_TRUE(r.unhandled.empty());
    // The first opening tag and the last closing tag bound the body. The search includes the line
    // break after the tag, which is why 7 characters are skipped below.
    const size_t a = r.html.find("<body>\n"), b = r.html.rfind("</body>");
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos);
    // The head is cut away so that an absent fragment such as "<h" cannot match the html or head
    // tags, nor "1." a number in the style sheet. The body tags are put back because
    // lines_then_one_row_each_once spells out the whole body with them, which proves that nothing
    // else is in it.
    const std::string body = "<body>\n" + r.html.substr(a + 7, b - a - 7) + "</body>";
    // Each fragment is searched from the start of the body, so their order in the list is not
    // checked. Where order matters, a row puts the neighbouring elements into one fragment.
    for (const auto &fragment : c.contains)
        EXPECT_NE(body.find(fragment), std::string::npos) << fragment << "\n---\n" << body;
    // EXPECT rather than ASSERT lets one run report all the wrong fragments of a row, not just the
    // first.
    for (const auto &fragment : c.absent)
        EXPECT_EQ(body.find(fragment), std::string::npos) << fragment << "\n---\n" << body;
}

// Without a name function the tests would be numbered, and a new row in the middle would rename
// those after it.
INSTANTIATE_TEST_SUITE_P(Structure, StructureCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique, so the name of a new row must keep to
                             // that.
                             return std::string(info.param.name);
                         });

// Level 0 means that the name makes no heading.
TEST(StructureNames, HeadingLevelsOfStyleNames) {
    // The map entry is spelt "Kapitel" and looked up as "kapitel" below, so names from the map are
    // compared without regard to case too.
    const std::vector<std::pair<std::string, int>> map = {{"Kapitel", 1}};
    // The near misses matter most: "Heading 7" lies past the six levels HTML has, "Headings" shows
    // that a matching beginning is not enough, and an empty name must give 0 as well. "HEADING6"
    // shows that the space before the digit is optional.
    const std::pair<const char *, int> cases[] = {{"Heading 1", 1}, {"heading 3", 3},  {"HEADING6", 6},
                                                  {"Heading 7", 0}, {"Title", 1},      {"Chapter", 1},
                                                  {"section", 2},   {"Subsection", 3}, {"kapitel", 1},
                                                  {"Body", 0},      {"Headings", 0},   {"", 0}};
    // The name is streamed into the message because the loop would otherwise not tell which entry
    // failed.
    for (const auto &[name, level] : cases)
        EXPECT_EQ(fff::cli::headingLevelOfStyle(name, map), level) << name;
}

}  // namespace

namespace {

// Declarations used more than once become classes in the page's one style block,
// counted on a first pass; one used once stays inline.
TEST(HtmlClasses, RepeatedDeclarationsAreClassesInTheStyleBlock) {
    // Three declarations with different counts: size 14 is used twice (a and c), centring twice (x
    // and y) and the colour once. The b is at size 10, the body size, and so needs no span.
    const char *doc = "<PT:14>a<PT:10> b <PT:14>c<PT:10><PB><FC:255,0,0>once<PB><JU:CT>x<PB><JU:CT>y<PB>";
    // Shared ownership is needed for the second pass, where the options hold the object; the first
    // pass only borrows it through a raw pointer.
    auto counted = std::make_shared<fff::cli::html::StyleClasses>();
    fff::cli::HtmlOptions options;
    options.structured = true;
    // With collect set, this run is made for its counts. Its page is not compared, only its
    // result.
    options.collect = counted.get();
    const HtmlRun first = renderHtml(doc, {}, options);
    ASSERT_TRUE(first.result.ok());
    // The order is fixed: the first run fills the counts, freeze closes them, and only then is the
    // object given to a run as its classes.
    counted->freeze();
    // Cleared so that the second run uses the classes and does not count into the same object
    // again.
    options.collect = nullptr;
    options.classes = counted;
    const HtmlRun r = renderHtml(doc, {}, options);
    ASSERT_TRUE(r.result.ok());
    // The page is split at the end of the style block: class rules are expected before it, their
    // uses in the body.
    const size_t styleEnd = r.html.find("</style>");
    ASSERT_NE(styleEnd, std::string::npos);
    const std::string head = r.html.substr(0, styleEnd), body = r.html.substr(r.html.find("<body>"));
    // Classes are numbered here in the order in which the declarations first appear in the
    // document: the font size comes before the centring, so they are f1 and f2.
    EXPECT_NE(head.find(".f1{font-size:1.4rem;}\n.f2{text-align:center;}\n"), std::string::npos) << head;
    EXPECT_NE(body.find("<p><span class=\"f1\">a</span> b <span class=\"f1\">c</span></p>"),
              std::string::npos)
        << body;
    // A single use would gain nothing from a class, so the colour stays in a style attribute.
    EXPECT_NE(body.find("<p><span style=\"color:#ff0000;\">once</span></p>"), std::string::npos) << body;
    EXPECT_NE(body.find("<p class=\"f2\">x</p>\n<p class=\"f2\">y</p>"), std::string::npos) << body;
    // Only two declarations repeat, so a third class would mean that the colour had been counted
    // wrongly.
    EXPECT_EQ(r.html.find("class=\"f3\""), std::string::npos);
    // Without the first pass the same page is written with inline styles.
    const HtmlRun plain = renderHtml(doc, {}, fff::cli::HtmlOptions{});
    // This run is given neither collect nor classes, so a and c each carry the declaration
    // themselves.
    EXPECT_NE(plain.html.find("<span style=\"font-size:1.4rem;\">a</span>"), std::string::npos);
}

}  // namespace

#include "fffhost/loader.h"
#include "forms.h"

namespace {

// fff html's page of a document: with the first pass that measures its sizes (as for
// a file), or without it (as the renderer runs on its own).
std::string pageOf(const std::string &doc, bool firstPass) {
    // Failures come back as the returned text instead of a page. They contain no body tag, so the
    // caller's search for one fails and prints the message.
    fff::cli::FormsConfig forms;
    fff::cli::FormSetup setup;
    setup.form = fff::cli::Form::Html;
    // setup keeps only the address, so forms has to stay alive as long as setup and the renderer
    // made from it.
    setup.forms = &forms;
    std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    auto source = fffhost::DocumentSource::memory(doc, "doc.fff");
    const fffhost::RunOptions run;
    if (firstPass) {
        // This reads the whole document once before any output exists; streamDocument below then
        // reads the same source a second time.
        setup.classes = fff::cli::countHtmlClasses(module->api(), *source, run, setup);
        if (!setup.classes) return "first pass failed";
    }
    // Locals are destroyed in reverse order: the renderer goes first, then the output it writes
    // to, and the page last. Keep the declarations in this order.
    fff::html_test::TempPage page;
    std::string error;
    std::unique_ptr<fff::cli::Output> out = fff::cli::Output::file(page.path(), &error);
    std::unique_ptr<fff::cli::FormRenderer> made = fff::cli::makeFormRenderer(setup, *out, &error);
    if (!made) return error;
    if (!fffhost::streamDocument(module->api(), *source, run, made->events()).ok()) return "run failed";
    // The page is read back only after finish has succeeded, so that the text compared is the
    // complete file.
    if (!out->finish(&error)) return error;
    return page.read();
}

// A body paragraph of some 480 letters at a size.
std::string bodyText(int points) {
    // The sentence has 19 letters and marks without its spaces, so 25 of them give 475. With the
    // spaces inside it the paragraph is far beyond the 200 characters a heading may show, so at
    // any size it stays body text.
    std::string p = "<PT:" + std::to_string(points) + ">";
    for (int i = 0; i < 25; ++i) p += "Words of the body text. ";
    return p + "<PB>";
}

// Used to reach large amounts of text: 140 body paragraphs are 140 * 475 = 66500 letters.
std::string times(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Unlike Case, this owns its document, because the rows build theirs at run time from bodyText and
// times; a pointer into such a temporary would dangle.
struct SizeCase {
    const char *name;
    std::string document;
    // Selects whether pageOf counts classes and sizes before it writes the page.
    bool firstPass;
    std::vector<std::string> contains;
    std::vector<std::string> absent;
};
// Keeps failure output to the row's name; some documents here are more than a hundred thousand
// characters long.
void PrintTo(const SizeCase &k, std::ostream *os) { *os << k.name; }

// The body size is the size that carries most text: it is 1rem, and automatic
// headings are what is set larger than it, levelled by the rank of their size.
const SizeCase kSizeCases[] = {
    {"every_paragraph_larger_has_no_headings",
     "<PT:12>Short line<PB><PT:12>Another one<PB>" + bodyText(12) + "<PT:12>Last<PB>",
     true,
     {"<p>Short line</p>", "<p>Another one</p>", "<p>Words of the body", "<p>Last</p>"},
     {"<h1", "<h2", "<h3", "<h4", "font-size:1.2rem"}},
    {"levels_by_rank_among_the_larger_sizes",
     "<PT:16>Big<PB>" + bodyText(12) + "<PT:13>Smaller<PB>" + bodyText(12) +
         "<PT:12><BD+>Bold line<BD-><PB>" + bodyText(12) + "<PT:13>Again<PB>",
     true,
     {"<h1 style=\"font-size:1.333rem;font-weight:normal;\">Big</h1>",
      ".f1{font-size:1.083rem;font-weight:normal;}", "<h2 class=\"f1\">Smaller</h2>",
      "<h3 style=\"font-size:1rem;font-weight:bold;\">Bold line</h3>", "<h2 class=\"f1\">Again</h2>",
      "<p>Words of the body"},
     {"font-size:1.2rem"}},
    // Without the first pass the body is the starting size until the document has
    // shown enough text to tell, then the size that carried most of it.
    {"without_a_first_pass_the_body_is_taken_as_the_text_goes",
     "<PT:18>Title<PB>" + bodyText(12) + "<PT:12>Short line<PB><PT:18>Section<PB>" + bodyText(12),
     false,
     {"<h1 style=\"font-size:1.8rem;font-weight:normal;\">Title</h1>", "Short line</span></p>",
      "<h2 style=\"font-size:1.8rem;font-weight:normal;\">Section</h2>"},
     {"<h3"}},
    // The first pass counts the declarations as for the starting size while it
    // measures the sizes: where that is the body, the ranks still come from the
    // measured sizes; where it is not, the count is made again for the body found,
    // whether that shows from the start (140 paragraphs, enough to tell early) or
    // only at the end.
    {"the_starting_size_as_body_keeps_the_measured_ranks",
     "<PT:16>Big<PB>" + bodyText(10) + "<PT:13>Smaller<PB>" + bodyText(10) + "<PT:13>Again<PB>",
     true,
     {"<h1 style=\"font-size:1.6rem;font-weight:normal;\">Big</h1>",
      ".f1{font-size:1.3rem;font-weight:normal;}", "<h2 class=\"f1\">Smaller</h2>",
      "<h2 class=\"f1\">Again</h2>", "<p>Words of the body"},
     {"<h3"}},
    {"a_body_of_another_size_from_the_start_is_counted_for",
     "<PT:14>Head<PB>" + times(bodyText(12), 140) + times("<PT:10>small<PB>", 3) + "<PT:14>Head<PB>",
     true,
     {".f1{font-size:1.167rem;font-weight:normal;}\n.f2{font-size:0.833rem;}\n", "<h1 class=\"f1\">Head</h1>",
      "<p><span class=\"f2\">small</span></p>", "<p>Words of the body"},
     {"font-size:1.2rem", "1.4rem"}},
    {"a_body_that_shows_only_at_the_end_is_counted_for",
     "<PT:14>Head<PB>" + times(bodyText(10), 140) + times(bodyText(12), 150) + "<PT:14>Head<PB>",
     true,
     {".f1{font-size:1.167rem;font-weight:normal;}\n.f2{font-size:0.833rem;}\n", "<h1 class=\"f1\">Head</h1>",
      "<p><span class=\"f2\">Words of the body"},
     {"font-size:1.2rem", "1.4rem"}},
};

// Expected sizes are the size divided by the body size, to three places: with a body of 12, 16
// gives 1.333rem, 13 gives 1.083rem, 14 gives 1.167rem and 10 gives 0.833rem. In the last row size
// 12 wins with 150 * 475 = 71250 letters against 66500 at size 10, although size 10 leads for the
// first 140 paragraphs.
class SizeCases : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeCases, PageHoldsTheFragments) {
    const SizeCase &c = GetParam();
    const std::string page = pageOf(c.document, c.firstPass);
    // This is also where an error text returned by pageOf is caught and shown.
    const size_t at = page.find("<body>");
    ASSERT_NE(at, std::string::npos) << page;
    const std::string body = page.substr(at);
    // Wanted fragments are searched in the whole page, because some of them are class rules in the
    // style block above the body.
    for (const std::string &fragment : c.contains)
        EXPECT_NE(page.find(fragment), std::string::npos) << fragment << "\n" << body;
    // Unwanted ones are searched from the body on, so the style sheet may hold such text without
    // failing the row. Only the body is printed, to keep the message shorter.
    for (const std::string &fragment : c.absent)
        EXPECT_EQ(body.find(fragment), std::string::npos) << fragment << "\n" << body;
}

INSTANTIATE_TEST_SUITE_P(BodySize, SizeCases, testing::ValuesIn(kSizeCases),
                         [](const testing::TestParamInfo<SizeCase> &i) { return std::string(i.param.name); });

// Checks the arithmetic of the census alone, with sizes and counts given by hand.
TEST(SizeCensus, BodyAndRanks) {
    fff::cli::SizeCensus c;
    // With no text counted yet the body is the starting size.
    EXPECT_EQ(c.body(), fff::cli::kBodySize);
    c.text(9, 100);
    c.text(12, 300);
    c.text(14, 300);  // a tie goes to the smaller size
    // Counts for one size add up: 12 ends at 300 + 1 = 301, ahead of 14 with 300 and 9 with 100,
    // so the body is 12.
    c.text(12, 1);
    // The sizes come unsorted and 16 comes twice. Above the body of 12 there are three different
    // ones: 20, 16 and 14.
    for (int32_t s : {20, 14, 16, 12, 9, 16}) c.headingShaped(s);
    EXPECT_EQ(c.body(), 12);
    // Ranks run from the largest size down, and the repeated 16 takes one place, which leaves 14
    // at 3. Sizes that are not among the larger ones share the next number, 4: 18 was never
    // reported, 12 is the body and 9 is below it.
    const std::pair<int32_t, int> ranks[] = {{20, 1}, {16, 2}, {14, 3}, {18, 4}, {12, 4}, {9, 4}};
    for (const auto &[size, rank] : ranks) EXPECT_EQ(c.rank(size), rank) << size;
}

// The census counts what is not a space (space, tab, CR, LF) in runs of every
// length, whatever block of the run a space falls in.
TEST(SizeCensus, LettersOfRunsOfEveryLength) {
    // Takes the structure's output and drops it, since only the census is looked at. It is
    // declared before the structure that refers to it and so outlives it.
    class Nothing final : public fff::cli::StructuredEvents {
    public:
        void blockBegin(const fff::cli::BlockStart &) override {}
        void groupBegin(fff::cli::BlockKind, bool, int64_t, int) override {}
        void groupEnd(fff::cli::BlockKind) override {}
        void cell() override {}
        void begin(const fffhost::DocumentInfo &, fffhost::DocumentQueries &) override {}
        void record(const fffhost::Record &, fffhost::Where) override {}
        void end(const fffhost::RunResult &) override {}
    } nothing;
    // The options hold just a pointer to it, so it is declared ahead of the structure too.
    fff::cli::SizeCensus census;
    StructureOptions so;
    so.census = &census;
    std::unique_ptr<fffhost::DocumentEvents> structure = fff::cli::makeStructure(so, nothing);
    // Four kinds of space and three characters that count. The byte 0x80 is negative where char is
    // signed, and it must still count as a letter.
    const std::string kinds = " \t\r\nx\x80&";
    uint64_t want = 0;
    // Long runs on both sides of 4096 and at it; the loop below adds the short ones, including the
    // empty run.
    std::vector<size_t> lengths = {4080, 4096, 4111};
    for (size_t length = 0; length <= 40; ++length) lengths.push_back(length);
    for (size_t length : lengths) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += kinds[(i * 7 + length) % kinds.size()];
        // The plain count, one character at a time, is the reference. It is summed over all the
        // runs and never reset, just as the one census is.
        for (char c : text) want += c != ' ' && c != '\t' && c != '\r' && c != '\n';
        fffhost::Record r;
        r.body = fffhost::RecText{text};
        structure->record(r, fffhost::Where::Main);
        // Ends the paragraph after each run, so that no run is joined to the next one.
        r.body = fffhost::RecParaEnd{};
        structure->record(r, fffhost::Where::Main);
    }
    // One comparison at the end covers all the lengths, so a failure gives the difference in the
    // total but not the run it came from.
    EXPECT_EQ(census.letters(), want);
}

}  // namespace
