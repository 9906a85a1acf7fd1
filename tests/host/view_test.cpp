// The format view: records applied in order to a fresh document's values, as a host
// keeps its formatting.
#include <gtest/gtest.h>

#include <vector>

#include "fffhost/records.h"
#include "fffhost/view.h"

namespace fffhost::test {
namespace {

// Wraps payloads as records and applies them to a format view, which starts from a fresh
// document's values and changes only the group each record names. The first test sends one batch
// covering many record types; the second follows character attributes over several calls on the
// same view.
Record record(const Payload &body) {
    Record r;
    r.body = body;
    return r;
}

TEST(FormatView, EachRecordSetsItsGroupAndOnlyThat) {
    FormatView v;
    // The values differ within a group wherever fields could be swapped, such as 100 and 200 for
    // the margins.
    v.apply({record(RecPageSetup{2, 9000, 15840, 100, 1440, 200, 1440, 0, -1}),
             record(RecParaIndents{1, 2, 3, 3}), record(RecParaSpacing{4, 5}), record(RecLineSpacing{2}),
             record(RecTabStops{{{1, 720}, {0x82, 1440}}}), record(RecFont{3, 14}),
             record(RecColour{0, 0x0000FF}), record(RecColour{1, 0x00FF00}), record(RecShading{0, 4}),
             record(RecBorders{0, 5}), record(RecStyleRef{2, 6}), record(RecStyleRef{1, 7}),
             record(RecHeaderFooter{1, 2, 0}), record(RecText{"ignored"})});
    EXPECT_EQ(v.page.pageWidth, 9000);
    EXPECT_EQ(v.page.marginLeft, 100);
    EXPECT_EQ(v.page.marginRight, 200);
    EXPECT_EQ(v.page.headerState, 0);
    EXPECT_EQ(v.indents.indent3, 3);
    EXPECT_EQ(v.indents.align, 3);
    EXPECT_EQ(v.spacing.before, 4);
    EXPECT_EQ(v.spacing.after, 5);
    EXPECT_EQ(v.lineSpacing, 2);
    EXPECT_EQ(v.tabs, (std::vector<TabStop>{{1, 720}, {0x82, 1440}}));
    EXPECT_EQ(v.font, 3);
    EXPECT_EQ(v.pointSize, 14);
    EXPECT_EQ(v.textColour, 0x0000FF);
    EXPECT_EQ(v.backColour, 0x00FF00);
    EXPECT_EQ(v.shadingId, 4);
    EXPECT_EQ(v.bordersId, 5);
    // The first number of a style reference picks the target: 2 sets the paragraph style, 1 the
    // character style.
    EXPECT_EQ(v.paraStyleId, 6);
    EXPECT_EQ(v.charStyleId, 7);
    // The single announcement has kind 2, so it counts as a footer and leaves the header count at
    // zero.
    EXPECT_EQ(v.headerAnnouncements, 0);
    EXPECT_EQ(v.footerAnnouncements, 1);
    EXPECT_EQ(v.attrs, 0);
}

TEST(FormatView, AttributesSwitchOnWithTheHighBitAndOffWithout) {
    FormatView v;
    v.apply({record(RecCharAttr{0x8001}), record(RecCharAttr{0x8010})});
    // The high bit only says "on" and is not stored: 0x8001 and 0x8010 leave 0x01 | 0x10 = 0x11.
    EXPECT_EQ(v.attrs, 0x11);
    v.apply(record(RecCharAttr{0x0001}));
    EXPECT_EQ(v.attrs, 0x10);
    v.apply(record(RecCharAttr{0x0002}));  // off while off
    EXPECT_EQ(v.attrs, 0x10);
    v.apply(record(RecCharAttr{0x8010}));  // on while on
    EXPECT_EQ(v.attrs, 0x10);
}

}  // namespace
}  // namespace fffhost::test
