// The argument reader: every read stays inside the argument's length, whatever
// follows it (here a "," and a quote after the length that must never be read).
#include <gtest/gtest.h>

#include <string>

#include "args/argument.h"

namespace fff {
namespace {

std::string str(NameSpan s) { return std::string(s.text, static_cast<size_t>(s.length)); }

struct FieldCase {
    const char *argument;  // the argument's bytes; ",\"x" follows them in memory
    const char *quotedField;
    const char *restAfterComma;  // after the field and its comma; "-" when no comma
    const char *quotedName;
};

TEST(ArgCursor, FieldsAndNamesStayWithinTheArgument) {
    const FieldCase cases[] = {
        {"", "", "-", ""},
        {"\"", "", "-", ""},
        {"\"\"", "", "-", ""},
        {"abc", "abc", "-", "abc"},
        {"\"abc\"", "abc", "-", "abc"},
        {"\"a,b\",c", "a", "b\",c", "a,b\","},
        {"a\",b", "a", "b", "a\",b"},
        {"a,", "a", "", "a,"},
        {",x", "", "x", ",x"},
    };
    for (const FieldCase &k : cases) {
        SCOPED_TRACE(k.argument);
        const std::string memory = std::string(k.argument) + ",\"x";
        const auto length = static_cast<int32_t>(std::strlen(k.argument));
        ArgCursor cur(memory.data(), length);
        EXPECT_EQ(str(cur.quotedField()), k.quotedField);
        if (cur.skip(','))
            EXPECT_EQ(str(cur.rest()), k.restAfterComma);
        else
            EXPECT_STREQ("-", k.restAfterComma);
        EXPECT_TRUE(cur.atEnd() || cur.p + cur.left == memory.data() + length);
        EXPECT_EQ(str(quotedName(memory.data(), length)), k.quotedName);
    }
}

TEST(ArgCursor, NullAndNonPositiveLengthsReadAsEmpty) {
    for (int32_t length : {0, -1, -100}) {
        ArgCursor cur("abc", length);
        EXPECT_TRUE(cur.atEnd());
        EXPECT_EQ(cur.peek(), '\0');
        EXPECT_FALSE(cur.skipPast('b'));
        EXPECT_EQ(cur.field().length, 0);
        EXPECT_EQ(quotedName("\"abc\"", length).length, 0);
    }
    ArgCursor none(nullptr, 5);
    EXPECT_TRUE(none.atEnd());
    EXPECT_EQ(none.upTo('>').length, 0);
    EXPECT_EQ(none.inner().length, 0);
}

TEST(ArgCursor, StopsAndNumbers) {
    const std::string memory = "1.5,2,,7>9";
    ArgCursor cur(memory.data(), 9);  // up to and including the ">"
    EXPECT_EQ(cur.twips(), 2160);
    EXPECT_TRUE(cur.skipPastCommas(2));
    EXPECT_EQ(cur.peek(), ',');
    EXPECT_TRUE(cur.skipPast(','));
    EXPECT_EQ(cur.integer(), 7);
    EXPECT_TRUE(cur.contains('>'));
    EXPECT_EQ(str(cur.upTo('>')), "7");
    EXPECT_TRUE(cur.skip('>'));
    EXPECT_TRUE(cur.atEnd());
    EXPECT_FALSE(cur.contains('9'));  // the byte after the argument
    EXPECT_EQ(str(ArgCursor("\"name\"", 6).inner()), "name");
    EXPECT_TRUE(ArgCursor("CTx", 3).startsWith("CT", 2));
    EXPECT_FALSE(ArgCursor("CTx", 1).startsWith("CT", 2));
}

}  // namespace
}  // namespace fff
