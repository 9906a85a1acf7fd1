// Random arguments for every formatting handler: random bytes and lengths (0 and
// large included), pieces that the parsers treat specially, huge numbers, nan,
// inf, missing commas. Each argument sits in a block of exactly its length, so an
// ASan build reports any read past it; the invariants the flush and the writer
// rely on are checked after every call.
#include <random>
#include <string>

#include "tag_script.h"

namespace fff::test {
namespace {

const char *const kPieces[] = {
    ",",           ",,",         "0",      "1",       "-",       "+",      ".",        "e",
    "E-",          "1e400",      "-1e400", "nan",     "inf",     "-inf",   "Infinity", "99999999999999999999",
    "-2147483649", "2147483648", "0.02",   "0.05",    "6.5",     "255",    "-1",       "256",
    "DC,",         "DC",         "D",      "RT",      "CN",      "CH",     "NO",       "DT",
    "R",           "C",          "L",      "N",       "SR",      "SN",     "FX",       "SC",
    "DV",          "Roman",      "Arial",  "Courier", "Cursive", "Symbol", "\"",       " ",
    "\t",          "x",          "0x1p3",  "1.5,2",
};

std::string randomArgument(std::mt19937 &rng) {
    std::string s;
    const uint32_t shape = rng() % 10;
    if (shape == 0) {
        // Raw bytes of any value.
        const size_t n = rng() % 64;
        for (size_t i = 0; i < n; ++i) s += static_cast<char>(rng() & 0xFF);
    } else if (shape == 1) {
        // Long: many fields, or one long number.
        const size_t n = 200 + rng() % 6000;
        if (rng() % 2) {
            while (s.size() < n) s += kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
        } else {
            s = std::string(n, static_cast<char>('0' + rng() % 10));
        }
    } else {
        const size_t pieces = rng() % 24;
        for (size_t i = 0; i < pieces; ++i) {
            if (rng() % 4 == 0) {
                s += static_cast<char>(rng() & 0xFF);
            } else {
                s += kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
            }
        }
    }
    return s;
}

class ArgumentFuzzTest : public TagTest {
protected:
    // What the host is told after the handler, whatever the argument: values within
    // their ranges (the flush that the next text runs sends them).
    void checkInvariants(const char *name, const std::string &arg) {
        const fffhost::FormatView &v = sent();
        ASSERT_LE(v.tabs.size(), static_cast<size_t>(kMaxTabStops)) << name << " " << arg;
        for (const fffhost::TabStop &t : v.tabs) ASSERT_EQ(t.kind & ~0x83, 0) << name;
        for (const FffBorderSide &side : sentBorders().side) {
            ASSERT_GE(side.widthClass, 0) << name << " " << arg;
            ASSERT_LE(side.widthClass, 6) << name << " " << arg;
        }
        ASSERT_EQ(sentShading().reserved[0], 0);
        ASSERT_LE(v.lineSpacing, 2);
        ASSERT_LE(v.indents.align, 3);
        // The records carry only the low byte of these, and the flush clamps the count
        // of stops; the whole words stay in range.
        const ParaFormat &p = currentPara(c);
        ASSERT_GE(p.tabCount, 0) << name << " " << arg;
        ASSERT_LE(p.tabCount, kMaxTabStops) << name << " " << arg;
        ASSERT_GE(p.align, 0);
        ASSERT_LE(p.align, 3);
        for (int32_t i = 0; i < p.tabCount; ++i) ASSERT_EQ(p.tabKind[i] & ~0x83, 0) << name;
        ASSERT_GT(v.pointSize, 0) << name << " " << arg;
        ASSERT_EQ(v.attrs & ~0x3F, 0);
        ASSERT_FALSE(outputLost(c));
    }
};

TEST_F(ArgumentFuzzTest, EveryHandlerTakesAnyArgument) {
    std::mt19937 rng(424242);
    prime();
    for (int round = 0; round < 30000; ++round) {
        const HandlerName &h = kFormatHandlers[rng() % (sizeof kFormatHandlers / sizeof *kFormatHandlers)];
        const uint32_t form = rng() % 8;
        std::string bytes = form == 0 ? std::string() : randomArgument(rng);
        Arg arg = form == 0 ? Arg::none() : form == 1 ? Arg("") : Arg(bytes);
        call(c, h.handler, arg);
        checkInvariants(h.name, bytes);
        if (rng() % 5 == 0) text("t");
        // Keep the output from filling up; the writer's own limits are not under test.
        if (written() > out.size() / 2 || waitingBytes(c)) resetOutput();
    }
}

// Every prefix of arguments that exercise the longest walks, each in a block of
// its exact size: the walks stop at the end of the argument wherever it falls.
TEST_F(ArgumentFuzzTest, EveryPrefixOfTheLongestWalks) {
    const std::string walks[] = {
        "0.05,0.05,0.05,0.05,255,0,0,DC,a,b,c,d,0,0,255,DC",
        "1,RT,NO,2.5,CN,DT,R,CH,XX,C,CN,NO,Right,RT,DT",
        "1,0.5,-0.25",
        "\"Arial\",SN,FX",
        "255,128,64",
        "1.5e+3",
    };
    for (const std::string &walk : walks) {
        for (size_t n = 0; n <= walk.size(); ++n) {
            for (const HandlerName &h : kFormatHandlers) {
                call(c, h.handler, Arg(walk.substr(0, n)));
                checkInvariants(h.name, walk.substr(0, n));
            }
            resetOutput();
        }
    }
}

}  // namespace
}  // namespace fff::test
