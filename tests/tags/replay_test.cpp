// Stored definitions are parsed once into steps, and applying one replays them: the
// codes, argument bytes, kind markers, formatting, notifications and work of the walk
// of the same value, also where the work bound cuts it short. And the names found
// last, which spare a used name its hash, always give the newest definition.
#include "reader/budget.h"
#include "tags_fixture.h"

namespace fff::test {
namespace {

using namespace std::string_literals;

// HD+ starts a skip that ends with the tag that began the expansion.
void hiddenTextStandIn(FffContext *c, const char *argument, int32_t length) {
    if (argument && length > 0 && argument[0] == '+') hideTextUntilThisTag(c);
}

class ReplayTest : public TagsTest {
protected:
    // Stores text as the value of character style "w".
    const Definition *store(std::string_view text) {
        tag("PD", "w,"s.append(text));
        const Definition *d = findDefinition(c->defs.charDefs, "w");
        EXPECT_NE(d, nullptr);
        return d;
    }
};

const std::string kValues[] = {
    "BD+,IT+",
    "BDIT",
    "FC:255,0,0,BD+",
    "PT:12,FT:\"Arial\",SN,BD+",
    "FT:\"Roman\",SR,SY,BD+",
    "FT:A,SN,SY",
    "JU:CT,BD+",
    "TS:1,RT,NO,Right,CN,NO,2,LF,NO,IT+",
    "TS:1,RT,NO,,,X,BD+",
    "BR:0.01,0.01,0.01,0.01,0,0,0,DC,1,BD+",
    "BC:DC,IT+",
    "PT:12:BD+",
    "TX,BD+,HD+,IT+",
    "CS,UN+,FC:0,0,255",
    "LK,BD+",
    "Zz+,SN",
    "B",
    "BD+,",
    "BD+,\0IT+"s,
    "TS:1,RT,NO,R",
    "FC:1,DC,DC,2",
};

// Through the dispatcher by name (the recording table stands in for the index): every
// code of the value reaches it with the bytes the walk hands it, pointing into the
// stored value, and the markers set the kind as the walk does.
TEST_F(ReplayTest, AppliedDefinitionsDispatchWhatTheirWalkDispatches) {
    for (const std::string &value : kValues) {
        SCOPED_TRACE(value);
        struct Seen {
            std::vector<std::string> lines;
            int32_t kind;
        };
        Seen walked, replayed;
        for (bool stored : {false, true}) {
            makeContext(0);
            const Definition *d = stored ? store(value) : nullptr;
            RecordingTable &t = installRecording();
            t.forwardTo("HD", hiddenTextStandIn);
            t.forwardReal("CS");
            c->scan.tagName[0] = 'C';
            c->scan.tagName[1] = 'S';
            c->expand.expandKind = 7;
            if (stored)
                tag("CS", "w");
            else
                expand(value);
            Seen &seen = stored ? replayed : walked;
            for (const Dispatched &x : t.log) {
                if (x.depth < 1) continue;
                seen.lines.push_back(x.hasArgument ? x.code + ":" + x.argument : x.code);
                if (!stored) continue;
                EXPECT_GE(x.pointer, d->value) << x.code;
                EXPECT_LE(x.pointer + x.length, d->value + std::strlen(d->value)) << x.code;
            }
            seen.kind = expansionKind(c);
        }
        EXPECT_EQ(replayed.lines, walked.lines);
        EXPECT_EQ(replayed.kind, walked.kind);
    }
}

struct Outcome {
    uint64_t work;
    CharFormat chr;
    int32_t para[7];
    std::vector<std::pair<int32_t, std::string>> notified;  // code, face
    std::vector<uint8_t> written;
    int32_t kind;
    int32_t nested;
    bool operator==(const Outcome &o) const {
        return work == o.work && std::memcmp(&chr, &o.chr, sizeof chr) == 0 &&
               std::memcmp(para, o.para, sizeof para) == 0 && notified == o.notified &&
               written == o.written && kind == o.kind && nested == o.nested;
    }
};

// Through the module's own index, real handlers: the stored definition applied and
// the walk of its value leave the same formatting, tell the host the same, write the
// same and charge the same work, with the whole budget and with only a few units left
// (the bound then stops both at the same code).
TEST_F(ReplayTest, AppliedDefinitionsChangeWhatTheirWalkChanges) {
    const std::string values[] = {
        "BD+,IT+,UN+,SO+",
        "FT:\"Courier\",FX,PT:9",
        "FC:200,0,0,BD+,BC:0,0,90",
        "IN:0.5,0.5,0,JU:FL,LS:1.5,BP:0.1,AP:0.1",
        "TS:1,RT,NO,2,LF,NO,IT+",
        "PT:14,CS,BD+,TX,IT+",
        "BD+,\0IT+"s,
        "SP+,SB+,FT:Arial,SN,PT:30",
    };
    const uint64_t lefts[] = {UINT64_MAX, 0, 1, 16, 17, 18, 19, 20, 25, 30, 40, 60, 90};
    for (const std::string &value : values) {
        for (uint64_t left : lefts) {
            SCOPED_TRACE(value + ", work left " + std::to_string(left));
            Outcome outcomes[2];
            for (bool stored : {false, true}) {
                // Font numbers that depend on the face alone, not on what was asked before.
                notify.setFontAnswer(
                    [](const fffhost::NotifyCall &n) { return static_cast<int32_t>(n.face.size()) + 2; });
                makeContext(0);
                const Definition *d = store(value);
                ASSERT_NE(d, nullptr);
                Budget &b = c->text.budget;
                if (left != UINT64_MAX) b.workUsed = workAllowed(b) - left;
                const uint64_t before = b.workUsed;
                const CharFormat initial = c->text.format.curChar;
                notify.clear();
                uint8_t *const from = c->out.outCursor;
                if (stored)
                    applyDefinition(c, d);
                else
                    expandDefinition(c, d->value);
                Outcome &o = outcomes[stored ? 1 : 0];
                o.work = b.workUsed - before;
                o.chr = c->text.format.curChar;
                const ParaFormat &p = c->text.format.curPara;
                const int32_t para[7] = {p.indent1,     p.indent2,    p.indent3, p.align,
                                         p.spaceBefore, p.spaceAfter, p.tabCount};
                std::memcpy(o.para, para, sizeof para);
                for (const fffhost::NotifyCall &n : notify.calls()) o.notified.emplace_back(n.code, n.face);
                o.written.assign(from, c->out.outCursor);
                o.kind = expansionKind(c);
                o.nested = c->expand.expandsNested;
                EXPECT_EQ(expansionDepth(c), 0);
                // With the whole budget every value does something to the formatting.
                if (left == UINT64_MAX && !stored) {
                    EXPECT_GT(o.work, 0u);
                    EXPECT_TRUE(std::memcmp(&initial, &o.chr, sizeof initial) != 0 || o.para[0] != 0 ||
                                o.para[6] != 0);
                }
            }
            EXPECT_TRUE(outcomes[1] == outcomes[0]);
        }
    }
}

// Names that share slots among the names found last (every length from 1 to 40 of
// one letter, and names that differ only in their last byte), each redefined right
// after a lookup and between lookups of the others: every lookup gives the newest
// definition of exactly that name, in display mode (where the hidden ones are
// released) and in style-reference mode.
TEST_F(ReplayTest, NamesFoundLastFollowRedefinitions) {
    std::vector<std::string> names;
    for (size_t n = 1; n <= 40; ++n) names.push_back(std::string(n, 'a'));
    for (char last = '0'; last <= '9'; ++last) names.push_back("part "s + last);
    for (uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
        SCOPED_TRACE(flags);
        makeContext(flags);
        auto valueOf = [&](const std::string &name) {
            const Definition *d = findVisible(c, kDefChar, name.data(), static_cast<int32_t>(name.size()));
            if (!d) return "none"s;
            EXPECT_EQ(std::string(d->name), name);
            return std::string(d->value);
        };
        for (const std::string &n : names) tag("PD", n + ",PT:10");
        for (int round = 1; round <= 3; ++round) {
            for (size_t i = 0; i < names.size(); ++i) {
                SCOPED_TRACE(names[i]);
                const std::string old = valueOf(names[i]);
                EXPECT_EQ(old, "PT:" + std::to_string(i % 2 == 0 ? 9 + round : 10));
                if (i % 2 == 0) tag("PD", names[i] + ",PT:" + std::to_string(10 + round));
                EXPECT_EQ(valueOf(names[i]), i % 2 == 0 ? "PT:" + std::to_string(10 + round) : old);
                // A neighbour in the table, found between, changes nothing.
                const std::string &other = names[(i + 7) % names.size()];
                EXPECT_EQ(valueOf(other).rfind("PT:", 0), 0u);
            }
        }
        // A name one byte longer or shorter than one found last is another name.
        EXPECT_EQ(valueOf("part 12"), "none");
        EXPECT_EQ(valueOf("part"), "none");
        EXPECT_EQ(valueOf(std::string(41, 'a')), "none");
    }
}

}  // namespace
}  // namespace fff::test
