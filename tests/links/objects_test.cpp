// Embedded objects: the path taken from the object definition, the two lengths of
// the OB tag, the flush before the record, and the bounds of both.
#include "links_fixture.h"

namespace fff::test {
namespace {

// Feeds object definitions (OD) and placements (OB) to a context and compares the records that
// come out. A table of cases covers the path and the two lengths; the single tests after it cover
// flushing, duplicate definitions, cut names and paths, and summary mode. Each test defines its
// objects before it places them, since a placement looks its name up among the definitions made so
// far. Most call prime() in between, so that the document's first flush does not appear among the
// records they compare.
struct ObjectCase {
    const char *name;
    const char *docPath;     // the document's path (its directory part is docDir)
    const char *definition;  // the OD argument
    const char *placement;   // the OB argument
    const char *path;        // expected path; null: no record
    // The OB argument's third and fourth fields at 1440 to the unit, so 1.5 becomes 2160; an
    // absent field gives 0.
    int32_t length1, length2;
};

class Objects : public LinksTest, public ::testing::WithParamInterface<ObjectCase> {};

TEST_P(Objects, PathAndLengths) {
    const ObjectCase &k = GetParam();
    // The context gets the case's document path before anything is defined in it, because relative
    // file names are joined to that path's directory.
    makeContext(0, std::nullopt, std::string(k.docPath));
    define("OD", k.definition);
    prime();
    tag("OB", k.placement);
    const auto recs = records();
    // Returning here also keeps the null path away from the comparison and the strlen below.
    if (!k.path) {
        EXPECT_TRUE(recs.empty());
        return;
    }
    // Both checks are ASSERTs because recs[0] is read, and read as an object, right after them.
    ASSERT_EQ(recs.size(), 1u);
    ASSERT_TRUE(recs[0].is<fffhost::RecObject>()) << written()[0];
    const auto &o = recs[0].as<fffhost::RecObject>();
    EXPECT_EQ(o.path, k.path);
    EXPECT_EQ(o.length1, k.length1);
    EXPECT_EQ(o.length2, k.length2);
    EXPECT_TRUE(o.pathNul);
    EXPECT_EQ(o.words, fffhost::RecObject::kWords);
    EXPECT_EQ(o.tail, fffhost::RecObject::kTail);
    // All but the path's characters takes 83 bytes: "C:\docs\pic1.bmp" has 16, so its record has
    // 99.
    EXPECT_EQ(recs[0].size, 83 + std::strlen(k.path));
}

// A name with a colon is used as it stands and cut at its last quote; other names follow the
// document's directory and end at the first closing character, so "a>b.bmp" gives "d/a". The
// character after the second comma is skipped as the opening quote even when it is none, which
// turns pic1.bmp into ic1.bmp. An empty first length still lets the second be read (",,3" gives 0
// and 4320), but one that starts with "." or "-" leaves both at 0. Lengths too large for 32 bits
// stop at INT32_MAX.
INSTANTIATE_TEST_SUITE_P(
    Table, Objects,
    ::testing::Values(
        ObjectCase{"relative", "C:\\docs\\a.fff", "Pic1,X,\"pic1.bmp\"", "Pic1,x,2,1.5", "C:\\docs\\pic1.bmp",
                   2880, 2160},
        ObjectCase{"drive", "C:\\docs\\a.fff", "Pic1,X,\"C:\\art\\pic1.bmp\"", "Pic1,x,2,1.5",
                   "C:\\art\\pic1.bmp", 2880, 2160},
        ObjectCase{"noLengths", "C:\\docs\\a.fff", "Pic1,X,\"pic1.bmp\"", "Pic1", "C:\\docs\\pic1.bmp", 0, 0},
        ObjectCase{"emptyFirstLength", "d/a.fff", "Pic1,X,\"p.bmp\"", "Pic1,x,,3", "d/p.bmp", 0, 4320},
        ObjectCase{"noLeadingDigit", "d/a.fff", "Pic1,X,\"p.bmp\"", "Pic1,x,.5,1", "d/p.bmp", 0, 0},
        ObjectCase{"negative", "d/a.fff", "Pic1,X,\"p.bmp\"", "Pic1,x,-1,2", "d/p.bmp", 0, 0},
        ObjectCase{"firstLengthOnly", "d/a.fff", "Pic1,X,\"p.bmp\"", "Pic1,x,2", "d/p.bmp", 2880, 0},
        ObjectCase{"quotedFields", "d/a.fff", "Pic1,X,\"p.bmp\"", "\"Pic1\",\"x\",1,2", "d/p.bmp", 1440,
                   2880},
        ObjectCase{"closingQuoteOnly", "d/a.fff", "Pic1,X,\"p.bmp\"", "Pic1\",x,1", "d/p.bmp", 1440, 0},
        ObjectCase{"saturates", "d/a.fff", "Pic1,X,\"p.bmp\"", "Pic1,x,99999999999,1e300", "d/p.bmp",
                   INT32_MAX, INT32_MAX},
        ObjectCase{"unquotedFile", "C:\\docs\\a.fff", "Pic1,X,pic1.bmp", "Pic1", "C:\\docs\\ic1.bmp", 0, 0},
        ObjectCase{"emptyFileName", "C:\\docs\\a.fff", "Pic1,X,\"\"", "Pic1", "C:\\docs\\", 0, 0},
        ObjectCase{"fileEndsAtComma", "d/", "Pic1,X,\"a.bmp\",more", "Pic1", "d/a.bmp", 0, 0},
        ObjectCase{"fileEndsAtAngle", "d/", "Pic1,X,\"a>b.bmp\"", "Pic1", "d/a", 0, 0},
        ObjectCase{"colonCutAtLastQuote", "d/", "Pic1,X,\"http://h/a\"b\"", "Pic1", "http://h/a\"b", 0, 0},
        ObjectCase{"colonWithoutQuote", "d/", "Pic1,X,\"E:x.bmp", "Pic1", "E:x.bmp", 0, 0},
        ObjectCase{"quotedFirstField", "d/", "Pic1,\"X\",\"p.bmp\"", "Pic1", "d/p.bmp", 0, 0},
        ObjectCase{"noDirectory", "a.fff", "Pic1,X,\"p.bmp\"", "Pic1", "p.bmp", 0, 0},
        // No file field at all: the document's directory alone, as for an empty name.
        ObjectCase{"noComma", "d/", "Pic1,X", "Pic1", "d/", 0, 0},
        ObjectCase{"noValue", "d/", "Pic1", "Pic1", "d/", 0, 0},
        ObjectCase{"valueEndsAtComma", "d/", "Pic1,X,", "Pic1", "d/", 0, 0},
        ObjectCase{"valueEndsAtQuote", "d/", "Pic1,X,\"", "Pic1", "d/", 0, 0},
        ObjectCase{"undefined", "d/", "Pic1,X,\"p.bmp\"", "Other,x,1,1", nullptr, 0, 0},
        ObjectCase{"emptyArgument", "d/", "Pic1,X,\"p.bmp\"", "", nullptr, 0, 0}),
    [](const ::testing::TestParamInfo<ObjectCase> &info) { return std::string(info.param.name); });

// Unlike the table's emptyArgument case, the tag here has no argument at all.
TEST_F(LinksTest, ObjectWithoutArgumentWritesNothing) {
    define("OD", "Pic1,X,\"p.bmp\"");
    prime();
    bareTag("OB");
    EXPECT_TRUE(written().empty());
}

TEST_F(LinksTest, ClosingFormPlacesAnObjectToo) {
    define("OD", "Pic1,X,\"p.bmp\"");
    prime();
    tag("OB", "Pic1", true);
    // The fixture's own document path adds no directory, so the bare file name is expected.
    EXPECT_EQ(written(), (Lines{"object path=\"p.bmp\" length1=0 length2=0"}));
}

TEST_F(LinksTest, PendingFormattingIsFlushedBeforeTheObject) {
    define("OD", "Pic1,X,\"p.bmp\"");
    prime();
    tag("BD", "+");
    tag("OB", "Pic1,x,1,1");
    EXPECT_EQ(written(), (Lines{"attr +bold", "object path=\"p.bmp\" length1=1440 length2=1440"}));
    // The object's flush has used up the pending change, so a later flush does not send bold
    // again.
    EXPECT_FALSE(formatPending(c));
}

// Without prime(), the placement itself brings on the first flush, whose records must come before
// the object.
TEST_F(LinksTest, FirstObjectOfADocumentFollowsTheFirstFlush) {
    define("OD", "Pic1,X,\"p.bmp\"");
    tag("OB", "Pic1");
    EXPECT_EQ(written(), join({firstFlush(), {"object path=\"p.bmp\" length1=0 length2=0"}}));
}

TEST_F(LinksTest, LaterDefinitionHidesTheEarlier) {
    define("OD", "Pic1,X,\"old.bmp\"");
    define("OD", "Pic1,X,\"new.bmp\"");
    prime();
    tag("OB", "Pic1");
    EXPECT_EQ(written(), (Lines{"object path=\"new.bmp\" length1=0 length2=0"}));
}

TEST_F(LinksTest, LongNamesAreCutAndStillFound) {
    const std::string name(200, 'o');
    define("OD", name + ",X,\"p.bmp\"");
    prime();
    // Only the first 127 characters agree with the defined name, so the lookup succeeds only if
    // nothing beyond them is compared.
    tag("OB", name.substr(0, 127) + "different tail,x,1");
    EXPECT_EQ(written(), (Lines{"object path=\"p.bmp\" length1=1440 length2=0"}));
}

// The path holds at most 259 bytes, whichever way it is made.
TEST_F(LinksTest, PathsAreCutAt259Bytes) {
    const std::string dir(200, 'd');
    makeContext(0, std::nullopt, dir + "/a.fff");
    define("OD", "Rel,X,\"" + std::string(300, 'f') + "\"");
    define("OD", "Abs,X,\"C:" + std::string(300, 'g') + "\"");
    prime();
    tag("OB", "Rel");
    tag("OB", "Abs");
    const auto recs = records();
    ASSERT_EQ(recs.size(), 2u);
    // 200 for the directory, 1 for the slash and 58 of the 300 letters make 259.
    EXPECT_EQ(recs[0].as<fffhost::RecObject>().path, dir + "/" + std::string(258 - dir.size(), 'f'));
    EXPECT_EQ(recs[1].as<fffhost::RecObject>().path, "C:" + std::string(257, 'g'));
    // 83 fixed bytes and 259 of path.
    EXPECT_EQ(recs[0].size, 342u);
    EXPECT_EQ(recs[1].size, 342u);
}

// The argument is read within its length only (this one has no ">" after it).
TEST_F(LinksTest, ObjectArgumentIsReadWithinItsLength) {
    define("OD", "Pic1,X,\"p.bmp\"");
    prime();
    tagExact("OB", "Pic1,x,2");
    tagExact("OB", "Pic1,x,");
    // A lone quote names no object, hence two records for three tags.
    tagExact("OB", "\"");
    EXPECT_EQ(written(), (Lines{"object path=\"p.bmp\" length1=2880 length2=0",
                                "object path=\"p.bmp\" length1=0 length2=0"}));
}

TEST_F(LinksTest, SummaryModeWritesNoObjectAndNoFlush) {
    define("OD", "Pic1,X,\"p.bmp\"");
    tag("BD", "+");
    // Summary mode as fffGetSummaryInfo sets it (with no document to scan here).
    SummaryInfo info;
    fffGetSummaryInfo(c, &info, 0);
    tag("OB", "Pic1");
    EXPECT_TRUE(written().empty());
    // The bold change must stay pending: summary mode drops the object without using up the
    // formatting.
    EXPECT_TRUE(formatPending(c));
}

}  // namespace
}  // namespace fff::test
