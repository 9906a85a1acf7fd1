// Document information: the values of AS, AU, RE, RM, SU and TT, and the summary.
#include "links_fixture.h"

namespace fff::test {
namespace {

// Each tag with the slot of the host's summary record its value goes to.
struct InfoTag {
    const char *name;
    const char *SummaryInfo::*field;
};
constexpr InfoTag kInfoTags[] = {{"AS", &SummaryInfo::asText}, {"AU", &SummaryInfo::auText},
                                 {"RE", &SummaryInfo::reText}, {"RM", &SummaryInfo::rmText},
                                 {"SU", &SummaryInfo::suText}, {"TT", &SummaryInfo::ttText}};

// The values as the host gets them: fffGetSummaryInfo on a context whose document
// is one blank (the summary's scan stores nothing more), after the tags were handled.
class Info : public LinksTest {
protected:
    void SetUp() override { makeContext(0, std::string(" ")); }
    const SummaryInfo &summary() {
        std::memset(&info, 0, sizeof info);
        EXPECT_EQ(fffGetSummaryInfo(c, &info, 0), 0);
        return info;
    }
    SummaryInfo info{};
};

struct ValueCase {
    const char *argument;
    const char *stored;
    bool exact = false;  // nothing after the argument (a definition string's or file's)
};
// GoogleTest prints each parameter; without a printer it dumps the struct's bytes,
// padding included.
void PrintTo(const ValueCase &k, std::ostream *os) {
    *os << '"' << k.argument << '"' << (k.exact ? " exact" : "");
}

class InfoValues : public Info, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(InfoValues, StoredAsTheValue) {
    const ValueCase &k = GetParam();
    for (const InfoTag &t : kInfoTags) {
        if (k.exact)
            tagExact(t.name, k.argument);
        else
            tag(t.name, k.argument);
    }
    EXPECT_TRUE(written().empty());
    const SummaryInfo &s = summary();
    for (const InfoTag &t : kInfoTags) {
        ASSERT_NE(s.*t.field, nullptr) << t.name;
        EXPECT_STREQ(s.*t.field, k.stored) << t.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InfoValues,
                         ::testing::Values(ValueCase{"Annual report", "Annual report"},
                                           ValueCase{"\"Annual report\"", "Annual report"},
                                           ValueCase{"\"Smith", "Smith"}, ValueCase{"Smith\"", "Smith"},
                                           ValueCase{"\"", ""}, ValueCase{"", ""}, ValueCase{"\"\"", ""},
                                           ValueCase{"\"a\"b\"", "a\"b"},
                                           ValueCase{"a, \"b\" ,c", "a, \"b\" ,c"},
                                           ValueCase{" spaced ", " spaced "},
                                           // Within the argument only: up to a ">" or its end.
                                           ValueCase{"a>b", "a", true}, ValueCase{"\"x\">y\"", "x", true},
                                           ValueCase{"long value", "long value", true},
                                           ValueCase{"\"", "", true}, ValueCase{"", "", true}));

TEST_F(Info, LaterValuesReplaceEarlierOnes) {
    tag("AU", "First");
    tag("AU", "Second");
    EXPECT_STREQ(summary().auText, "Second");
}

TEST_F(Info, WithoutArgumentOnlyTheTitleIsStoredAsTheFileName) {
    makeContext(0, std::string(" "), std::string("C:\\docs\\a.fff"));
    for (const InfoTag &t : kInfoTags) bareTag(t.name);
    const SummaryInfo &s = summary();
    EXPECT_STREQ(s.ttText, "a.fff");
    for (const InfoTag &t : kInfoTags) {
        if (std::strcmp(t.name, "TT") != 0) {
            EXPECT_EQ(s.*t.field, nullptr) << t.name;
        }
    }
    // An earlier value stays: nothing is stored.
    tag("AS", "kept");
    bareTag("AS", true);
    EXPECT_STREQ(summary().asText, "kept");
}

TEST_F(Info, TitleWithoutArgumentOrPathIsEmpty) {
    bareTag("TT");
    const SummaryInfo &s = summary();
    ASSERT_NE(s.ttText, nullptr);
    EXPECT_STREQ(s.ttText, "");
}

TEST_F(Info, FailedAllocationLeavesTheFieldNull) {
    tag("RM", "old");
    heap.resetCounters();
    heap.failAllocation(1);
    tag("RM", "new");
    heap.failAllocation(0);
    EXPECT_EQ(summary().rmText, nullptr);
    tag("RM", "again");
    EXPECT_STREQ(summary().rmText, "again");
}

TEST_F(LinksTest, CharacterSetIsSeven) { EXPECT_EQ(fffCharSet(c, 0), 7); }

// ---- the summary ---------------------------------------------------------------------------

TEST(Summary, CollectsTheValuesWithoutWriting) {
    const std::string doc =
        "Some text<TT:\"Annual report\"><SU:Money><AU:\"Smith><AS:A summary><RM:Remarks\"><RE:3><CR>more";
    fffhost::RunResult r = fffhost::summarize(api(), doc);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.leakedBlocks, 0u);
    EXPECT_EQ(r.summaryRc, 0);
    EXPECT_TRUE(r.written);
    EXPECT_TRUE(r.otherBytesKept);
    EXPECT_TRUE(r.laterFillSilent);
    EXPECT_EQ(r.charSet, 7);
    EXPECT_EQ(r.docSize, doc.size());
    EXPECT_EQ(r.tt, "Annual report");
    EXPECT_EQ(r.su, "Money");
    EXPECT_EQ(r.au, "Smith");
    EXPECT_EQ(r.as, "A summary");
    EXPECT_EQ(r.rm, "Remarks");
    EXPECT_EQ(r.re, "3");
}

// Style-reference mode changes nothing in a summary: definitions are not stored, so
// the host is asked to register none.
TEST(Summary, StyleReferenceModeRegistersNothing) {
    fffhost::RunOptions o;
    o.flags = 0x10;
    fffhost::RunResult r = fffhost::summarize(api(), "<PA:Body,BD+><ST:Emph,IT+><TT:Styled>x", o);
    EXPECT_EQ(r.tt, "Styled");
    EXPECT_TRUE(r.laterFillSilent);
    for (const auto &call : r.notifications) EXPECT_NE(call.code, FFF_NOTIFY_DEFINITION);
    EXPECT_TRUE(r.problems.empty());
}

TEST(Summary, ValuesBeyondTheFirstWindowAreNotSeen) {
    const std::string doc = "<AU:early>" + std::string(5000, 'x') + "<TT:late>";
    fffhost::RunResult r = fffhost::summarize(api(), doc);
    EXPECT_EQ(r.au, "early");
    EXPECT_EQ(r.tt, std::nullopt);
    EXPECT_EQ(r.su, std::nullopt);
    EXPECT_EQ(r.docSize, doc.size());
}

// The scan stops once the definition file has been dealt with; the file's own values
// are stored too, and replace the document's.
TEST(Summary, StopsAfterTheDefinitionFile) {
    fffhost::RunOptions o;
    o.streamKind = 3;
    o.streamName = "dir/doc.fff";
    const std::string doc = "<TT:A><AU:doc><DI:\"defs.def\"><TT:B><SU:after>";
    o.files["dir/defs.def"] = "<AU:file><PD:Style,BD+>";
    fffhost::RunResult r = fffhost::summarize(api(), doc, o);
    EXPECT_EQ(r.tt, "A");
    EXPECT_EQ(r.au, "file");
    EXPECT_EQ(r.su, std::nullopt);
    o.files["dir/defs.def"] = "<TT:From the file>";
    r = fffhost::summarize(api(), doc, o);
    EXPECT_EQ(r.tt, "From the file");
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.leakedBlocks, 0u);
}

TEST(Summary, OtherSelectorChangesNothing) {
    fffhost::RunResult r = fffhost::summarize(api(), "<TT:A>", {}, 1);
    EXPECT_EQ(r.summaryRc, 0);
    EXPECT_FALSE(r.written);
    Session s("<TT:A>text");
    SummaryInfo info;
    std::memset(&info, 0x77, sizeof info);
    EXPECT_EQ(fffGetSummaryInfo(s.c, &info, 1), 0);
    // Not in summary mode: the fills still write the text.
    EXPECT_EQ(texts(s.readToEnd()), (std::vector<std::string>{"\"text\""}));
}

TEST(Summary, EmptyDocumentLeavesTheRecordAlone) {
    fffhost::RunResult r = fffhost::summarize(api(), "");
    EXPECT_EQ(r.summaryRc, 0);
    EXPECT_FALSE(r.written);
}

// Bytes the reader does not own keep the host's pattern; the strings stay valid, and
// the same, through later summaries until the context is freed.
TEST(Summary, RepeatedSummariesHandOutTheSameStrings) {
    const std::string doc = "<TT:First><AU:Me>" + std::string(4100, 'x') + "<TT:Second><AU:You>";
    Session s(doc);
    SummaryInfo info;
    std::memset(&info, 0x3C, sizeof info);
    ASSERT_EQ(fffGetSummaryInfo(s.c, &info, 0), 0);
    const SummaryInfo first = info;
    EXPECT_STREQ(first.ttText, "First");
    EXPECT_STREQ(first.auText, "Me");
    EXPECT_EQ(first.suText, nullptr);
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&info);
    for (size_t i = offsetof(SummaryInfo, reserved24); i < offsetof(SummaryInfo, reText); ++i)
        EXPECT_EQ(raw[i], 0x3C) << i;
    for (size_t i = offsetof(SummaryInfo, reserved36); i < offsetof(SummaryInfo, docSize); ++i)
        EXPECT_EQ(raw[i], 0x3C) << i;
    std::memset(&info, 0x3C, sizeof info);
    ASSERT_EQ(fffGetSummaryInfo(s.c, &info, 0), 0);
    EXPECT_EQ(std::memcmp(&info, &first, sizeof info), 0);
    EXPECT_STREQ(first.ttText, "First");
    EXPECT_EQ(s.stream_->counters().reads, 1u) << "a later summary reads nothing";
    Session::Fill f = s.fillOnce();
    EXPECT_EQ(f.written, 0);
    EXPECT_EQ(f.percent, 100);
    EXPECT_STREQ(first.auText, "Me");
}

}  // namespace
}  // namespace fff::test
