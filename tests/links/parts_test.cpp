// Header and footer definitions, their announcement and their streams; comments,
// notes, hidden text and the end of popup text.
#include <algorithm>

#include "links_fixture.h"

#include <fstream>
#include <functional>
#include <iterator>

#include "format/state.h"
#include "scan/modes.h"
#include "scan/regions.h"

namespace fff::test {
namespace {

const std::string kHeaderAnnounced = "header announce";
const std::string kFooterAnnounced = "footer announce";

// ---- definitions in the main text ---------------------------------------------------------

// The definitions of the main text: HE and FO toggle (FO with an argument too; its
// region then starts at the next bare tag), the
// stream starts where the definition began, and a closing tag of the main text does
// not end the main text.
TEST(PartStreams, DefinitionsRecordWhereTheyBegan) {
    Session s("abcde<HE>Head</HE><FO:anything><XX>Foot</FO><BD+>x");
    const Lines main = s.readToEnd();
    EXPECT_EQ(countLines(main, kHeaderAnnounced), 1u);
    EXPECT_EQ(countLines(main, kFooterAnnounced), 1u);
    EXPECT_EQ(texts(main), (std::vector<std::string>{"\"abcde\"", "\"x\""}));
    EXPECT_EQ(texts(s.readPart(0)), (std::vector<std::string>{"\"Head\""}));
    EXPECT_EQ(texts(s.readPart(1)), (std::vector<std::string>{"\"Foot\""}));
}

// Inside a header's text its own tags only toggle: the opening HE neither moves the
// definition nor announces it again, the closing one ends the stream; a footer
// definition inside it belongs to no main-text position.
TEST(PartStreams, PartTagsInsideAStreamOnlyToggleAndEndIt) {
    const std::string doc = "<HE>T<FO>x</FO>op</HE>Body" + std::string(3000, 'y') + "<BD+>z";
    Session s(doc);
    Session::Fill first = s.fillOnce(2000);
    ASSERT_LT(first.percent, 100);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(fffOpenStream(s.c, 0, 0), FFF_OK);
        Session::Fill part = s.fillOnce();
        EXPECT_EQ(part.percent, 100) << "the closing HE ends the stream";
        const std::vector<std::string> text = texts(Session::print(part.bytes));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.front(), "\"T\"");
        EXPECT_EQ(text.back(), "\"op\"");
        EXPECT_EQ(fffCloseStream(s.c, 0), FFF_OK);
    }
    const Lines all = Session::print(first.bytes + s.fillToEnd(), true);
    EXPECT_EQ(countLines(all, kHeaderAnnounced), 1u);
    EXPECT_EQ(countLines(all, kFooterAnnounced), 0u);
    // The footer was never defined: its stream starts at the document's start (not at
    // the FO inside the header, which would read "x"), passes the header definition
    // and runs to the end of the file.
    const std::vector<std::string> footer = texts(s.readPart(1));
    ASSERT_FALSE(footer.empty());
    EXPECT_EQ(footer.front().rfind("\"Body", 0), 0u) << footer.front();
    EXPECT_EQ(footer.back(), "\"z\"");
}

// A definition string can go on after the closing tag it dispatched in a stream: the
// FO it dispatches next belongs to no main-text position. Read again, the footer
// starts where it did.
TEST(PartStreams, PartTagsAfterAStreamsEndInAnExpansionMoveNothing) {
    Session s("<ST:F,FOFO>Body<FO>Foot<CS:F>tail</FO> more body" + std::string(3000, 'y') + "<BD+>z");
    Session::Fill first = s.fillOnce(2000);
    ASSERT_LT(first.percent, 100);
    for (int round = 0; round < 2; ++round) {
        const std::vector<std::string> footer = texts(s.readPart(1));
        ASSERT_FALSE(footer.empty()) << "round " << round;
        EXPECT_EQ(footer.front(), "\"Foot\"") << "round " << round;
    }
    const Lines all = Session::print(first.bytes + s.fillToEnd(), true);
    EXPECT_EQ(countLines(all, kFooterAnnounced), 1u);
}

// A document whose footer definitions all come from definition strings, read in
// style-reference mode one byte at a time with one fill of 4700 bytes and the footer
// stream opened after it: the main text keeps its three footer announcements.
TEST(PartStreams, FooterStreamOfExpandedDefinitionsLeavesTheMainText) {
    std::string doc;
    {
        const std::string here = __FILE__;
        std::ifstream in(here.substr(0, here.find_last_of("/\\") + 1) + "data/stream-read-changes-main.fff",
                         std::ios::binary);
        ASSERT_TRUE(in) << "fixture missing";
        doc.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fffhost::RunOptions plainRun;
    plainRun.flags = 0x10;
    plainRun.readParts = false;
    const fffhost::RunResult plain = fffhost::runDocument(api(), doc, plainRun);
    ASSERT_TRUE(plain.clean()) << plain.report();
    const Lines expected = splitLines(fffhost::printRecords(fffhost::mergeText(plain.records)));
    ASSERT_EQ(countLines(expected, kFooterAnnounced), 3u);

    fffhost::RunOptions withParts = plainRun;
    withParts.readParts = true;
    withParts.chunk = 1;
    withParts.bufferSize = 4700;
    const fffhost::RunResult read = fffhost::runDocument(api(), doc, withParts);
    ASSERT_TRUE(read.clean()) << read.report();
    EXPECT_FALSE(read.parts.empty());
    EXPECT_EQ(splitLines(fffhost::printRecords(fffhost::mergeText(read.records))), expected);
}

struct PartsCase {
    const char *name;
    const char *document;
    Lines main;                // the main records after the first flush's fixed part
    std::vector<Lines> parts;  // the streams read for the announcements, in order
};

class Definitions : public ::testing::TestWithParam<PartsCase> {};

// The main text as a host reads it (streams read between fills, after the fill that
// announced them): what is announced, what the page setup says, what a stream reads.
TEST_P(Definitions, AnnouncedAndRead) {
    const PartsCase &k = GetParam();
    fffhost::RunResult r = fffhost::runDocument(api(), k.document);
    ASSERT_TRUE(r.clean()) << r.report();
    ASSERT_TRUE(r.finished);
    Lines main = splitLines(fffhost::printRecords(fffhost::mergeText(r.records)));
    EXPECT_EQ(main, k.main);
    ASSERT_EQ(r.parts.size(), k.parts.size());
    for (size_t i = 0; i < r.parts.size(); ++i) {
        EXPECT_TRUE(r.parts[i].finished) << i;
        EXPECT_EQ(splitLines(fffhost::printRecords(fffhost::mergeText(r.parts[i].records))), k.parts[i]) << i;
    }
}

const Lines kPage0 = {
    "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=0 footer=-1"};
const Lines kPageF0 = {
    "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=-1 footer=0"};
const Lines kPageNone = {
    "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=-1 footer=-1"};
const Lines kRest = {"indents i1=720 i2=720 i3=0 align=left", "para-spacing before=0 after=0",
                     "line-spacing single", "font index=0 size=10"};

INSTANTIATE_TEST_SUITE_P(
    Table, Definitions,
    ::testing::Values(
        PartsCase{"one",
                  "<HE>Top</HE>Body",
                  join({{kHeaderAnnounced}, kPage0, kRest, {"text \"Body\""}}),
                  {{"text \"Top\""}}},
        PartsCase{"footer",
                  "<FO>Bottom</FO>Body",
                  join({{kFooterAnnounced}, kPageF0, kRest, {"text \"Body\""}}),
                  {{"text \"Bottom\""}}},
        // The announcement waits for a flush; after the first one only a change brings it.
        PartsCase{
            "afterText",
            "Intro<HE>x</HE>Body<BD+>b",
            join(
                {kPageNone,
                 kRest,
                 {"text \"IntroBody\"", kHeaderAnnounced,
                  "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=0 footer=-1",
                  "attr +bold", "text \"b\""}}),
            // Read after the fill that announced it: the main text had sent bold.
            {{"attr -bold", "text \"x\""}}},
        PartsCase{"emptyBody", "<HE>\r\n<BD+></HE>Body", join({kPageNone, kRest, {"text \"Body\""}}), {}},
        PartsCase{"graphicIsContent", "<HE><GR></HE>Body", join({kPageNone, kRest, {"text \"Body\""}}), {}},
        PartsCase{"pageNumberIsContent",
                  "<HE><GP></HE>Body",
                  join({{kHeaderAnnounced}, kPage0, kRest, {"text \"Body\""}}),
                  {{"page-number"}}},
        // Two definitions before a flush: the latest is announced, once.
        PartsCase{"twoBeforeAFlush",
                  "<HE>A</HE><HE>B</HE>Body",
                  join({{kHeaderAnnounced}, kPage0, kRest, {"text \"Body\""}}),
                  {{"text \"B\""}}},
        // A new definition after the first was announced is announced again, once;
        // the page setup is not repeated by later flushes.
        PartsCase{
            "secondAfterAnnouncement",
            "<HE>A</HE>x<BD+><HE>B</HE>y<BD->z<IT+>w",
            join(
                {{kHeaderAnnounced},
                 kPage0,
                 kRest,
                 {"text \"x\"", kHeaderAnnounced,
                  "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=0 footer=-1",
                  "attr +bold", "text \"y\"", "attr -bold", "text \"z\"", "attr +italic", "text \"w\""}}),
            {{"attr -italic", "text \"B\""}, {"attr -italic", "text \"B\""}}},
        // An empty later definition: the page setup says no header from there on.
        PartsCase{
            "emptyAfterAnnouncement",
            "<HE>A</HE>x<BD+><HE>\r\n</HE>y<BD->z",
            join(
                {{kHeaderAnnounced},
                 kPage0,
                 kRest,
                 {"text \"x\"",
                  "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=-1 footer=-1",
                  "attr +bold", "text \"y\"", "attr -bold", "text \"z\""}}),
            {{"text \"A\""}}},
        // The stream ends where the main text's skip ended, though its own scanner reads
        // the closing text into a longer tag.
        PartsCase{"strayClosingText",
                  "<HE>Top</H more</HE>Body<PB>More text",
                  join({{kHeaderAnnounced},
                        kPage0,
                        kRest,
                        {"text \"Body\"", "break", "para-end", "text \"More text\""}}),
                  {{"text \"Top\""}}},
        PartsCase{"strayCutsATag",
                  "<FO>Foot <BD+</FO>Body",
                  join({{kFooterAnnounced}, kPageF0, kRest, {"text \"Body\""}}),
                  {{"text \"Foot \""}}},
        PartsCase{
            "strayInTheEarlierText",
            "<HE>A</H x</HE>x<BD+><HE>\r\n</HE>y<BD->z",
            join(
                {{kHeaderAnnounced},
                 kPage0,
                 kRest,
                 {"text \"x\"",
                  "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=-1 footer=-1",
                  "attr +bold", "text \"y\"", "attr -bold", "text \"z\""}}),
            {{"text \"A\""}}},
        // Defined at the end, after the last flush: announced before the main text's
        // 100, as a flush would, with the page setup carrying the state.
        PartsCase{"footerAtTheEnd",
                  "Body<FO>Foot</FO> more",
                  join({kPageNone, kRest, {"text \"Body more\"", kFooterAnnounced}, kPageF0}),
                  {{"text \"Foot\""}}},
        PartsCase{"footerAfterTheLastParagraphEnd",
                  "Body<PB><FO>Foot</FO>",
                  join({kPageNone, kRest, {"text \"Body\"", "break", "para-end", kFooterAnnounced}, kPageF0}),
                  {{"text \"Foot\""}}},
        PartsCase{"headerAtTheEnd",
                  "Body<HE>Top</HE>",
                  join({kPageNone, kRest, {"text \"Body\"", kHeaderAnnounced}, kPage0}),
                  {{"text \"Top\""}}},
        // The end of the file ends an unclosed definition as it ends its text.
        PartsCase{"unclosedAtTheEnd",
                  "Body<HE>Top</H",
                  join({kPageNone, kRest, {"text \"Body\"", kHeaderAnnounced}, kPage0}),
                  {{"text \"Top\""}}},
        PartsCase{
            "emptyUnclosedAtTheEnd", "Body<HE>\r\n</H", join({kPageNone, kRest, {"text \"Body\""}}), {}},
        PartsCase{"emptyAtTheEnd", "Body<HE>\r\n<BD+></HE>", join({kPageNone, kRest, {"text \"Body\""}}), {}},
        PartsCase{
            "bothAtTheEnd",
            "Body<HE>H</HE><FO>F</FO>",
            join(
                {kPageNone,
                 kRest,
                 {"text \"Body\"", kHeaderAnnounced, kFooterAnnounced,
                  "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=0 footer=0"}}),
            {{"text \"H\""}, {"text \"F\""}}},
        // Nothing flushed at all: the announcement and the page setup are all there is.
        PartsCase{"onlyAFooter",
                  "<FO>Foot</FO>",
                  join({{kFooterAnnounced}, kPageF0}),
                  {join({{"page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=-1 "
                          "footer=-2"},
                         kRest,
                         {"text \"Foot\""}})}},
        PartsCase{
            "both",
            "<HE>H</HE><FO>F</FO>Body",
            join(
                {{kHeaderAnnounced, kFooterAnnounced},
                 {"page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=0 footer=0"},
                 kRest,
                 {"text \"Body\""}}),
            {{"text \"H\""}, {"text \"F\""}}}),
    [](const ::testing::TestParamInfo<PartsCase> &info) { return std::string(info.param.name); });

// A fill whose buffer has no room left for the announcement made at the end hands it
// to the next fill, which reports the 100; the records are those of a large buffer.
TEST(PartStreams, AnnouncementAtTheEndThatDoesNotFitComesWithTheNextFill) {
    const std::string doc = "Body<FO>Foot</FO>";
    Session whole(doc);
    const std::string all = whole.fillToEnd();
    const size_t announcementAt = all.size() - 11 - 38;  // the announcement and the page setup
    ASSERT_EQ(Session::print(all.substr(announcementAt)).front(), kFooterAnnounced);
    Session s(doc);
    const Session::Fill first = s.fillOnce(static_cast<uint32_t>(announcementAt) + 5);
    EXPECT_EQ(first.rc, FFF_OK);
    EXPECT_LT(first.percent, 100);
    const Session::Fill second = s.fillOnce();
    EXPECT_EQ(second.rc, FFF_OK);
    EXPECT_EQ(second.percent, 100);
    EXPECT_EQ(first.bytes + second.bytes, all);
    EXPECT_EQ(s.fillOnce().written, 0) << "the end is final";
}

// The stream of an empty later definition is not read by a host that follows the
// page setup; a host that opens it anyway gets the latest text that had content.
TEST(PartStreams, EmptyLaterDefinitionLeavesTheEarlierTextReadable) {
    Session s("<HE>Earlier</HE>x<BD+><HE>\r\n</HE>y");
    Lines main = s.readToEnd();
    EXPECT_EQ(countLines(main, kHeaderAnnounced), 1u);
    EXPECT_EQ(texts(s.readPart(0)), (std::vector<std::string>{"\"Earlier\""}));
    // The page setup after the empty definition says: no header from here on.
    size_t last = 0;
    for (size_t i = 0; i < main.size(); ++i)
        if (main[i].rfind("page ", 0) == 0) last = i;
    EXPECT_NE(main[last].find("header=-1"), std::string::npos) << main[last];
}

TEST(PartStreams, NeverDefinedStartsAtTheDocumentsStart) {
    Session s("Body<HE>late</HE>");
    // Opened before any definition: read from offset 0 until the first closing HE.
    EXPECT_EQ(fffOpenStream(s.c, 0, 0), FFF_OK);
    Lines part = s.readToEnd();
    EXPECT_EQ(texts(part), (std::vector<std::string>{"\"Body\"", "\"late\""}));
    EXPECT_EQ(fffCloseStream(s.c, 0), FFF_OK);
    EXPECT_EQ(texts(s.readToEnd()), (std::vector<std::string>{"\"Body\""}));
}

// ---- reading a stream ---------------------------------------------------------------------

// The main text read with a first fill that stops before its end, `between` called
// after it (streams opened, read, closed), and the rest: the main records must be
// those of a run that never opened a stream, so nothing the stream did reached the
// main text's state.
void expectMainAsWithoutStreams(const std::string &doc, const std::function<void(Session &)> &between,
                                uint32_t flags = 0) {
    Session s(doc, flags);
    Session::Fill first = s.fillOnce(2000);
    ASSERT_EQ(first.rc, FFF_OK);
    ASSERT_LT(first.percent, 100) << "the first fill must stop inside the document";
    between(s);
    const Lines all = Session::print(first.bytes + s.fillToEnd(), true);
    fffhost::RunOptions noParts;
    noParts.readParts = false;
    noParts.flags = flags;
    fffhost::RunResult plain = fffhost::runDocument(api(), doc, noParts);
    ASSERT_TRUE(plain.clean()) << plain.report();
    EXPECT_EQ(all, splitLines(fffhost::printRecords(fffhost::mergeText(plain.records))));
}

TEST(PartStreams, HeaderStreamThenTheMainTextGoesOn) {
    Session s("<HE>Top</HE>Body<CR>more words");
    Session::Fill first = s.fillOnce(200);  // stops after the first flush and Body
    ASSERT_LT(first.percent, 100);
    Lines main = Session::print(first.bytes);
    ASSERT_EQ(main.front(), kHeaderAnnounced);

    // The header's text, from where its definition began (offset 0), to its end;
    // after the end fills write nothing until the stream is closed.
    EXPECT_EQ(fffOpenStream(s.c, 0, 0), FFF_OK);
    Session::Fill part = s.fillOnce();
    EXPECT_EQ(part.percent, 100);
    EXPECT_EQ(Session::print(part.bytes), (Lines{"text \"Top\""}));
    Session::Fill after = s.fillOnce();
    EXPECT_EQ(after.rc, FFF_OK);
    EXPECT_EQ(after.written, 0);
    EXPECT_EQ(after.percent, 100);
    EXPECT_EQ(fffCloseStream(s.c, 0), FFF_OK);

    // The stream did not advance the main position, and the announced header is not
    // announced again: the main text goes on as without the stream.

    const Lines rest = Session::print(first.bytes + s.fillToEnd(), true);
    fffhost::RunResult plain = fffhost::runDocument(api(), "<HE>Top</HE>Body<CR>more words");
    EXPECT_EQ(rest, splitLines(fffhost::printRecords(fffhost::mergeText(plain.records))));
}

// A stream starts from the default formats and writes only what differs from what
// the main text had sent; the main text's formats come back after it.
TEST(PartStreams, StreamFormatsStartFromTheDefaults) {
    // After the stream the main text is still bold, not italic, and has bold as sent:
    // IT- changes nothing, BD- takes bold back.
    const std::string doc = "<BD+><FO>F<IT+>i</FO>bold" + std::string(3000, 'y') + "<IT-><BD-><UN+>z";
    expectMainAsWithoutStreams(doc, [](Session &s) {
        EXPECT_EQ(s.readPart(1), (Lines{"attr -bold", "text \"F\"", "attr +italic", "text \"i\""}));
    });
    const Lines main = splitLines(fffhost::printRecords(fffhost::runDocument(api(), doc).records));
    EXPECT_EQ(countLines(main, "attr "), 3u) << "+bold, -bold and +underline only";
}

TEST(PartStreams, TitleAndPageNumberOnlyInsideAStream) {
    Session s("<TT:Annual report><HE>p. <GP> of <GI></HE><GI><GP>Body");
    Lines main = s.readToEnd();
    EXPECT_EQ(texts(main), (std::vector<std::string>{"\"Body\""}));
    EXPECT_EQ(countLines(main, "page-number"), 0u);
    EXPECT_EQ(s.readPart(0),
              (Lines{"text \"p. \"", "page-number", "text \" of \"", "text \"Annual report\""}));
}

TEST(PartStreams, TitleFlushesPendingFormattingFirst) {
    Session s("<TT:T><FO><BD+><GI><IT+><GP></FO>x");
    s.readToEnd();
    EXPECT_EQ(s.readPart(1), (Lines{"attr +bold", "text \"T\"", "attr +italic", "page-number"}));
}

TEST(PartStreams, TitleWithoutTitleWritesNothingAndAnEmptyTitleAnEmptyRecord) {
    Session none("<HE>a<GI>b</HE>x");
    none.readToEnd();
    EXPECT_EQ(none.readPart(0), (Lines{"text \"a\"", "text \"b\""}));
    Session empty("<TT:><HE>a<GI>b</HE>x");
    empty.readToEnd();
    EXPECT_EQ(fffOpenStream(empty.c, 0, 0), FFF_OK);
    auto recs = fffhost::decodeRecords(empty.fillToEnd());
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[1].as<fffhost::RecText>().text, "");
    EXPECT_EQ(fffCloseStream(empty.c, 0), FFF_OK);
}

TEST(PartStreams, LongTitleIsWrittenInRecordsOfAWindowAtMost) {
    const std::string title(5000, 't');
    Session s("<HE><GI></HE>x");
    s.readToEnd();
    // The title as a definition file could bring it: longer than any window.
    dispatchTag(s.c, "TT", title.data(), static_cast<int32_t>(title.size()));
    EXPECT_EQ(fffOpenStream(s.c, 0, 0), FFF_OK);
    auto recs = fffhost::decodeRecords(s.fillToEnd());
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].as<fffhost::RecText>().text.size(), 4096u);
    EXPECT_EQ(recs[1].as<fffhost::RecText>().text.size(), 5000u - 4096u);
    EXPECT_EQ(fffCloseStream(s.c, 0), FFF_OK);
}

TEST(PartStreams, LinkOpenInTheMainTextIsSetAsideForTheStream) {
    // The stream has no link open (its </JL> writes no link end);
    // the main text's link is open again after it and ends with its </JL>.
    const std::string doc =
        "<HE>Top</JL>x</HE><JL:,dest>link text" + std::string(3000, 'y') + "</JL>after<JD:dest>";
    expectMainAsWithoutStreams(doc, [](Session &s) {
        const Lines part = s.readPart(0);
        EXPECT_EQ(texts(part), (std::vector<std::string>{"\"Top\"", "\"x\""}));
        EXPECT_EQ(countLines(part, "link"), 0u);
    });
    const Lines main = splitLines(fffhost::printRecords(fffhost::runDocument(api(), doc).records));
    EXPECT_EQ(countLines(main, "link end"), 1u);
}

// A link or style a header leaves open does not end up in the main text.
TEST(PartStreams, LinkLeftOpenInAStreamStaysThere) {
    Session s("<HE><JL:,x>Top<QL:q></HE>Body");
    s.readToEnd();
    Lines part = s.readPart(0);
    EXPECT_EQ(part.front(), "link start id=1 colour=rgb(0,0,153) cursor=yes");
    // Nor does one a stream left open, read between fills of the main text.
    const std::string doc = "<HE><JL:,x>Top<QL:q><ST:S,BD+><CS:S></HE>Body" + std::string(3000, 'y') +
                            "</JL></QL></CS>after<EL>end<JD:x>";
    expectMainAsWithoutStreams(doc, [](Session &t) { t.readPart(0); });
}

TEST(PartStreams, OtherWhichSavesAndResetsWithoutSeekingOrReading) {
    Session s("<BD+>Body");
    s.readToEnd();
    const uint64_t seeks = s.stream_->counters().seeks;
    EXPECT_EQ(fffOpenStream(s.c, 2, 0), FFF_OK);
    EXPECT_EQ(s.stream_->counters().seeks, seeks);
    EXPECT_EQ(fffCloseStream(s.c, 0), FFF_OK);
}

// ---- definitions made in a header or footer text ---------------------------------------

// What a part's text defines serves its stream; the main text's definition of the same
// name stays the main text's.
struct OwnDefinitionCase {
    const char *name;
    const char *document;
    int32_t which;
    uint32_t flags;
    std::vector<std::string> inStream;     // lines the stream has
    std::vector<std::string> notInStream;  // and lines it has not
};

void PrintTo(const OwnDefinitionCase &k, std::ostream *os) { *os << k.name; }

class OwnDefinitions : public ::testing::TestWithParam<OwnDefinitionCase> {};

TEST_P(OwnDefinitions, ServeTheirStream) {
    const OwnDefinitionCase &k = GetParam();
    Session s(k.document, k.flags);
    const Lines main = s.readToEnd();
    const Lines part = s.readPart(k.which);
    for (const std::string &line : k.inStream)
        EXPECT_EQ(countLines(part, line), 1u) << line << "\n" << ::testing::PrintToString(part);
    for (const std::string &line : k.notInStream)
        EXPECT_EQ(countLines(part, line), 0u) << line << "\n" << ::testing::PrintToString(part);
    // A second reading is the first one again.
    EXPECT_EQ(s.readPart(k.which), part);
    // The main text never saw them: it has what it defined itself, and a style or an
    // object only a stream defined applies nothing there.
    EXPECT_EQ(countLines(main, "attr +bold"), 0u) << ::testing::PrintToString(main);
    EXPECT_EQ(countLines(main, "object "), 0u) << ::testing::PrintToString(main);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OwnDefinitions,
    ::testing::Values(OwnDefinitionCase{"headerStyle",
                                        "<HE><PD:H,BD+><CS:H>Top</CS></HE>Body<CS:H>b</CS>",
                                        0,
                                        0,
                                        {"attr +bold", "text \"Top\""},
                                        {}},
                      OwnDefinitionCase{"headerStyleReference",
                                        "<HE><PD:H,BD+><CS:H>Top</CS></HE>Body<CS:H>b</CS>",
                                        0,
                                        0x10,
                                        {"attr +bold", "style-ref char id=0"},
                                        {}},
                      OwnDefinitionCase{"footerParagraphStyle",
                                        "<FO><PA:P,JU:CT,BD+><PS:P>Foot</FO>Body<PS:P>b",
                                        1,
                                        0,
                                        {"attr +bold", "text \"Foot\""},
                                        {}},
                      // The header's S hides the main text's S in the header only.
                      OwnDefinitionCase{"sameNameAsTheMainText",
                                        "<ST:S,IT+><HE><ST:S,BD+><CS:S>Top</CS></HE>Body <CS:S>main</CS>",
                                        0,
                                        0,
                                        {"attr +bold"},
                                        {"attr +italic"}},
                      // An object the footer defines is found by the footer's OB only.
                      OwnDefinitionCase{
                          "footerObject",
                          "<FO><OD:Pic,Bitmap,\"pic.bmp\"><OB:Pic,x,1,1>Foot</FO>Body<OB:Pic,x,1,1>",
                          1,
                          0,
                          {"object path=\"pic.bmp\" length1=1440 length2=1440"},
                          {}},
                      // A style of the main text defined before the header still serves it.
                      OwnDefinitionCase{"mainTextStyle",
                                        "<ST:S,IT+><HE><ST:T,BD+><CS:S>Top</CS></HE>Body",
                                        0,
                                        0,
                                        {"attr +italic"},
                                        {"attr +bold"}}),
    [](const ::testing::TestParamInfo<OwnDefinitionCase> &info) { return std::string(info.param.name); });

// Style-reference mode: a part's definition is registered once however often its
// stream is read, its id leaves the main text's numbering alone, and every
// registration the host was sent stays valid until fffFreeContext, also of a part's
// earlier text that a later definition replaced.
struct Releases {
    static inline HostReleaseFn forward = nullptr;
    static inline std::vector<const void *> *released = nullptr;
    static void FFF_CALL release(void **heap, void *block) {
        if (released) released->push_back(block);
        forward(heap, block);
    }
};

TEST(PartDefinitionsRegistration, OnceAndUntilTheContextIsFreed) {
    const std::string doc =
        "<HE><ST:H,BD+><CS:H>One</CS></HE>First<PB><ST:M,IT+><CS:M>m</CS><PB>"
        "<HE><ST:H,UN+><CS:H>Two</CS></HE>Second<PB><ST:N,IT+><CS:N>n</CS> end.";
    std::vector<std::string> names;
    std::vector<const void *> held;  // the name records of every registration
    std::vector<const void *> released;
    {
        Session s(doc, 0x10);
        s.notify.setListener([&](const fffhost::NotifyCall &call) {
            if (call.code != FFF_NOTIFY_DEFINITION) return;
            names.push_back(call.defName);
            FffStyleRegistration reg;
            ASSERT_EQ(call.registrationRaw.size(), sizeof reg);
            std::memcpy(&reg, call.registrationRaw.data(), sizeof reg);
            held.push_back(reg.names);
            held.push_back(reg.block);
        });
        HostServices *table = s.heap.services();
        Releases::forward = table->release;
        Releases::released = &released;
        table->release = &Releases::release;

        Lines main;
        std::vector<Lines> headers;
        for (int i = 0; i < 100; ++i) {
            Session::Fill f = s.fillOnce(300);
            ASSERT_EQ(f.rc, FFF_OK);
            const Lines lines = Session::print(f.bytes);
            main.insert(main.end(), lines.begin(), lines.end());
            // Each header text read twice after its announcement.
            if (countLines(lines, kHeaderAnnounced) > 0) {
                headers.push_back(s.readPart(0));
                EXPECT_EQ(s.readPart(0), headers.back());
            }
            if (f.percent >= 100) break;
        }
        ASSERT_EQ(headers.size(), 2u);
        EXPECT_EQ(countLines(headers[0], "attr +bold"), 1u);
        EXPECT_EQ(countLines(headers[1], "attr +underline"), 1u);
        EXPECT_EQ(countLines(headers[1], "attr +bold"), 0u) << "the first header's H is gone";
        // The main text numbers its styles M and N 0 and 1 as without the headers.
        EXPECT_EQ(countLines(main, "style-ref char id=0"), 1u) << ::testing::PrintToString(main);
        EXPECT_EQ(countLines(main, "style-ref char id=1"), 1u) << ::testing::PrintToString(main);
        EXPECT_EQ(names, (std::vector<std::string>{"H", "M", "H", "N"}));
        for (const void *p : held)
            EXPECT_EQ(std::count(released.begin(), released.end(), p), 0) << "released before fffFreeContext";
        ASSERT_EQ(fffFreeContext(s.c), FFF_OK);
        s.c = nullptr;
        for (const void *p : held) EXPECT_EQ(std::count(released.begin(), released.end(), p), 1);
        Releases::released = nullptr;
    }
}

// The main text after a stream is the main text without one, however the stream was
// read and whenever it was closed. Every mode a stream could leave behind is tried.
struct IsolationCase {
    const char *name;
    const char *document;
    uint32_t flags = 0;
};

class StreamIsolation : public ::testing::TestWithParam<IsolationCase> {};

const char *const kPartsDefining =
    "<HE><ST:S,BD+><PA:P,JU:CT><OD:o,\"x.bmp\"><PS:P><CS:S>Head</CS></HE>"
    "<FO><PD:F,UN+><CS:F>Foot</CS><CS:S>s</CS></FO>Main <CS:S>styled</CS> text <CS:F>f</CS> that"
    " runs on<ST:S,IT+><PS:P> and <CS:S>on</CS><PA:P,JU:RT><PS:P> to the end.";

TEST_P(StreamIsolation, MainTextGoesOnAsWithoutTheStream) {
    const std::string doc = GetParam().document;
    fffhost::RunOptions noParts;
    noParts.readParts = false;
    noParts.flags = GetParam().flags;
    fffhost::RunResult plain = fffhost::runDocument(api(), doc, noParts);
    ASSERT_TRUE(plain.clean()) << plain.report();
    const Lines expected = splitLines(fffhost::printRecords(fffhost::mergeText(plain.records)));

    // With each stream read completely after each main fill of 256 bytes, and with each
    // stream closed after its first fill of 40 bytes (before its closing tag).
    for (uint32_t partBuffer : {65536u, 40u}) {
        for (int32_t which : {0, 1}) {
            Session s(doc, GetParam().flags);
            std::string mainBytes;
            for (int i = 0; i < 1000; ++i) {
                Session::Fill f = s.fillOnce(256);
                ASSERT_EQ(f.rc, FFF_OK);
                mainBytes += f.bytes;
                ASSERT_EQ(fffOpenStream(s.c, which, 0), FFF_OK);
                if (partBuffer == 65536u)
                    s.fillToEnd(partBuffer);
                else
                    s.fillOnce(partBuffer);
                ASSERT_EQ(fffCloseStream(s.c, 0), FFF_OK);
                if (f.percent >= 100) break;
            }
            EXPECT_EQ(Session::print(mainBytes, true), expected)
                << "which " << which << ", stream buffer " << partBuffer;
        }
    }
}

// Read before the first fill, a stream runs the first flush (its own) while the main
// text has sent nothing yet: the main text's first flush must still send every group
// (indents, spacing, line spacing, font), as it does when no stream is read.
TEST_P(StreamIsolation, MainTextIsTheSameWhenAStreamIsReadBeforeTheFirstFill) {
    const std::string doc = GetParam().document;
    fffhost::RunOptions noParts;
    noParts.readParts = false;
    noParts.flags = GetParam().flags;
    fffhost::RunResult plain = fffhost::runDocument(api(), doc, noParts);
    ASSERT_TRUE(plain.clean()) << plain.report();
    const Lines expected = splitLines(fffhost::printRecords(fffhost::mergeText(plain.records)));
    // The records a stream read first used to take from the main text: its first
    // flush's indents, spacing, line spacing and font.
    for (const char *kind : {"indents ", "para-spacing ", "line-spacing ", "font "}) {
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [kind](const std::string &l) {
            return l.rfind(kind, 0) == 0;
        })) << kind;
    }

    for (uint32_t partBuffer : {65536u, 40u}) {
        for (int32_t which : {0, 1, 2}) {
            Session s(doc, GetParam().flags);
            ASSERT_EQ(fffOpenStream(s.c, which, 0), FFF_OK);
            if (partBuffer == 65536u)
                s.fillToEnd(partBuffer);
            else
                s.fillOnce(partBuffer);
            ASSERT_EQ(fffCloseStream(s.c, 0), FFF_OK);
            EXPECT_EQ(Session::print(s.fillToEnd(256), true), expected)
                << "which " << which << ", stream buffer " << partBuffer;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamIsolation,
    ::testing::Values(
        IsolationCase{"plain",
                      "<HE>Top <BD+>words</HE><FO>Foot<JL:,d>er</FO>Body text<BD+> bold<CR>and more."},
        // Streams whose closing tag is never dispatched run to the document's end.
        IsolationCase{"noteInHeader", "<HE>a<NT>n</HE><FO>f</FO>Main<IT+> text that runs on for a while."},
        IsolationCase{"hiddenInFooter", "<FO>f<HD+>h</FO><HE>h</HE>Main text, and more of it, <BD+>bold."},
        IsolationCase{"commentInHeader",
                      "<HE>a<CM:c>b<BR>c</CM>d</HE>Main<CR>text<UN+> that goes on and on."},
        IsolationCase{"popupInHeader", "<HE>a<PW:p>b</HE>Main text <IT+>and the rest of it."},
        IsolationCase{"mainNote",
                      "<HE>Top</HE>Main<NT>a note that runs <BD+>past several fills of the main</NT> end."},
        IsolationCase{"mainHidden",
                      "<HE>Top</HE>Main<HD+>hidden text that runs past several fills<HD-> end."},
        IsolationCase{"mainComment",
                      "<HE>Top</HE>Main<CM>a comment that runs past several fills</CM> end<BD+>x."},
        IsolationCase{"mainLinks", "<HE>Top</HE><JL:,a>jump<PW:p>pop<LT>up</PW><OL:o>obj</OL></JL> end."},
        IsolationCase{"pendingDestination",
                      "<HE>Top</HE><JL:,a>link <JD:b>text that runs on past a fill</JL> end."},
        IsolationCase{
            "borders",
            "<HE>Top</HE><FO><BR:0.02,0.02,0.02,0.02,0,0,0,DC,1>Foot</FO><BR:0.01,0.01,0.01,0.01,0,0,0,DC,1>"
            "Bordered paragraph text that runs long<PB>Plain text after it.<PB>"},
        IsolationCase{"styleReferences",
                      "<ST:S,BD+><PA:P,IN:1,1,1><HE><PS:P><CS:S>Head</CS></HE><FO><CS:S>Foot</FO>"
                      "Main <CS:S>styled text across fills</CS> and <PS:P>the rest of the main text.",
                      0x10},
        IsolationCase{"definitionsBeforeTheHeader",
                      "<ST:Emph,IT+><PD:Strong,BD+><JD:Top>Intro <CS:Emph>e</CS><HE><CS:Strong>Head</CS></HE>"
                      "Main <CS:Strong>strong</CS> text<CR><JL:,Top>link</JL> and <CS:Emph>more</CS>.",
                      0x10},
        // Definitions inside the parts, of names the main text defines later or not at all.
        IsolationCase{"definitionsInsideParts", kPartsDefining},
        IsolationCase{"definitionsInsidePartsReferenced", kPartsDefining, 0x10}),
    [](const ::testing::TestParamInfo<IsolationCase> &info) { return std::string(info.param.name); });

// Opened while the main text is inside a note, hidden text, a popup or a comment
// still to come, the stream reads its own text; the main text keeps its mode.
TEST(PartStreams, MainModesDoNotReachTheStream) {
    for (const char *tail : {"<NT>unclosed note", "<HD+>unclosed hidden", "<PW:p>unclosed popup", "<CM:c>"}) {
        SCOPED_TRACE(tail);
        // The main text ends inside the mode: a fill never stops inside one, since
        // dropped text fills no buffer. The stream reads its own text, as often as
        // it is opened, and the main text stays finished.
        Session s(std::string("<HE>Top</HE>Body") + tail);
        EXPECT_EQ(texts(s.readToEnd()), (std::vector<std::string>{"\"Body\""}));
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(texts(s.readPart(0)), (std::vector<std::string>{"\"Top\""}));
        Session::Fill after = s.fillOnce();
        EXPECT_EQ(after.written, 0);
        EXPECT_EQ(after.percent, 100);
    }
}

// A header defined after the one being read, still waiting for its announcement
// when the host opens the stream, is announced in the main text afterwards.
TEST(PartStreams, PendingAnnouncementSurvivesAStream) {
    Session s("<HE>A</HE>x<HE>B</HE>" + std::string(3000, 'y') + "<BD+>z");
    Session::Fill f = s.fillOnce(2000);
    ASSERT_LT(f.percent, 100);
    // A is announced; B waits for the next flush.
    ASSERT_EQ(countLines(Session::print(f.bytes), kHeaderAnnounced), 1u);
    EXPECT_EQ(texts(s.readPart(0)), (std::vector<std::string>{"\"B\""}));
    Lines rest = s.readToEnd();
    EXPECT_EQ(countLines(rest, kHeaderAnnounced), 1u);
}

// Host misuse changes nothing: an open while a stream is open (it would set the
// stream's state aside as the main text's) and a close with no stream open (also
// after an open that failed) both return 6, and the main text reads on unchanged.
TEST(PartStreams, SecondOpenAndCloseWithoutOpenAreRefused) {
    const std::string doc =
        "<HE>H<BD+>h</HE><FO>F<IT+>f</FO><UN+>Body<CR>more <BD+>text" + std::string(600, 'x');
    Session plain(doc);
    const Lines expected = Session::print(plain.fillToEnd(256), true);
    {
        Session s(doc);
        Session::Fill first = s.fillOnce(256);
        ASSERT_EQ(first.rc, FFF_OK);
        EXPECT_EQ(fffOpenStream(s.c, 0, 0), FFF_OK);
        s.fillToEnd();
        std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(s.c),
                                    reinterpret_cast<uint8_t *>(s.c) + sizeof *s.c);
        EXPECT_EQ(fffOpenStream(s.c, 1, 0), FFF_FAILED);
        EXPECT_EQ(std::memcmp(before.data(), s.c, sizeof *s.c), 0);
        EXPECT_EQ(fffCloseStream(s.c, 0), FFF_OK);
        EXPECT_EQ(Session::print(first.bytes + s.fillToEnd(256), true), expected);
    }
    {
        Session s(doc);
        Session::Fill first = s.fillOnce(256);
        s.stream_->failSeek(1);
        EXPECT_EQ(fffOpenStream(s.c, 0, 0), FFF_FAILED);
        std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(s.c),
                                    reinterpret_cast<uint8_t *>(s.c) + sizeof *s.c);
        const uint64_t seeks = s.stream_->counters().seeks;
        EXPECT_EQ(fffCloseStream(s.c, 0), FFF_FAILED);
        EXPECT_EQ(std::memcmp(before.data(), s.c, sizeof *s.c), 0);
        EXPECT_EQ(s.stream_->counters().seeks, seeks);
        EXPECT_EQ(Session::print(first.bytes + s.fillToEnd(256), true), expected);
    }
}

// A value other than 0 and 1 names no text: the stream is empty (100 at once, no
// record, none later either) and the main text goes on as without it.
TEST(PartStreams, OtherWhichIsAnEmptyStream) {
    const std::string doc = "<HE>H</HE><BD+>Body<CR>and more text" + std::string(600, 'y');
    Session plain(doc);
    const Lines expected = Session::print(plain.fillToEnd(256), true);
    for (int32_t which : {2, -1, 255}) {
        Session s(doc);
        Session::Fill first = s.fillOnce(256);
        ASSERT_EQ(fffOpenStream(s.c, which, 0), FFF_OK) << which;
        for (int i = 0; i < 3; ++i) {
            Session::Fill f = s.fillOnce(256);
            EXPECT_EQ(f.rc, FFF_OK) << which;
            EXPECT_EQ(f.written, 0) << which;
            EXPECT_EQ(f.percent, 100) << which;
        }
        ASSERT_EQ(fffCloseStream(s.c, 0), FFF_OK) << which;
        EXPECT_EQ(Session::print(first.bytes + s.fillToEnd(256), true), expected) << which;
    }
}

TEST(PartStreams, FailedSeekOnOpenLeavesTheMainTextReading) {
    for (uint32_t failing : {1u, 2u}) {
        const std::string doc = "<HE>Top</HE>Body<CR>and a long rest of the main text to read";
        Session s(doc);
        Session::Fill f = s.fillOnce(200);
        ASSERT_LT(f.percent, 100);
        s.stream_->failSeek(failing);
        EXPECT_EQ(fffOpenStream(s.c, 0, 0), FFF_FAILED) << failing;
        s.stream_->failSeek(0);
        // No stream is open: a close is refused and does nothing (no seek).
        const uint64_t seeks = s.stream_->counters().seeks;
        EXPECT_EQ(fffCloseStream(s.c, 0), FFF_FAILED);
        EXPECT_EQ(s.stream_->counters().seeks, seeks);
        const Lines all = Session::print(f.bytes + s.fillToEnd(), true);
        fffhost::RunResult plain = fffhost::runDocument(api(), doc);
        EXPECT_EQ(all, splitLines(fffhost::printRecords(fffhost::mergeText(plain.records)))) << failing;
    }
}

// The main text's end is final. An open whose seek to the header fails and whose
// seeks back fail too leaves the document stream at its start; the main text, which
// had reported 100 at the stream's end (the size given is larger), must not read
// the document a second time.
TEST(PartStreams, TheMainTextStaysEndedWhenAFailedOpenCannotSeekBack) {
    const std::string doc = "<HE>Top</HE>Body<CR>and the rest of the main text";
    Session s(doc, 0, "", static_cast<uint32_t>(doc.size()) + 100);
    const Lines all = Session::print(s.fillToEnd(), true);
    ASSERT_FALSE(all.empty());
    s.stream_->failSeeksFrom(2);  // the open's seek to the start works, every later one fails
    EXPECT_EQ(fffOpenStream(s.c, 0, 0), FFF_FAILED);
    for (int i = 0; i < 3; ++i) {
        Session::Fill f = s.fillOnce();
        EXPECT_EQ(f.written, 0) << i;
        EXPECT_EQ(f.percent, 100) << i;
    }
}

// An open whose seek to the header fails and whose seek back to the main text fails
// too leaves the document stream at its start. The fills after it report 6 and
// write nothing while the seek keeps failing; once it works, the main text goes on
// where it stood and is that of a run without the failure.
TEST(PartStreams, AFailedOpenThatCannotSeekBackMakesFillsFailUntilTheSeekWorks) {
    const std::string doc =
        "<HE>Top</HE>Body<CR>and the rest of the main text " + std::string(6000, 'x') + " end";
    Session s(doc);
    Session::Fill f = s.fillOnce(300);
    ASSERT_LT(f.percent, 100);
    s.stream_->failSeeksFrom(2);  // the open's seek to the start works, every later one fails
    EXPECT_EQ(fffOpenStream(s.c, 0, 0), FFF_FAILED);
    for (int i = 0; i < 2; ++i) {
        Session::Fill failed = s.fillOnce(300);
        EXPECT_EQ(failed.rc, FFF_FAILED) << i;
        EXPECT_EQ(failed.written, 0) << i;
        EXPECT_LT(failed.percent, 100) << i;
    }
    s.stream_->failSeek(0);
    const Lines all = Session::print(f.bytes + s.fillToEnd(), true);
    fffhost::RunResult plain = fffhost::runDocument(api(), doc);
    EXPECT_EQ(all, splitLines(fffhost::printRecords(fffhost::mergeText(plain.records))));
}

TEST(PartStreams, FailedSeekOnCloseRestoresNothingAndCanBeRetried) {
    // After the failed close the stream is still open (fills go on reporting its
    // end and write nothing); the retried close puts the bold main text back.
    const std::string doc = "<HE>Top</HE><BD+>Body" + std::string(3000, 'y') + "<BD-><IT+>z";
    expectMainAsWithoutStreams(doc, [](Session &s) {
        EXPECT_EQ(fffOpenStream(s.c, 0, 0), FFF_OK);
        s.fillToEnd();
        s.stream_->failSeek(2);
        EXPECT_EQ(fffCloseStream(s.c, 0), FFF_FAILED);
        Session::Fill still = s.fillOnce();
        EXPECT_EQ(still.written, 0);
        EXPECT_EQ(still.percent, 100);
        s.stream_->failSeek(0);
        EXPECT_EQ(fffCloseStream(s.c, 0), FFF_OK);
    });
}

// ---- comments, notes, hidden text, popups ---------------------------------------------------

struct HiddenCase {
    const char *argument;  // null: none
    int32_t skipBefore;
    const char *endBefore;
    int32_t skip, dirty;
    const char *end;
};

class HiddenTag : public LinksTest, public ::testing::WithParamInterface<HiddenCase> {};

// The handler against every state the scanner can leave: the skip and the name it
// ends at are set and read through the scanner's mode functions, the held-back
// flush through the formatting state's.
TEST_P(HiddenTag, SwitchesTheSkipAndHoldsTheFlush) {
    const HiddenCase &k = GetParam();
    if (k.endBefore[0] != '\0') {
        setTag(k.endBefore, false);
        hideTextUntilThisTag(c);
        // Ended at its tag by the scanner: the name stays.
        if (!k.skipBefore) endHiddenTextAtItsTag(c);
    }
    ASSERT_EQ(hidingText(c), k.skipBefore != 0);
    setFormatPending(c, false);
    if (k.argument)
        tagExact("HD", k.argument);
    else
        bareTag("HD");
    EXPECT_EQ(hidingText(c), k.skip != 0);
    EXPECT_EQ(formatPending(c), k.dirty != 0);
    EXPECT_EQ(hiddenTextEnd(), k.end);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HiddenTag,
    ::testing::Values(HiddenCase{"+", 0, "", 1, 0, "HD"}, HiddenCase{"+x", 0, "", 1, 0, "HD"},
                      HiddenCase{"-", 1, "HD", 0, 1, ""}, HiddenCase{"x", 0, "", 0, 1, ""},
                      HiddenCase{"x", 1, "HD", 1, 0, "HD"}, HiddenCase{"", 0, "", 0, 0, ""},
                      HiddenCase{nullptr, 0, "", 0, 0, ""},
                      // The scanner ended the skip at this HD: what HD+ held back goes out.
                      HiddenCase{nullptr, 0, "HD", 0, 1, ""}, HiddenCase{"", 0, "CS", 0, 1, ""}));

TEST_F(LinksTest, HiddenTextFromAStyleEndsWithTheTagThatAppliedIt) {
    define("ST", "Hide,HD+,BD+");
    tag("CS", "Hide");
    EXPECT_TRUE(hidingText(c));
    EXPECT_EQ(hiddenTextEnd(), "CS");
    flushFormat(c);
    EXPECT_EQ(countLines(written(), "attr"), 0u) << "codes after HD+ are not dispatched";
}

struct TextCase {
    const char *name;
    const char *document;
    std::vector<std::string> texts;
    Lines tail;  // the records after the first flush's fixed part, when given
};

class HidingInDocuments : public ::testing::TestWithParam<TextCase> {};

TEST_P(HidingInDocuments, TextThatReachesTheOutput) {
    const TextCase &k = GetParam();
    fffhost::RunResult r = fffhost::runDocument(api(), k.document);
    ASSERT_TRUE(r.clean()) << r.report();
    Lines all = splitLines(fffhost::printRecords(r.records));
    EXPECT_EQ(texts(all), k.texts);
    if (!k.tail.empty()) {
        ASSERT_GE(all.size(), 5u);
        EXPECT_EQ(Lines(all.begin() + 5, all.end()), k.tail);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HidingInDocuments,
    ::testing::Values(
        TextCase{"hidden", "a<HD+>b<HD->c", {"\"a\"", "\"c\""}, {"text \"a\"", "text \"c\""}},
        TextCase{"note", "a<NT>b<BD+>c<NT>d", {"\"a\"", "\"d\""}, {"text \"a\"", "text \"d\""}},
        // NT toggles in either form and with any argument; tags inside are dropped.
        TextCase{"noteArgumentAndClosingForm",
                 "a<NT:whatever>b<BD>c</NT>d<NT>e</NT>f",
                 {"\"a\"", "\"d\"", "\"f\""},
                 {"text \"a\"", "text \"d\"", "text \"f\""}},
        TextCase{"closingCommentOpens",
                 "a</CM>b</CM>c<CM:x>d<XX>e</CM>f",
                 {"\"a\"", "\"c\"", "\"d\"", "\"f\""},
                 {}},
        TextCase{"comment", "<CM>note</CM>after", {"\"after\""}, {}},
        TextCase{"commentWithArgument", "<CM:x>note<BR>gone</CM>after", {"\"note\"", "\"after\""}, {}},
        TextCase{"strayClosingComment", "a</CM>b</CM>c", {"\"a\"", "\"c\""}, {}},
        TextCase{"popup", "<PW:Pop,x>first<LT>second</PW>", {"\"second\""}, {}},
        // Formatting held back by HD+ goes out once the hidden text ends, however it ends.
        TextCase{"heldBackBareEnd",
                 "x<BD+><HD+>hidden<HD>y",
                 {"\"x\"", "\"y\""},
                 {"text \"x\"", "attr +bold", "text \"y\""}},
        TextCase{"heldBackMinus",
                 "x<BD+><HD+>hidden<HD->y",
                 {"\"x\"", "\"y\""},
                 {"text \"x\"", "attr +bold", "text \"y\""}},
        TextCase{"hiddenStyle", "<ST:Hide,HD+>a<CS:Hide>b</CS>c", {"\"a\"", "\"c\""}, {}}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fff::test
