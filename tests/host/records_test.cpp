// The decoder and printer against hand-made record bytes: every type and form,
// the wire examples of the format, constant fields that deviate, and input that
// is not a record stream at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "fffhost/printer.h"
#include "fffhost/records.h"

namespace fffhost::test {
namespace {

// Checks the record decoder, encoder, printers and text renderer against byte strings whose
// expected result is written beside them. Tables of good, deviating and malformed records feed the
// tests: a good record must survive decoding, printing and encoding, a deviating one must still
// decode but print its oddity, and a malformed one must end the list with an error. The same
// tables then drive checkRecords and a reused RecordBatch, so a new case in them is tested on
// those paths too. A record starts with a type byte and a four-byte length, low byte first, that
// includes these five bytes.
struct WellFormed {
    const char *name;
    std::string bytes;
    const char *line;  // what the printer makes of it
    size_t size;       // bytes the record takes in the stream
};
// GoogleTest prints each parameter; without a printer it dumps the struct's bytes,
// padding included.
void PrintTo(const WellFormed &k, std::ostream *os) { *os << k.name; }

// Builds an object record with its constant words and tail as expected. An empty path takes 83
// bytes: head 5, NUL 1, lengths 8, words 64 and tail 5; each character of the path adds one.
std::string objectRecord(const std::string &path, int32_t l1, int32_t l2) {
    // The NUL is added as a string of length 1, because a literal "\0" would be taken as empty and
    // add nothing.
    std::string p = path + std::string(1, '\0') + le32(l1) + le32(l2);
    for (int32_t w : RecObject::kWords) p += le32(w);
    p += u8s({255, 0, 0, 0, 0});
    return rec(20, p);
}

std::vector<WellFormed> wellFormed() {
    // The length field says 7, but 20 filler bytes follow that it does not count, so the record
    // takes 27 bytes of the stream.
    std::string pageNumber = hex("0A 07 00 00 00 03 00") + std::string(20, '\x0B');
    // Some values worked out: "abc" has length 0C, which is 5 for the head, 4 for the count and 3
    // for the text. Attributes carry their own bit plus 0x8000 for on, so 0x8001 is +bold and
    // 0x0001 is -bold. Colours keep red in the low byte, so 0x0000FF prints as rgb(255,0,0), and a
    // value with bits above the three colour bytes is printed raw. A tab stop takes 5 bytes, so
    // two of them make 5 + 4 + 10 = 19.
    return {
        {"text_abc", hex("00 0C 00 00 00 03 00 00 00 61 62 63"), "text \"abc\"", 12},
        {"doubled_lt", hex("00 0A 00 00 00 01 00 00 00 3C"), "text \"<\"", 10},
        {"empty_text", hex("00 09 00 00 00 00 00 00 00"), "text \"\"", 9},
        {"text_escapes", textRec(std::string("a\\b\"c\n\r\t\x01\x7f\xe9", 11)),
         "text \"a\\\\b\\\"c\\n\\r\\t\\x01\\x7f\\xe9\"", 20},
        {"indents", rec(1, le32(720) + le32(720) + le32(-360) + u8s({3})),
         "indents i1=720 i2=720 i3=-360 align=full", 18},
        {"indents_align_right", rec(1, le32(0) + le32(0) + le32(0) + u8s({1})),
         "indents i1=0 i2=0 i3=0 align=right", 18},
        {"indents_align_centre", rec(1, le32(1) + le32(2) + le32(3) + u8s({2})),
         "indents i1=1 i2=2 i3=3 align=centre", 18},
        {"indents_align_left", rec(1, le32(1) + le32(2) + le32(3) + u8s({0})),
         "indents i1=1 i2=2 i3=3 align=left", 18},
        {"no_tab_stops", hex("02 09 00 00 00 00 00 00 00"), "tabs n=0", 9},
        {"tab_stops", rec(2, le32(2) + u8s({0}) + le32(720) + u8s({0x81}) + le32(12240)),
         "tabs n=2 [720 kind=0] [12240 kind=129]", 19},
        {"tab", hex("03 06 00 00 00 00"), "tab", 6},
        {"bold_on", hex("04 09 00 00 00 01 80 00 00"), "attr +bold", 9},
        {"bold_off", hex("04 09 00 00 00 01 00 00 00"), "attr -bold", 9},
        {"italic_on", rec(4, le32(0x8002)), "attr +italic", 9},
        {"underline_off", rec(4, le32(0x04)), "attr -underline", 9},
        {"strike_on", rec(4, le32(0x8008)), "attr +strike", 9},
        {"super_on", rec(4, le32(0x8010)), "attr +super", 9},
        {"sub_off", rec(4, le32(0x20)), "attr -sub", 9},
        {"para_spacing", rec(5, le32(120) + le32(-1)), "para-spacing before=120 after=-1", 13},
        {"header_announce", hex("0A 0B 00 00 00 00 02 00 00 00 00"), "header announce", 11},
        {"footer_announce", hex("0A 0B 00 00 00 01 02 00 00 00 00"), "footer announce", 11},
        {"page_number", pageNumber, "page-number", 27},
        {"para_end", hex("0D 05 00 00 00"), "para-end", 5},
        {"break", hex("0E 05 00 00 00"), "break", 5},
        {"font", rec(15, le32(0) + le32(10)), "font index=0 size=10", 13},
        {"page_setup",
         rec(16, u8s({2}) + le32(12240) + le32(15840) + le32(1440) + le32(1440) + le32(1440) + le32(1440) +
                     le32(0) + le32(-1)),
         "page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=0 footer=-1", 38},
        {"link_start", hex("11 16 00 00 00 01 03 00 00 00 00 00 99 00 00 00 00 00 03 00 00 00"),
         "link start id=3 colour=rgb(0,0,153) cursor=0", 22},
        {"link_start_cursor", rec(17, u8s({1}) + le32(7) + le32(0) + le32(0x12345) + le32(7)),
         "link start id=7 colour=rgb(0,0,0) cursor=yes", 22},
        {"link_end", hex("11 06 00 00 00 00"), "link end", 6},
        {"link_dest", rec(17, u8s({2}) + le32(12)), "link dest id=12", 10},
        {"line_single", rec(18, u8s({0})), "line-spacing single", 6},
        {"line_onehalf", rec(18, u8s({1})), "line-spacing onehalf", 6},
        {"line_double", rec(18, u8s({2})), "line-spacing double", 6},
        {"colour_text", rec(19, u8s({0}) + le32(0x0000FF)), "colour text rgb(255,0,0)", 10},
        {"colour_back", rec(19, u8s({1}) + le32(0xFFFFFF)), "colour background rgb(255,255,255)", 10},
        {"colour_unmasked", rec(19, u8s({0}) + le32(0x12000100)), "colour text raw(0x12000100)", 10},
        {"object", objectRecord("C:\\a.bmp", 2880, 2160),
         "object path=\"C:\\\\a.bmp\" length1=2880 length2=2160", 91},
        {"object_empty_path", objectRecord("", 0, 0), "object path=\"\" length1=0 length2=0", 83},
        {"shading", rec(23, u8s({0}) + le32(0)), "shading id=0", 10},
        {"borders_default", hex("18 0A 00 00 00 00 FF FF FF FF"), "borders id=-1", 10},
        {"style_para", rec(28, u8s({2}) + le32(4)), "style-ref para id=4", 10},
        {"style_char_close", rec(28, u8s({1}) + le32(-1)), "style-ref char id=-1", 10},
    };
}

// Holds no state of its own; each run gets one entry of wellFormed() as its parameter.
class WellFormedRecord : public ::testing::TestWithParam<WellFormed> {};

TEST_P(WellFormedRecord, DecodesPrintsAndEncodesBack) {
    const WellFormed &c = GetParam();
    // Twice in a row: the second copy must start exactly where the first one ends.
    std::vector<Record> records = decodeRecords(c.bytes + c.bytes);
    // Checked before the count, so that a decode error fails with the printed records in the
    // message.
    ASSERT_EQ(decodeError(records), nullptr) << printRecords(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].size, c.size);
    // For the page number this proves that the filler was skipped: the copy starts at 27, not at
    // 7.
    EXPECT_EQ(records[1].offset, c.size);
    EXPECT_EQ(records[0].type, static_cast<uint8_t>(c.bytes[0]));
    EXPECT_EQ(printRecord(records[0]), c.line);
    // Encoding works from the body alone, so the body has to keep everything that was read,
    // constant fields included.
    EXPECT_EQ(encodeRecord(records[0].body), c.bytes);
}

// The entry's name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllTypes, WellFormedRecord, ::testing::ValuesIn(wellFormed()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RecordFields, LinkStartKeepsEveryField) {
    // The negative cursor shows that the field is read as signed. Both ids carry the same value,
    // as a well-formed link start has them.
    auto r = decodeRecords(rec(17, u8s({1}) + le32(5) + le32(0x990000) + le32(-2) + le32(5)));
    ASSERT_EQ(r.size(), 1u);
    const auto &l = r[0].as<RecLinkStart>();
    EXPECT_EQ(l.id, 5);
    EXPECT_EQ(l.colour, 0x990000);
    EXPECT_EQ(l.cursor, -2);
    EXPECT_EQ(l.id2, 5);
}

TEST(RecordFields, ObjectPathAndLengthsFollowThePathLength) {
    auto r = decodeRecords(objectRecord("C:\\docs\\pic1.bmp", 2880, 2160));
    ASSERT_EQ(r.size(), 1u);
    ASSERT_TRUE(r[0].is<RecObject>());
    const auto &o = r[0].as<RecObject>();
    // The path has 16 characters: 83 bytes for an object with an empty path and 16 more make 99.
    EXPECT_EQ(r[0].size, 99u);
    EXPECT_EQ(o.path, "C:\\docs\\pic1.bmp");
    EXPECT_TRUE(o.pathNul);
    // The lengths lie behind the path, so they come out right only if the reader finds the path's
    // end first.
    EXPECT_EQ(o.length1, 2880);
    EXPECT_EQ(o.length2, 2160);
    EXPECT_EQ(o.words, RecObject::kWords);
    EXPECT_EQ(o.tail, RecObject::kTail);
}

TEST(RecordFields, PageSetupFieldOrder) {
    auto r = decodeRecords(
        rec(16, u8s({2}) + le32(1) + le32(2) + le32(3) + le32(4) + le32(5) + le32(6) + le32(7) + le32(8)));
    ASSERT_EQ(r.size(), 1u);
    const auto &p = r[0].as<RecPageSetup>();
    // Eight different values, so two fields read in the wrong order cannot cancel out.
    EXPECT_EQ(std::vector<int32_t>({p.pageWidth, p.pageHeight, p.marginLeft, p.marginTop, p.marginRight,
                                    p.marginBottom, p.headerState, p.footerState}),
              std::vector<int32_t>({1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(RecordFields, RecordAfterPageNumberStartsAfterItsFiller) {
    std::string bytes = hex("0A 07 00 00 00 03 00") + std::string(20, '\x0B') + hex("0E 05 00 00 00");
    auto r = decodeRecords(bytes);
    ASSERT_EQ(decodeError(r), nullptr) << printRecords(r);
    ASSERT_EQ(r.size(), 2u);
    // 7 bytes by the length field and 20 of filler; a reader that trusted the length alone would
    // take the first filler byte, 0B, for a record type.
    EXPECT_EQ(r[1].offset, 27u);
    EXPECT_TRUE(r[1].is<RecBreak>());
}

// Constant fields decode, and a deviation is printed where a diff shows it.
struct Deviation {
    // Names the case in the trace of a failure.
    const char *name;
    std::string bytes;
    // The whole printed line, in which a "!" marks what deviates.
    const char *line;
};

TEST(RecordDeviations, ConstantFieldsThatDeviateArePrinted) {
    // Nineteen good filler bytes and one wrong one: the number of bytes is right, so this decodes,
    // and the printer reports the one bad byte.
    std::string badFiller = hex("0A 07 00 00 00 03 00") + std::string(19, '\x0B') + "X";
    std::string obj = objectRecord("a", 1, 2);
    std::string objBad = obj;
    // The index adds head 5, path 1, NUL 1, lengths 8 and two words 8, which is 23, or 22+p for a
    // path of p = 1. Words are stored low byte first, so changing this byte turns 100 into 99.
    objBad[5 + 1 + 1 + 8 + 8] = 99;  // the word at 22+p: 100 expected
    std::string objNoNul = obj;
    // Byte 6 follows the head and the one-character path, so this overwrites the path's NUL.
    objNoNul[5 + 1] = 'x';
    std::vector<Deviation> cases = {
        {"tab", hex("03 06 00 00 00 07"), "tab byte5=7!"},
        {"announce", hex("0A 0B 00 00 00 00 05 01 00 00 00"), "header announce byte6=5! word7=1!"},
        {"page_number_byte6", hex("0A 07 00 00 00 03 04") + std::string(20, '\x0B'), "page-number byte6=4!"},
        {"page_number_filler", badFiller, "page-number bad-filler=1!"},
        {"page_setup", rec(16, u8s({3}) + std::string(32, '\0')),
         "page width=0 height=0 left=0 top=0 right=0 bottom=0 header=0 footer=0 byte5=3!"},
        {"link_ids", rec(17, u8s({1}) + le32(1) + le32(0) + le32(0) + le32(2)),
         "link start id=1 colour=rgb(0,0,0) cursor=0 id2=2!"},
        {"shading", rec(23, u8s({1}) + le32(3)), "shading id=3 byte5=1!"},
        {"borders", rec(24, u8s({2}) + le32(3)), "borders id=3 byte5=2!"},
        {"object_word", objBad, "object path=\"a\" length1=1 length2=2 @22+p=99!"},
        {"object_nul", objNoNul, "object path=\"a\" length1=1 length2=2 path-nul-missing!"},
        {"align", rec(1, le32(0) + le32(0) + le32(0) + u8s({9})), "indents i1=0 i2=0 i3=0 align=9!"},
        {"line_spacing", rec(18, u8s({3})), "line-spacing 3!"},
        {"colour_which", rec(19, u8s({2}) + le32(0)), "colour which=2! rgb(0,0,0)"},
        {"style_kind", rec(28, u8s({0}) + le32(1)), "style-ref kind=0! id=1"},
        {"attr_two_bits", rec(4, le32(0x8003)), "attr raw=0x00008003!"},
        {"attr_zero", rec(4, le32(0)), "attr raw=0x00000000!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = decodeRecords(c.bytes);
        // A wrong constant is no decode error; only the printed line tells it apart from a good
        // record.
        ASSERT_EQ(decodeError(r), nullptr) << printRecords(r);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(printRecord(r[0]), c.line);
    }
}

// Input that is not a well-formed stream: an error record with the reason, the
// records before it kept, and never a read outside the bytes given.
struct Malformed {
    // Names the case in the trace of a failure.
    const char *name;
    std::string bytes;
    size_t goodRecords;  // records decoded before the error
    const char *reason;  // part of the message
};

// Broken records by kind of damage: cut heads, unknown types, impossible lengths, and counts or
// forms that disagree with the length. The reason is matched as part of the message, so rewording
// a decoder message means changing it here as well.
std::vector<Malformed> malformedCases() {
    // A good five-byte record put in front of some cases, to show that records before the damage
    // are kept.
    const std::string brk = hex("0E 05 00 00 00");
    // In text_count_mismatch, length 12 leaves room for 3 characters while the count says 4.
    // tab_count_41 does carry its 41 * 5 = 205 bytes, so it is refused for the count itself.
    // object_short has length 82, one less than an object with an empty path needs.
    // page_number_no_filler has 19 of the 20 filler bytes.
    return {
        {"head_cut", brk + hex("0E 05 00"), 1, "truncated record head"},
        {"one_byte", hex("00"), 0, "truncated record head"},
        {"unknown_type", hex("07 05 00 00 00"), 0, "unknown record type 7"},
        {"type_255", brk + hex("FF 05 00 00 00"), 1, "unknown record type 255"},
        {"length_below_head", hex("0E 04 00 00 00"), 0, "length 4"},
        {"negative_length", hex("00 FF FF FF FF 00 00 00 00"), 0, "length -1"},
        {"length_past_end", hex("00 0C 00 00 00 03 00 00 00 61 62"), 0, "truncated"},
        {"huge_length", hex("00 FF FF FF 7F 00"), 0, "truncated"},
        {"text_count_mismatch", hex("00 0C 00 00 00 04 00 00 00 61 62 63"), 0, "holding 4 bytes"},
        {"text_count_huge", hex("00 0C 00 00 00 FD FF FF FF 61 62 63"), 0, "text record"},
        {"text_too_short", hex("00 08 00 00 00 00 00 00"), 0, "text record with length 8"},
        {"break_length", hex("0E 06 00 00 00 00"), 0, "expected 5"},
        {"para_end_length", hex("0D 09 00 00 00 00 00 00 00"), 0, "expected 5"},
        {"tab_length", hex("03 05 00 00 00"), 0, "expected 6"},
        {"attr_length", hex("04 08 00 00 00 01 80 00"), 0, "expected 9"},
        {"indents_length", rec(1, std::string(12, '\0')), 0, "expected 18"},
        {"spacing_length", rec(5, std::string(4, '\0')), 0, "expected 13"},
        {"font_length", rec(15, std::string(9, '\0')), 0, "expected 13"},
        {"page_setup_length", rec(16, std::string(32, '\0')), 0, "expected 38"},
        {"tab_count_negative", rec(2, le32(-1)), 0, "count -1"},
        {"tab_count_41", rec(2, le32(41) + std::string(205, '\0')), 0, "count 41"},
        {"tab_count_mismatch", rec(2, le32(2) + std::string(5, '\0')), 0, "holding 2 stops"},
        {"announce_as_page_number", hex("0A 07 00 00 00 00 02"), 0, "expected 11"},
        {"page_number_length", hex("0A 0B 00 00 00 03 00 00 00 00 00"), 0, "expected 7"},
        {"page_number_no_filler", hex("0A 07 00 00 00 03 00") + std::string(19, '\x0B'), 0,
         "20 filler bytes"},
        {"header_form_unknown", hex("0A 0B 00 00 00 02 02 00 00 00 00"), 0, "unknown form 2"},
        {"header_no_form", hex("0A 05 00 00 00"), 0, "length 5"},
        {"link_kind_unknown", hex("11 06 00 00 00 03"), 0, "unknown kind 3"},
        {"link_no_kind", hex("11 05 00 00 00"), 0, "length 5"},
        {"link_start_short", rec(17, u8s({1}) + le32(1)), 0, "expected 22"},
        {"link_end_long", rec(17, u8s({0}) + le32(1)), 0, "expected 6"},
        {"link_dest_short", rec(17, u8s({2})), 0, "expected 10"},
        {"line_spacing_length", rec(18, ""), 0, "expected 6"},
        {"colour_length", rec(19, u8s({0})), 0, "expected 10"},
        {"object_short", rec(20, std::string(77, '\0')), 0, "object record with length 82"},
        {"shading_length", rec(23, u8s({0})), 0, "expected 10"},
        {"borders_length", rec(24, u8s({0}) + le32(0) + u8s({0})), 0, "expected 10"},
        {"style_length", rec(28, le32(0)), 0, "expected 10"},
    };
}

TEST(RecordMalformed, GivesAnErrorRecordNeverACrash) {
    for (const auto &c : malformedCases()) {
        SCOPED_TRACE(c.name);
        // An exact-size copy on the heap, so a read past the end is caught by ASan.
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        auto r = decodeRecords(bytes.data(), bytes.size());
        const RecError *e = decodeError(r);
        ASSERT_NE(e, nullptr) << printRecords(r);
        // The error takes one place after the good records, and decoding goes no further.
        EXPECT_EQ(r.size(), c.goodRecords + 1);
        EXPECT_TRUE(r.back().is<RecError>());
        EXPECT_NE(e->message.find(c.reason), std::string::npos) << e->message;
        EXPECT_NE(printRecord(r.back()).find("error at byte"), std::string::npos);
    }
}

// The check of a renderer's quick path takes and refuses exactly what the decode
// does, in the same slices: on every well-formed record in a row, every malformed
// one alone and after them, and that row cut short at every length and with each
// byte changed; and runs of hundreds of records, text and other, which the views
// outgrow the room they start in.
TEST(RecordCheck, AgreesWithTheDecode) {
    // All good records back to back; the streams below are made from this row by appending,
    // cutting and changing bytes.
    std::string row;
    for (const WellFormed &w : wellFormed()) row += w.bytes;
    std::string texts, mixed;
    for (int i = 0; i < 300; ++i) {
        // Text lengths run from 0 to 22 and start over, so empty texts are among them.
        texts += textRec(std::string(static_cast<size_t>(i % 23), 'x'));
        // Every third entry is the whole row, which puts all record types between short texts.
        mixed += i % 3 == 0 ? row : textRec("w");
    }
    // The last stream ends a long run with an unknown type, so the error comes when many views are
    // already stored.
    std::vector<std::string> streams = {row, "", texts, mixed, texts + hex("09 05 00 00 00")};
    for (const Malformed &m : malformedCases()) {
        streams.push_back(m.bytes);
        streams.push_back(row + m.bytes);
    }
    // Every position is used twice: as the place where the row is cut, and as the byte that is
    // changed. This reaches types, lengths, counts and contents alike.
    for (size_t i = 0; i < row.size(); ++i) {
        streams.push_back(row.substr(0, i));
        for (const char b : {'\x00', '\x03', '\xFF'}) {
            std::string changed = row;
            changed[i] = b;
            streams.push_back(changed);
        }
    }
    // The same batch serves all streams, so whatever an earlier stream left in it must not show in
    // a later result.
    RecordBatch batch;
    std::vector<WireRecord> views;
    for (const std::string &stream : streams) {
        // An exact-size copy on the heap, so a read past the end is caught by ASan.
        const std::vector<uint8_t> bytes(stream.begin(), stream.end());
        // The full size takes the stream in one go, while the small limits make both functions
        // stop part way; they must stop at the same byte.
        for (const size_t limit : {bytes.size(), size_t{40}, size_t{1}}) {
            // A base other than zero shows up an offset that was counted from the buffer instead.
            const size_t base = 1000;
            const size_t decoded = batch.decodeSome(bytes.data(), bytes.size(), base, limit);
            // One empty view goes in first, so the views of this call begin at index 1 and the
            // checks below subtract that one.
            views.assign(1, WireRecord{});  // appended to, not replaced
            const WireCheck c = checkRecords(bytes.data(), bytes.size(), base, limit, views);
            const std::string where = "stream of " + std::to_string(bytes.size()) + " bytes, limit " +
                                      std::to_string(limit) + ": " +
                                      printRecords({batch.begin(), batch.end()});
            ASSERT_EQ(c.bytes, decoded) << where;
            ASSERT_EQ(c.failed, batch.error() != nullptr) << where;
            // The batch stores an error as its last record, but the views hold good records only
            // and the error comes back in c.error. One is therefore added when the check failed.
            ASSERT_EQ(views.size() - 1 + (c.failed ? 1 : 0), batch.size()) << where;
            for (size_t i = 1; i < views.size(); ++i) {
                const Record &r = batch[i - 1];
                EXPECT_EQ(views[i].type, r.type) << where;
                // A view points into the input, so its distance from the start plus the base must
                // give the decoded record's offset.
                EXPECT_EQ(static_cast<size_t>(views[i].bytes - bytes.data()) + base, r.offset) << where;
                EXPECT_EQ(views[i].size, r.size) << where;
                if (r.is<RecText>()) {
                    EXPECT_EQ(views[i].text(), r.as<RecText>().text) << where;
                }
                if (r.is<RecObject>()) {
                    EXPECT_EQ(views[i].path(), r.as<RecObject>().path) << where;
                }
            }
            // Only a failed check has an error to compare, and it must match the batch's last
            // record in message, offset, size and type.
            if (c.failed) {
                const Record &e = batch[batch.size() - 1];
                EXPECT_EQ(c.error.as<RecError>().message, batch.error()->message);
                EXPECT_EQ(c.error.offset, e.offset);
                EXPECT_EQ(c.error.size, e.size);
                EXPECT_EQ(c.error.type, e.type);
            }
        }
    }
}

TEST(RecordMalformed, EmptyInputIsNoRecords) {
    EXPECT_TRUE(decodeRecords(std::string()).empty());
    // A null pointer is accepted together with length 0.
    EXPECT_TRUE(decodeRecords(nullptr, 0).empty());
}

TEST(RecordMalformed, ErrorGivesTheOffsetOfTheBadRecord) {
    std::string bytes = textRec("hello") + hex("0E 05 00 00 00") + hex("09 05 00 00 00");
    auto r = decodeRecords(bytes);
    ASSERT_EQ(r.size(), 3u);
    // "hello" takes 5 + 4 + 5 = 14 bytes and the break 5, so the bad record starts at 19.
    EXPECT_EQ(r[2].offset, 19u);
    EXPECT_EQ(printRecord(r[2]), "error at byte 19: unknown record type 9 (length 5)");
}

// One batch decodes fill after fill into the slots of the fill before: whatever
// type a slot held, each decode gives exactly its own records, with offsets from
// the base, and a decode error of one fill is gone in the next.
TEST(RecordBatch, EachDecodeReusesTheSlotsAndGivesItsOwnRecords) {
    std::vector<WellFormed> all = wellFormed();
    RecordBatch batch;
    // Decodes the cases as one fill and compares each slot with its case. The bytes live only
    // inside this function, so all comparing is done before it returns.
    auto check = [&](const std::vector<WellFormed> &cases, size_t base) {
        std::string bytes;
        for (const auto &c : cases) bytes += c.bytes;
        batch.decode(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), base);
        EXPECT_EQ(batch.error(), nullptr);
        ASSERT_EQ(batch.size(), cases.size());
        // Offsets count from the base, so the first record is expected there and each next one
        // after the size of the one before.
        size_t offset = base;
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(printRecord(batch[i]), cases[i].line) << i;
            EXPECT_EQ(batch[i].offset, offset);
            EXPECT_EQ(batch[i].size, cases[i].size);
            offset += cases[i].size;
        }
    };
    check(all, 0);
    std::vector<WellFormed> reversed(all.rbegin(), all.rend());
    // Reversing the order gives most slots another type than they held, and the base of 1000 must
    // show in every offset.
    check(reversed, 1000);
    const std::string bad = textRec("longer text than before, far longer") + hex("09 05 00 00 00");
    batch.decode(reinterpret_cast<const uint8_t *>(bad.data()), bad.size(), 7);
    ASSERT_NE(batch.error(), nullptr);
    EXPECT_EQ(batch.size(), 2u);
    // The text takes 9 + 35 = 44 bytes. The message counts from the start of the fill and says 44,
    // while the record's offset adds the base of 7 and is 51.
    EXPECT_EQ(printRecord(batch[1]), "error at byte 44: unknown record type 9 (length 5)");
    EXPECT_EQ(batch[1].offset, 51u);
    // The good fill after the failed one must clear the error, which the check tests first.
    check({all[0], all[1]}, 0);
    // Texts longer than a string holds in place move between slots as the types of
    // the slots change; each record still has exactly its own bytes.
    const std::string tab = hex("03 06 00 00 00 00");
    // These two supply name, bytes and size only; their empty line is replaced in a and b below.
    // The sizes are 9 + 40 and 9 + 70.
    const WellFormed longA{"a", textRec(std::string(40, 'a')), "", 49},
        longB{"b", textRec(std::string(70, 'b')), "", 79};
    const WellFormed shortC{"c", textRec("c"), "text \"c\"", 10}, tabRec{"tab", tab, "tab", 6};
    // WellFormed keeps only a pointer to its line, so these strings must stay alive and unchanged
    // while a and b are in use.
    const std::string lineA = "text \"" + std::string(40, 'a') + "\"",
                      lineB = "text \"" + std::string(70, 'b') + "\"";
    const WellFormed a{longA.name, longA.bytes, lineA.c_str(), longA.size},
        b{longB.name, longB.bytes, lineB.c_str(), longB.size};
    // The three orders make slots change from long text to tab, to short text and back, so a long
    // string may be reused by another slot but must never bring old characters along.
    check({b, tabRec, a, tabRec}, 0);
    check({tabRec, a, tabRec, shortC, b}, 0);
    check({shortC, b, a, tabRec, tabRec, tabRec}, 0);
    // Just past the in-place room (a spare of its own size class).
    const std::string lineM = "text \"" + std::string(20, 'm') + "\"";
    const WellFormed m{"m", textRec(std::string(20, 'm')), lineM.c_str(), 29};
    check({m, tabRec, m, tabRec, shortC, a}, 0);
    check({tabRec, m, tabRec, m, b, shortC}, 0);
    // An empty fill must also drop the records of the fill before.
    batch.decode(nullptr, 0);
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(batch.error(), nullptr);
}

TEST(RecordMerge, AdjacentTextRecordsBecomeOne) {
    std::string bytes =
        textRec("ab") + textRec("c") + hex("03 06 00 00 00 00") + textRec("d") + textRec("") + textRec("ef");
    auto merged = mergeText(decodeRecords(bytes));
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].as<RecText>().text, "abc");
    // The merged record keeps the stream size of both parts, 11 for "ab" and 10 for "c", although
    // one record "abc" would take only 12.
    EXPECT_EQ(merged[0].size, 11u + 10u);
    EXPECT_TRUE(merged[1].is<RecTab>());
    // The empty text between "d" and "ef" joins in without a trace, while the tab before them
    // keeps them apart from "abc".
    EXPECT_EQ(merged[2].as<RecText>().text, "def");
}

TEST(RecordPrint, RecordsOnePerLineWithIndent) {
    std::string bytes = textRec("a") + hex("0E 05 00 00 00");
    // The indent goes before each line, and the last line ends with a newline too.
    EXPECT_EQ(printRecords(decodeRecords(bytes), "  "), "  text \"a\"\n  break\n");
}

TEST(RecordPrint, QuoteEscapesEveryByteClass) {
    std::string all;
    // The counter is an int because a byte could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string q = quoteText(all);
    // Printable ASCII only, so a golden line never holds a raw control or high byte.
    for (char c : q) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << static_cast<int>(c);
    EXPECT_NE(q.find("\\x00\\x01"), std::string::npos);
    // Tab, newline and carriage return have short escapes; the two control bytes between them are
    // written as two lowercase hex digits.
    EXPECT_NE(q.find("\\t\\n\\x0b\\x0c\\r"), std::string::npos);
    EXPECT_NE(q.find(" !\\\"#"), std::string::npos);
    EXPECT_NE(q.find("[\\\\]"), std::string::npos);
    EXPECT_NE(q.find("~\\x7f\\x80"), std::string::npos);
    // The quote at the end is the closing one that quoteText adds itself.
    EXPECT_NE(q.find("\\xff\""), std::string::npos);
}

// One stream and the plain text expected from it; the name appears in the trace of a failure.
struct TextCase {
    const char *name;
    std::string bytes;
    const char *text;
};

TEST(RenderText, TextTabsAndLineEnds) {
    const std::string brk = hex("0E 05 00 00 00"), pe = hex("0D 05 00 00 00"), tab = hex("03 06 00 00 00 00");
    // Bold on and a font change, put around a text to show that neither adds a character.
    const std::string fmt = rec(4, le32(0x8001)) + rec(15, le32(0) + le32(10));
    // Line ends depend on what surrounds them: between two texts, a break and a paragraph end give
    // two newlines, but two breaks and a paragraph end with no text at all give one. Text bytes
    // pass through as they are, so \x01 and \xe9 are not escaped as the record printer would do.
    std::vector<TextCase> cases = {
        {"paragraph_end_then_a_blank_line", textRec("a") + brk + pe + textRec("b"), "a\n\nb"},
        {"line_break", textRec("a") + brk + textRec("b"), "a\nb"},
        {"two_breaks_then_para_end", brk + brk + pe, "\n"},
        {"lone_para_end", textRec("a") + pe, "a\n"},
        {"tab", textRec("a") + tab + textRec("b"), "a\tb"},
        {"formatting_renders_as_nothing", fmt + textRec("x") + fmt, "x"},
        {"text_as_is", textRec(std::string("\x01\xe9<", 3)), "\x01\xe9<"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderText(decodeRecords(c.bytes)), c.text);
    }
}

}  // namespace
}  // namespace fffhost::test
