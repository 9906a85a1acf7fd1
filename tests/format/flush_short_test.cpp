// The flush after character tags alone compares only the character group; what every
// flush looks at besides the groups (announcements, style references, link records)
// must still go out there, in its place.
#include <functional>
#include <ostream>
#include <string>

#include "format_fixture.h"
#include "format_internals.h"
#include "links/links_internals.h"
#include "module/module.h"

namespace fff::test {
namespace {

struct ExtraCase {
    const char *name;
    uint32_t flags;
    const char *before;  // played before the first flush (definitions)
    const char *script;  // played after it; its last tag is the bold switch-on
    // What no document leaves behind after the first flush with only the character
    // group marked, set straight: the header (1) or footer (0) state at "announce"
    // (-1: neither), a link start or destination waiting for the flush (0: none).
    int header;
    int32_t linkId, destId;
    std::function<Bytes()> expected;
};

void PrintTo(const ExtraCase &k, std::ostream *os) { *os << k.name; }

class ShortFlushTest : public FormatTest, public ::testing::WithParamInterface<ExtraCase> {};

TEST_P(ShortFlushTest, RecordsBesidesTheGroupsGoOutAfterCharacterChangesAlone) {
    const ExtraCase &k = GetParam();
    SetUpContext(k.flags);
    tags(k.before);
    prime();
    if (k.header == 1) currentPage(c).headerState = 0;
    if (k.header == 0) currentPage(c).footerState = 0;
    leaveLinkRecordsForTheFlush(c, k.linkId, k.destId);
    // Set straight, so marked as the code that sets it does: a flush of the
    // character group alone looks only at what is marked.
    if (k.header != -1) markFlushWaits(c, kWaitAnnouncement);
    tags(k.script);
    EXPECT_EQ(flush(), k.expected());
}

const Bytes kBold = attr(FFF_ATTR_BOLD | FFF_ATTR_ON);

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortFlushTest,
    ::testing::Values(ExtraCase{"nothingElse", 0, "", "<BD+>", -1, 0, 0, [] { return kBold; }},
                      ExtraCase{"headerAnnouncement", 0, "", "<BD+>", 1, 0, 0,
                                [] {
                                    return cat({announce(0), kBold});
                                }},
                      ExtraCase{"footerAnnouncement", 0, "", "<BD+>", 0, 0, 0,
                                [] {
                                    return cat({announce(1), kBold});
                                }},
                      // A style whose value is the bold switch: the character group and the
                      // reference, nothing else.
                      ExtraCase{"characterStyleReference", FFF_FLAG_STYLE_REFS, "<PD:B,BD+>", "<CS:B>", -1, 0,
                                0,
                                [] {
                                    return cat({kBold, styleRef(1, 0)});
                                }},
                      ExtraCase{"linkStart", 0, "", "<BD+>", -1, 3, 0,
                                [] {
                                    return cat({kBold, linkStart(3, 0x990000, loadHotspotCursor())});
                                }},
                      ExtraCase{"destinationAfterItsJumpLink", 0, "", "<BD+>", -1, 0, 4,
                                [] {
                                    return cat({kBold, destination(4)});
                                }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fff::test
