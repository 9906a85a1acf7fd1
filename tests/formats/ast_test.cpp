// fff ast on small documents: each case a document and the fragments pandoc's
// native form of its model must hold (pandoc reading the model is part of the test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms_support.h"

namespace {

using fff::forms_test::pandoc;
using fff::forms_test::renderAst;

// Fragments are looked for one by one as plain substrings. Neither the order of two fragments nor
// the nesting between them is checked, so a relation that matters must be spelled out inside a
// single fragment.
struct Case {
    const char *name;
    const char *document;
    std::vector<std::string> contains;
    // The default initialiser lets a row stop after contains; the loop over absent then does
    // nothing.
    std::vector<std::string> absent = {};
};
// GoogleTest finds this by argument-dependent lookup and prints the parameter with it; otherwise a
// failure would show the raw bytes of the struct.
void PrintTo(const Case &k, std::ostream *os) { *os << k.name; }

// Spacing counts: the blank that pandoc's native form puts before a comma is part of a fragment.
// Lengths are expected in CSS pixels at 96 to the inch, so IN:1,1,0.5 gives margin-left:96px and
// margin-right:48px. Backslashes are escaped twice, by the native form and by C++, so the single
// one in the document's title becomes four in the expected string.
const Case kCases[] = {
    {"attributes",
     "a<BD+>b<BD-><IT+>c<IT-><UN+>d<UN-><SO+>e<SO->x<SP>2<SS>H<SB>2<SS><BD+><IT+>f",
     {"Para [ Str \"a\" , Strong [ Str \"b\" ] , Emph [ Str \"c\" ] , Underline [ Str \"d\" ] , Strikeout [ Str "
      "\"e\" ] , Str \"x\" , Superscript [ Str \"2\" ] , Str \"H\" , Subscript [ Str \"2\" ] , Strong [ Emph [ Str "
      "\"f\" ] ] ]"}},
    {"words_and_breaks",
     "two  words<CR>next<TB>line",
     {"[ Str \"two\" , Space , Str \"words\" , LineBreak , Str \"next\" , Space , Str \"line\" ]"}},
    {"metadata",
     "<TT:\"The \\Title\"><AU:Me><SU:Things><AS:\"About, all\">x",
     {"( \"abstract\" , MetaInlines [ Str \"About,\" , Space , Str \"all\" ] )",
      "( \"author\" , MetaInlines [ Str \"Me\" ] )", "( \"subject\" , MetaInlines [ Str \"Things\" ] )",
      // a backslash stays a backslash, escaped in the model
      "( \"title\" , MetaInlines [ Str \"The\" , Space , Str \"\\\\Title\" ] )"}},
    {"headings_with_their_destination",
     "<PA:\"Heading 3\",BD+><JD:Start><PS:\"Heading 3\">Start here<PB><PT:20>Big<PB>",
     {"Header 3 ( \"Start\" , [] , [] ) [ Str \"Start\" , Space , Str \"here\" ]",
      "Header 1 ( \"\" , [] , [] ) [ Str \"Big\" ]"},
     {"Strong"}},
    {"links_and_destinations",
     "<JD:Far>x<JD:Far>y<PB><JL:,Far>go <BD+>there</JL> now",
     {"Para [ Span ( \"Far\" , [] , [] ) [] , Str \"x\" , Str \"y\" ]",
      "Link ( \"\" , [] , [] ) [ Str \"go\" , Space , Strong [ Str \"there\" ] ] ( \"#Far\" , \"\" )"}},
    {"what_has_no_element_as_css",
     "<FT:Arial,SN>a<FT:Roman,SR> <FC:255,0,0>r<FC:0,0,0><PB><JU:CT><IN:1,1,0.5>centred",
     {"Span ( \"\" , [] , [ ( \"style\" , \"font-family:'Arial',sans-serif;\" ) ] ) [ Str \"a\" ]",
      "Span ( \"\" , [] , [ ( \"style\" , \"color:#ff0000;\" ) ] ) [ Str \"r\" ]",
      "Div ( \"\" , [] , [ ( \"style\" , \"text-align:center;margin-left:96px;margin-right:48px;\" ) ] ) [ Para [ "
      "Str \"centred\" ] ]"}},
    {"table_with_a_header_row",
     "<TS:1,LF,NO,2,LF,NO><BD+>Name<TB>Role<TB>Since<BD-><CR>Ada<TB>Reader<TB>2026<CR>Grace<TB><TB>x<TB>y<PB>",
     {"(TableHead ( \"\" , [] , [] ) [ Row ( \"\" , [] , [] ) [ Cell ( \"\" , [] , [] ) AlignDefault (RowSpan 1) "
      "(ColSpan 1) [ Plain [ Str \"Name\" ] ]",
      "[ Plain [ Str \"Ada\" ] ] , Cell ( \"\" , [] , [] ) AlignDefault (RowSpan 1) (ColSpan 1) [ Plain [ Str "
      "\"Reader\" ] ]",
      // an empty cell, and a fourth part kept in the last cell
      "[ Plain [ Str \"Grace\" ] ] , Cell ( \"\" , [] , [] ) AlignDefault (RowSpan 1) (ColSpan 1) [] , Cell ( \"\" , "
      "[] , [] ) AlignDefault (RowSpan 1) (ColSpan 1) [ Plain [ Str \"x\" , Space , Str \"y\" ] ]"},
     {"Strong [ Str \"Name\""}},
    {"table_without_a_header_row",
     "<TS:1,LF,NO>a<TB>b<CR>c<TB>d<PB>",
     {"(TableHead ( \"\" , [] , [] ) []) [ TableBody ( \"\" , [] , [] ) (RowHeadColumns 0) [] [ Row ( \"\" , [] , [] "
      ") [ Cell ( \"\" , [] , [] ) AlignDefault (RowSpan 1) (ColSpan 1) [ Plain [ Str \"a\" ] ]"}},
    {"lists",
     "<IN:1,0.75>3.<TB>three<PB><IN:1,0.75>4.<TB>four<PB><IN:1,0.5>\x95<TB>dot<PB>after",
     {"OrderedList ( 3 , Decimal , Period ) [ [ Plain [ Str \"three\" ] ] , [ Plain [ Str \"four\" ] ] ]",
      "BulletList [ [ Plain [ Str \"dot\" ] ] ]", "Para [ Str \"after\" ]"}},
    {"image_and_page_number_in_a_header",
     "<HE>Page <GP></HE><OD:P,X,\"pics/p.png\">see <OB:P><PB>",
     {"Image ( \"\" , [] , [] ) [ Str \"p.png\" ] ( \"pics/p.png\" , \"\" )",
      "Div ( \"\" , [ \"header\" ] , [] ) [ Para [ Str \"Page\" , Space , Span ( \"\" , [ \"page-number\" ] , [] ) [ "
      "Str \"#\" ] ] ]"}},
    {"a_header_inside_a_table_waits_for_its_end",
     "<TS:1,LF,NO>a<TB>b<CR><HE>h</HE>c<TB>d<PB>after",
     {"(TableFoot ( \"\" , [] , [] ) []) , Div ( \"\" , [ \"header\" ] , [] ) [ Para [ Str \"h\" ] ] , Para [ Str "
      "\"after\" ]"}},
    {"upper_bytes_as_the_decoder_gives_them", "caf\xE9 \x01", {"Str \"caf\\65533\""}},
};

class AstCases : public testing::TestWithParam<Case> {};

// The document goes through renderAst to JSON and from there through pandoc to native text. Pandoc
// exits with an error on JSON that is no valid model, so that step tests the form and the
// fragments test the content.
TEST_P(AstCases, PandocReadsTheFragments) {
    const Case &c = GetParam();
    const auto r = renderAst(c.document, {}, "pics/doc.fff");
    ASSERT_TRUE(r.result.ok()) << r.result.report();
    EXPECT_FALSE(r.failed);
    // Holds the rows to record types the renderer handles: one reported as unhandled fails the row
    // even when the fragments match.
    EXPECT_TRUE(r.unhandled.empty());
    std::string native;
    // The wide column limit keeps pandoc from wrapping lines, since a break inside a fragment
    // would defeat the substring search. When the command fails, native holds pandoc's error
    // messages, so it is printed beside the JSON.
    ASSERT_TRUE(pandoc("-f json -t native -s --columns=100000", r.json, native)) << native << "\n" << r.json;
    for (const auto &f : c.contains) EXPECT_NE(native.find(f), std::string::npos) << f << "\n---\n" << native;
    for (const auto &f : c.absent) EXPECT_EQ(native.find(f), std::string::npos) << f << "\n---\n" << native;
}

INSTANTIATE_TEST_SUITE_P(Ast, AstCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs unique names, so the name of a new row must keep to both.
                             return std::string(info.param.name);
                         });

// Comparing both sides with the same literal tells the causes apart: the first check fails when
// the renderer's version changes, the second when the installed pandoc's does. With position 0,
// rfind can match only at the start of the text, which makes it a prefix test.
TEST(AstModel, StatesTheApiVersionOfDebiansPandoc) {
    const auto r = renderAst("x");
    EXPECT_EQ(r.json.rfind("{\"pandoc-api-version\":[1,22,2,1],", 0), 0u) << r.json;
    std::string version;
    ASSERT_TRUE(pandoc("-f markdown -t json", "x", version));
    EXPECT_EQ(version.rfind("{\"pandoc-api-version\":[1,22,2,1],", 0), 0u)
        << "the pandoc installed writes another model version: " << version.substr(0, 60);
}

// A paragraph of many pieces goes out while it grows: the model stays one that
// pandoc reads, with every piece, and a header read while the paragraph is open
// stands outside it, once.
TEST(AstModel, ALongParagraphGoesOutAsItGrows) {
    std::string doc = "<JD:T>start<PB>";
    // Even steps write a plain p and odd ones a bold b, so no two bold pieces touch: 40000 steps
    // give 20000 separate Strong elements.
    for (int i = 0; i < 40000; ++i) {
        doc += i % 2 ? "<BD+>b" : "<BD->p";
        // Step 36000 is even, so bold is off here and the link is expected with no Strong around
        // its text. It comes after 36001 pieces of the same paragraph and points back to T, the
        // destination in the first paragraph.
        if (i == 36000) doc += "<HE>head</HE><JL:,T>link</JL>";
    }
    doc += "<PB>after";
    const auto r = renderAst(doc);
    ASSERT_TRUE(r.result.ok());
    std::string native;
    ASSERT_TRUE(pandoc("-f json -t native --columns=100000", r.json, native)) << native.substr(0, 2000);
    size_t strong = 0;
    for (size_t at = native.find("Strong [ Str \"b\" ]"); at != std::string::npos;
         at = native.find("Strong [ Str \"b\" ]", at + 1))
        ++strong;
    // An exact count catches a piece that was dropped as well as one written twice.
    EXPECT_EQ(strong, 20000u);
    const size_t link = native.find("Link ( \"\" , [] , [] ) [ Str \"link\" ] ( \"#T\" , \"\" )");
    const size_t head = native.find("Div ( \"\" , [ \"header\" ] , [] ) [ Para [ Str \"head\" ] ]");
    const size_t after = native.find("Para [ Str \"after\" ]");
    EXPECT_NE(link, std::string::npos);
    EXPECT_NE(after, std::string::npos);
    ASSERT_NE(head, std::string::npos);
    EXPECT_EQ(native.find("Str \"head\"", head + 1), native.find("Str \"head\"", head));
}

// A destination's identifier is decided once: a link written when the reader can no
// longer answer names (the last paragraph, after the document's end) must still name
// the identifier its destination was given, however many destinations came between.
TEST(AstModel, EveryLinkTargetIsAnIdentifierOfTheModel) {
    fffhost::RunOptions run;
    run.bufferSize = 256;
    // Far is linked in the first paragraph and gets its destination only in the last part of the
    // document, so this number sets how many other destinations are decided in between: a few,
    // then many.
    for (const int between : {3, 300}) {
        std::string doc = "<JL:,Far>first</JL> and <JL:,Near>near</JL><PB><JD:Near>near<PB>";
        for (int i = 0; i < between; ++i)
            doc += "<JD:d" + std::to_string(i) + ">x <JL:,d" + std::to_string(i) + ">to</JL><PB>";
        // The last paragraph is written when the document has ended: the reader can
        // answer no name then.
        doc += "<JD:Far>far<PB><JL:,Far>again</JL> <JL:,Near>more</JL>";
        const auto r = renderAst(doc, run);
        ASSERT_TRUE(r.result.ok());
        size_t targets = 0;
        // A link target stands in the JSON as "#Far": at is its opening quote, the name starts two
        // characters on and runs to the next quote, giving Far. The names used here hold no quote,
        // so none is cut short.
        for (size_t at = r.json.find("\"#"); at != std::string::npos; at = r.json.find("\"#", at + 1)) {
            const size_t from = at + 2;
            const std::string t = r.json.substr(from, r.json.find('"', from) - from);
            ++targets;
            // An identifier is the first item of an attribute array, as in ["Far",[],[]], so the
            // bracket and the comma tie the match to that place. The target itself cannot match,
            // because of its #.
            EXPECT_NE(r.json.find("[\"" + t + "\","), std::string::npos) << between << ": #" << t;
        }
        // Besides one link per numbered destination there are two to Far and two to Near, so 3
        // gives 7 and 300 gives 304. The count also keeps the loop above from passing because it
        // found nothing.
        EXPECT_EQ(targets, static_cast<size_t>(between) + 4) << between;
    }
}

}  // namespace
