// Stored definitions are parsed once into steps, and applying one replays them. Every
// tag that applies a definition (CS, PN, a link's style, a field, PS) must then tell
// the host what the walk of the same value tells it: the same records, notifications
// and formatting, the same kind marker, the same work charged and nesting, also where
// the work bound cuts the value short. And the names found last, which spare a used
// name its hash, always give the newest definition.
#include "tags_fixture.h"

namespace fff::test {
namespace {

using namespace std::string_literals;

// A tag that applies the definition "w", the tag that stores it, and what a value needs
// before it for the tag to apply it (a field applies a text style only).
struct Applier {
    const char *tag;
    const char *defineTag;
    const char *prefix;
};
const Applier kAppliers[] = {
    {"CS", "PD", ""}, {"PN", "PD", ""},    {"OL", "PD", ""},
    {"QL", "PD", ""}, {"FD", "PD", "TX,"}, {"PS", "PA", ""},
};

// Everything a FormatView holds, one line.
std::string describe(const fffhost::FormatView &v) {
    std::ostringstream s;
    s << "page " << v.page.pageWidth << ' ' << v.page.pageHeight << ' ' << v.page.marginLeft << ' '
      << v.page.marginTop << ' ' << v.page.marginRight << ' ' << v.page.marginBottom << ' '
      << v.page.headerState << ' ' << v.page.footerState << " indents " << v.indents.indent1 << ' '
      << v.indents.indent2 << ' ' << v.indents.indent3 << ' ' << int{v.indents.align} << " spacing "
      << v.spacing.before << ' ' << v.spacing.after << " lines " << int{v.lineSpacing} << " tabs";
    for (const fffhost::TabStop &t : v.tabs) s << ' ' << int{t.kind} << '@' << t.pos;
    s << " font " << v.font << ' ' << v.pointSize << " attrs " << v.attrs << " colours " << v.textColour
      << ' ' << v.backColour << " shading " << v.shadingId << " borders " << v.bordersId << " styles "
      << v.paraStyleId << ' ' << v.charStyleId << " announced " << v.headerAnnouncements << ' '
      << v.footerAnnouncements;
    return s.str();
}

class ReplayTest : public TagsTest {
protected:
    // The first flush, so that what a value changes shows as records of its own.
    void prime() {
        flushFormat(c);
        resetOutput();
        notify.clear();
    }
    static int32_t typeOf(const Applier &a) { return a.defineTag[1] == 'A' ? kDefPara : kDefChar; }
    void store(const Applier &a, const std::string &value) { define(a.defineTag, "w,"s + a.prefix + value); }
    // stored: the applying tag names "w", whose steps are replayed. Otherwise the same
    // tag names no definition (it opens what it opens without one) and the value of
    // "w" is walked from there, with that tag still the one being handled.
    void apply(const Applier &a, bool stored) {
        if (stored) {
            tag(a.tag, "w");
            return;
        }
        tag(a.tag, "Nobody");
        // A field's text style is the character style the field applies.
        if (a.tag == "FD"s) dispatchTag(c, "CS", "Nobody", 6);
        walkStoredValue(c, typeOf(a), "w");
    }
    std::vector<uint8_t> bytesWritten() const {
        return {out.begin(), out.begin() + std::ptrdiff_t(outputUsed(c))};
    }
};

// Values whose codes end their arguments in every way the walk knows, markers, codes
// that are no tags, hidden text that skips the rest, and values that break off.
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
    // Codes kept as parsed values: every way their argument reads, the forms that
    // read the formatting the host shows (PT without text), codes cut at the end.
    "PT:,BD+",
    "PT,IT+",
    "PT:0,PT:-4,PT:99999999999",
    "PT:7.9,FC,BC",
    "FC:,BC:300,-1,2",
    "FT,FT:,FT:Courier,FT:\"Arial\",FX,SC,BD+",
    "FT:x,DV,FT:Symbol",
    "AP:0.25,BP:-1,AP,BP:",
    "LS:1.5,LS:2,LS,LS:x",
    "JU:FL,JU:RG,JU:,JU",
    "PT:9,FC:1,2,3",
    "FT:Roman,SR",
    // Switches with every sign, and IN giving one, two or three indents (each kept in
    // a step of its own), empty ones, cut short, and in hidden text.
    "BD-,IT:x,UN+,SO,BD:-",
    "IN:1,BD+",
    "IN:1,2",
    "IN:0.5,0.25,0.125,IT+",
    "IN,IN:,BD+",
    "IN:,2,,UN+",
    "HD+,IN:1,2,3,BD+",
    "IN:1,2,3,4,5",
    // BR kept as the changes it makes: cut after every field it reads, with and
    // without either DC.
    "BR:0.1",
    "BR:0.1,0.05,",
    "BR:0.02,0.02,0.02,0.02,235,238,215,0,0,0,0,29,22,7,IT+",
    "BR:1,1,1,1,1,2,3,DC,0,0,0,0,9,8,7,DC,BD+",
    "BR:1,1,1,1,1,2,3,0,0,0,0,9,8,7,DC",
    "BR:,,,,,,,,,,,,,,,,",
    "BC:1,2,3,BR:1,1,1,1,1,2,3,DC,0,0,0,0,9,8,7,DC,FC:4,5,6",
};

// Each tag applies each value as the walk of it would: the host is told the same, the
// same kind marker is left (from either marker met before), hidden text, the style
// and the field stand as after the walk. The arguments the steps hand on lie inside
// the stored value.
TEST_F(ReplayTest, AppliedDefinitionsTellTheHostWhatTheirWalkTells) {
    for (const Applier &a : kAppliers) {
        for (const std::string &value : kValues) {
            for (const char *before : {"TX", "LK"}) {
                SCOPED_TRACE(a.tag + " "s + value + ", marker before " + before);
                struct Seen {
                    std::string told;
                    int32_t kind;
                    bool hiding, style, field;
                };
                Seen seenBy[2];
                for (bool stored : {false, true}) {
                    makeContext(0);
                    store(a, value);
                    prime();
                    expand(before);
                    apply(a, stored);
                    seenBy[stored] = {seen(), expansionKind(c), hidingText(c), styleOpen(c), fieldOpen(c)};
                    EXPECT_EQ(expansionDepth(c), 0);
                    if (!stored) continue;
                    const std::optional<Stored> w = lookup(c, typeOf(a), "w");
                    ASSERT_TRUE(w && w->value);
                    for (const auto &[offset, length] : stepArguments(c, typeOf(a), "w")) {
                        EXPECT_GE(length, 0);
                        EXPECT_LE(offset + static_cast<uint32_t>(length), w->value->size()) << offset;
                    }
                }
                EXPECT_EQ(seenBy[1].told, seenBy[0].told);
                EXPECT_EQ(seenBy[1].kind, seenBy[0].kind);
                EXPECT_EQ(seenBy[1].hiding, seenBy[0].hiding);
                EXPECT_EQ(seenBy[1].style, seenBy[0].style);
                EXPECT_EQ(seenBy[1].field, seenBy[0].field);
            }
        }
    }
}

// The argument each code of a stored value is handed, as the walk cuts it: a
// trailing separator is not part of it, a switch is its sign, a bare code gets an
// empty one.
TEST_F(ReplayTest, EachCodeIsHandedItsArgumentWithoutTheSeparator) {
    const struct {
        const char *value;
        std::vector<std::string> arguments;
    } cases[] = {
        {"PT:12,BD+", {"12", "+"}},
        {"PT:12,", {"12"}},
        {"PT:,IT-,PT", {"", "-", ""}},
        {"LS:1.5,AP:0.25", {"1.5", "0.25"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.value);
        makeContext(0);
        define("PD", "w,"s + k.value);
        const std::optional<Stored> w = lookup(c, kDefChar, "w");
        ASSERT_TRUE(w && w->value);
        std::vector<std::string> got;
        for (const auto &[offset, length] : stepArguments(c, kDefChar, "w"))
            got.push_back(w->value->substr(offset, static_cast<size_t>(length)));
        EXPECT_EQ(got, k.arguments);
    }
}

// The codes kept as parsed values still read, where their argument holds nothing,
// the formatting shown before the latest flush, as their handlers do: two flushes
// first, so that it differs both from the default and from what is shown now.
TEST_F(ReplayTest, ParsedCodesWithoutValueReadWhatTheHostShowed) {
    const std::string values[] = {"PT:,BD+", "PT,IT+", "PT:,FC,BC:,FT:,LS,JU:,AP:,BP", "FT,FC:,BC"};
    for (const Applier &a : kAppliers) {
        for (const std::string &value : values) {
            SCOPED_TRACE(a.tag + " "s + value);
            std::string told[2];
            for (bool stored : {false, true}) {
                makeContext(0);
                store(a, value);
                prime();
                expand("PT:30,FC:1,2,3,BC:4,5,6,FT:Courier,LS:2,JU:CT,AP:1,BP:1");
                flushFormat(c);
                expand("PT:40,FC:7,8,9,BC:0,0,1,FT:Arial,LS:1.5,JU:RG,AP:2,BP:2");
                flushFormat(c);
                resetOutput();
                notify.clear();
                apply(a, stored);
                told[stored] = seen() + describe(sent());
            }
            EXPECT_EQ(told[1], told[0]);
            // The size shown before the latest flush comes back.
            if (value.rfind("PT", 0) == 0) {
                EXPECT_NE(told[0].find(" 30 attrs"), std::string::npos) << told[0];
            }
        }
    }
}

// With the whole budget and with only a few units left (the bound then stops both at
// the same code), each tag applying each value leaves what the walk leaves: the
// records written, the formatting and notifications of the next flush, the kind, the
// work charged and the nested expansions (a value applying styles that apply others).
TEST_F(ReplayTest, AppliedDefinitionsStopWhereTheirWalkStops) {
    const std::string values[] = {
        "BD+,IT+,UN+,SO+",
        "FT:\"Courier\",FX,PT:9",
        "FC:200,0,0,BD+,BC:0,0,90",
        "IN:0.5,0.5,0,JU:FL,LS:1.5,BP:0.1,AP:0.1",
        "IN:1,IN:2,3,IN:4,5,6,BD+",
        "BR:0.02,0.02,0.02,0.02,1,2,3,DC,0,0,0,0,9,8,7,DC,IT+,BR:0.1,BD+",
        "TS:1,RT,NO,2,LF,NO,IT+",
        "PT:14,CS,BD+,TX,IT+",
        // Switches, sizes and colours set again, a second face (each asks the host).
        "BD+,IT+,BD-,UN-,FC:1,2,3,PT:8,FC:4,5,6,PT:9,BD+,BC:7,8,9",
        "FT:Arial,SN,UN+,FT:Courier,FX,LK,SO-",
        "BD+,\0IT+"s,
        "SP+,SB+,FT:Arial,SN,PT:30",
        "SO+,PN:1,BD+,PN:2,PT:20",
        "JL:,9,PT:11",
        // The style applies itself until the nesting bound stops it.
        "BD+,PN:w,IT+",
    };
    const uint64_t lefts[] = {UINT64_MAX, 0, 1, 16, 17, 18, 19, 20, 25, 30, 40, 60, 90, 120};
    struct Outcome {
        uint64_t work;
        std::vector<uint8_t> written;  // by the tag, before any flush
        int32_t kind, nested;
        std::string told;  // after the next flush: its records, every notification
        std::string format;
    };
    for (const Applier &a : kAppliers) {
        for (const std::string &value : values) {
            for (uint64_t left : lefts) {
                SCOPED_TRACE(a.tag + " "s + value + ", work left " + std::to_string(left));
                Outcome outcomes[2];
                for (bool stored : {false, true}) {
                    makeContext(0);
                    define("PD", "1,IT+,PN:2");
                    define("PD", "2,UN+,FC:1,2,3");
                    store(a, value);
                    prime();
                    if (left != UINT64_MAX) leaveWork(c, left);
                    const uint64_t before = workCharged(c);
                    apply(a, stored);
                    Outcome &o = outcomes[stored];
                    o.work = workCharged(c) - before;
                    o.written = bytesWritten();
                    o.kind = expansionKind(c);
                    o.nested = nestedExpansions(c);
                    EXPECT_EQ(expansionDepth(c), 0);
                    o.told = seen();
                    o.format = describe(sent());
                    // With the whole budget every value does something.
                    if (left == UINT64_MAX && !stored) {
                        EXPECT_GT(o.work, 0u);
                        EXPECT_NE(o.format, describe(fffhost::FormatView{}));
                        // 1 under the value, 2 under 1, and 2 again.
                        if (value.find("PN:1") != std::string::npos) {
                            EXPECT_EQ(o.nested, 3);
                        }
                    }
                }
                EXPECT_EQ(outcomes[1].work, outcomes[0].work);
                EXPECT_EQ(outcomes[1].written, outcomes[0].written);
                EXPECT_EQ(outcomes[1].kind, outcomes[0].kind);
                EXPECT_EQ(outcomes[1].nested, outcomes[0].nested);
                EXPECT_EQ(outcomes[1].told, outcomes[0].told);
                EXPECT_EQ(outcomes[1].format, outcomes[0].format);
            }
        }
    }
}

// A value that only sets character values is applied as one change: over a format
// that differs in every part from the default (switches on, another face, size and
// colours, all shown), each tag applying it leaves what the walk leaves, switches
// taken off and put on again in the value's order included.
TEST_F(ReplayTest, CharacterValuesAppliedOverAFormatShown) {
    const std::string values[] = {
        "BD-,IT+,BD+,UN-,SO-,SO+",
        "IT-,BD-,PT:14,FC:9,9,9,BC:1,1,1,UN+",
        "UN-,FT:Arial,SN,PT:8,PT:7,IT-,TX",
        "BD-,BD+,BD-,FC:0,0,0",
    };
    for (const Applier &a : kAppliers) {
        for (const std::string &value : values) {
            SCOPED_TRACE(a.tag + " "s + value);
            std::string told[2];
            for (bool stored : {false, true}) {
                makeContext(0);
                store(a, value);
                expand("BD+,IT+,UN+,SO+,FT:Courier,PT:30,FC:1,2,3,BC:4,5,6");
                prime();
                apply(a, stored);
                flushFormat(c);
                told[stored] = seen() + describe(sent()) + " kind " + std::to_string(expansionKind(c));
            }
            EXPECT_EQ(told[1], told[0]);
            EXPECT_NE(told[0].find("attr"), std::string::npos) << told[0];
        }
    }
}

// A value that sets no character value (a kind marker, a code that does nothing) asks
// for no flush, applied or walked: the flush before the next text would move what a
// toggle after it reads as shown before the latest flush.
TEST_F(ReplayTest, ValuesThatSetNothingAskForNoFlush) {
    for (const Applier &a : kAppliers) {
        for (const std::string value : {"TX", "XX,CS", "LK,QQ", "BD+"}) {
            SCOPED_TRACE(a.tag + " "s + value);
            std::string told[2];
            for (bool stored : {false, true}) {
                makeContext(0);
                store(a, value);
                prime();
                expand("BD+");
                flushFormat(c);
                apply(a, stored);
                // The flush before a text runs only when one is asked for.
                if (formatPending(c)) flushFormat(c);
                bareTag("BD");
                flushFormat(c);
                told[stored] = seen() + describe(sent());
            }
            EXPECT_EQ(told[1], told[0]);
        }
    }
}

// Names that share slots among the names found last (every length from 1 to 40 of
// one letter, and names that differ only in their last byte), each redefined right
// after it was applied and between uses of the others: every use applies the newest
// definition of exactly that name (its own colour), in display mode (where the hidden
// ones are released after each use) and in style-reference mode.
TEST_F(ReplayTest, NamesFoundLastFollowRedefinitions) {
    std::vector<std::string> names;
    for (size_t n = 1; n <= 40; ++n) names.push_back(std::string(n, 'a'));
    for (char last = '0'; last <= '9'; ++last) names.push_back("part "s + last);
    // Name i's definition of that version: red i + 1, green the version.
    auto valueOf = [](size_t i, int version) {
        return "FC:" + std::to_string(i + 1) + "," + std::to_string(version) + ",0";
    };
    auto colourOf = [](size_t i, int version) { return static_cast<int32_t>(i + 1) + version * 256; };
    for (uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
        SCOPED_TRACE(flags);
        makeContext(flags);
        // The colour a style shows while applied; closed again afterwards, and the
        // host shown the colour before it (a style opened later brings that back).
        auto applied = [&](const std::string &name) {
            tag("CS", name);
            const int32_t colour = sent().textColour;
            bareTag("CS", true);
            EXPECT_EQ(sent().textColour, 0);
            return colour;
        };
        for (size_t i = 0; i < names.size(); ++i) define("PD", names[i] + "," + valueOf(i, 0));
        prime();
        std::vector<int> version(names.size(), 0);
        for (int round = 1; round <= 3; ++round) {
            for (size_t i = 0; i < names.size(); ++i) {
                SCOPED_TRACE(names[i] + ", round " + std::to_string(round));
                EXPECT_EQ(applied(names[i]), colourOf(i, version[i]));
                if (i % 2 == 0) {
                    version[i] = round;
                    define("PD", names[i] + "," + valueOf(i, round));
                }
                EXPECT_EQ(applied(names[i]), colourOf(i, version[i]));
                // A neighbour in the table, used between, gives its own.
                const size_t other = (i + 7) % names.size();
                EXPECT_EQ(applied(names[other]), colourOf(other, version[other]));
            }
        }
        // A name one byte longer or shorter than one found last is another name.
        for (const char *other : {"part 12", "part ", "part"}) EXPECT_EQ(applied(other), 0) << other;
        EXPECT_EQ(applied(std::string(41, 'a')), 0);
    }
}

// A name found last answers only for exactly its bytes: names of one length that
// differ in one byte, 40 of them for each byte (so that some share a slot of the
// names found last, whichever bytes the slot looks at), are told apart at every
// length the comparison reads in its own way; a name with a NUL byte is the part
// before it; and the argument is read within its length (its block is sized exactly).
TEST_F(ReplayTest, NamesFoundLastDifferInEveryByte) {
    for (uint32_t flags : {0u, static_cast<uint32_t>(FFF_FLAG_STYLE_REFS)}) {
        for (size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 40u, 127u}) {
            SCOPED_TRACE(std::to_string(n) + " bytes, flags " + std::to_string(flags));
            const std::string base(n, '~');
            // Name k's colour is k + 1 (the base name's is 1).
            std::vector<std::string> names{base};
            for (size_t i = 0; i < n; ++i) {
                for (char b = '0'; b < '0' + 40; ++b) {
                    names.push_back(base);
                    names.back()[i] = b;
                }
            }
            makeContext(flags);
            for (size_t k = 0; k < names.size(); ++k)
                define("PD", names[k] + ",FC:" + std::to_string((k + 1) & 255) + "," +
                                 std::to_string((k + 1) >> 8) + ",0");
            prime();
            auto applied = [&](const std::string &name) {
                tag("CS", name);
                const int32_t colour = sent().textColour;
                bareTag("CS", true);
                EXPECT_EQ(sent().textColour, 0);
                resetOutput();
                return colour;
            };
            // The second round finds every name after the others of its slot.
            for (int round = 0; round < 2; ++round)
                for (size_t k = 0; k < names.size(); ++k)
                    ASSERT_EQ(applied(names[k]), static_cast<int32_t>(k + 1)) << names[k];
            EXPECT_EQ(applied("\"" + names.back() + "\""), static_cast<int32_t>(names.size()));
            if (n < 127) {
                EXPECT_EQ(applied(base + std::string(1, '\0') + "zz"), 1);
                EXPECT_EQ(applied(base + "~"), 0);
            }
        }
    }
}

}  // namespace
}  // namespace fff::test
