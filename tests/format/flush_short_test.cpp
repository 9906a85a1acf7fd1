// The flush after character tags alone compares only the character group; what every
// flush looks at besides the groups (announcements, style references, link records)
// must still go out there, in its place.
#include <functional>
#include <ostream>
#include <string>

#include "format_fixture.h"
#include "module/module.h"

namespace fff::test {
namespace {

struct ExtraCase {
    const char *name;
    uint32_t flags;
    std::function<void(FffContext *)> set;
    std::function<Bytes()> expected;  // around the bold switch-on the character group sends
};

void PrintTo(const ExtraCase &k, std::ostream *os) { *os << k.name; }

class ShortFlushTest : public FormatTest, public ::testing::WithParamInterface<ExtraCase> {};

// The state is set without marking a group: these records do not wait for one.
TEST_P(ShortFlushTest, RecordsBesidesTheGroupsGoOutAfterCharacterChangesAlone) {
    const ExtraCase &k = GetParam();
    SetUpContext(k.flags);
    prime();
    c->text.format.curChar.attrs = FFF_ATTR_BOLD;
    markFormatChanged(c, kChangedChar);
    k.set(c);
    EXPECT_EQ(flush(), k.expected());
}

const Bytes kBold = attr(FFF_ATTR_BOLD | FFF_ATTR_ON);

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortFlushTest,
    ::testing::Values(
        ExtraCase{"nothingElse", 0, [](FffContext *) {}, [] { return kBold; }},
        ExtraCase{"headerAnnouncement", 0, [](FffContext *x) { x->text.format.page.headerState = 0; },
                  [] {
                      return cat({announce(0), kBold});
                  }},
        ExtraCase{"footerAnnouncement", 0, [](FffContext *x) { x->text.format.page.footerState = 0; },
                  [] {
                      return cat({announce(1), kBold});
                  }},
        ExtraCase{"characterStyleReference", FFF_FLAG_STYLE_REFS,
                  [](FffContext *x) { x->text.styles.charStyleId = 9; },
                  [] {
                      return cat({kBold, styleRef(1, 9)});
                  }},
        ExtraCase{"linkStart", 0, [](FffContext *x) { x->text.links.pendingLinkId = 3; },
                  [] {
                      return cat({kBold, linkStart(3, 0x990000, loadHotspotCursor())});
                  }},
        ExtraCase{"destinationAfterItsJumpLink", 0, [](FffContext *x) { x->text.links.pendingDestId = 4; },
                  [] {
                      return cat({kBold, destination(4)});
                  }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fff::test
