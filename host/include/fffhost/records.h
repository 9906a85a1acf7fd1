// The record decoder: the reader's output bytes as typed records.
//
// Decoding never trusts a length. A record that is truncated, has an unknown type or
// a length its type does not allow ends the decode with a RecError holding the
// reason; the records before it stand. Constant fields are decoded too, so a
// deviation shows instead of passing unnoticed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "fffreader/fffreader.h"

namespace fffhost {

struct RecText {
    std::string text;
};
struct RecParaIndents {
    int32_t indent1 = 0, indent2 = 0, indent3 = 0;
    uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 full
};
struct TabStop {
    uint8_t kind = 0;
    int32_t pos = 0;
    bool operator==(const TabStop &) const = default;
};
struct RecTabStops {
    std::vector<TabStop> stops;
};
struct RecTab {
    uint8_t constant = 0;  // 0
};
struct RecCharAttr {
    int32_t value = 0;  // the bit, with 0x8000 when switched on
};
struct RecParaSpacing {
    int32_t before = 0, after = 0;
};
// The announcement form of type 10.
struct RecHeaderFooter {
    uint8_t which = 0;     // 0 header, 1 footer
    uint8_t constant = 2;  // 2
    int32_t zero = 0;      // 0
};
// The page-number form of type 10: 7 bytes and the 20 filler bytes after them.
struct RecPageNumber {
    uint8_t zero = 0;               // byte 6: 0
    uint32_t fillerMismatches = 0;  // filler bytes that are not 0x0B
};
struct RecParaEnd {};
struct RecBreak {};
struct RecFont {
    int32_t font = 0, pointSize = 0;
};
struct RecPageSetup {
    uint8_t constant = 2;  // 2
    int32_t pageWidth = 0, pageHeight = 0;
    int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    int32_t headerState = 0, footerState = 0;
};
struct RecLinkEnd {};
struct RecLinkStart {
    int32_t id = 0, colour = 0, cursor = 0, id2 = 0;  // id2 repeats id
};
struct RecLinkDest {
    int32_t id = 0;
};
struct RecLineSpacing {
    uint8_t value = 0;  // 0 single, 1 one and a half, 2 double
};
struct RecColour {
    uint8_t which = 0;  // 0 text, 1 background
    int32_t colour = 0;
};
struct RecObject {
    // The fixed fields from byte 14 + p: sixteen i32 words and five bytes.
    static constexpr std::array<int32_t, 16> kWords{0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 180, 0, 180, 0};
    static constexpr std::array<uint8_t, 5> kTail{255, 0, 0, 0, 0};

    std::string path;     // the p bytes before the NUL
    bool pathNul = true;  // byte 5 + p is the NUL
    int32_t length1 = 0, length2 = 0;
    std::array<int32_t, 16> words = kWords;
    std::array<uint8_t, 5> tail = kTail;
};
struct RecShading {
    uint8_t constant = 0;  // 0
    int32_t id = 0;
};
struct RecBorders {
    uint8_t constant = 0;  // 0
    int32_t id = 0;
};
struct RecStyleRef {
    uint8_t kind = 0;  // 2 paragraph, 1 character
    int32_t id = 0;
};
// Not a record of the stream: where and why decoding stopped.
struct RecError {
    std::string message;
};

using Payload = std::variant<RecText, RecParaIndents, RecTabStops, RecTab, RecCharAttr, RecParaSpacing,
                             RecHeaderFooter, RecPageNumber, RecParaEnd, RecBreak, RecFont, RecPageSetup,
                             RecLinkEnd, RecLinkStart, RecLinkDest, RecLineSpacing, RecColour, RecObject,
                             RecShading, RecBorders, RecStyleRef, RecError>;

namespace detail {
template <class T, size_t I = 0>
constexpr size_t payloadIndex() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, Payload>, T>)
        return I;
    else
        return payloadIndex<T, I + 1>();
}
}  // namespace detail
// The payload's index() when it holds a T: what a switch over record kinds compares.
template <class T>
inline constexpr size_t kPayloadIndex = detail::payloadIndex<T>();

struct Record {
    size_t offset = 0;  // of its first byte in the decoded bytes
    size_t size = 0;    // bytes it takes in the stream (27 for the page-number form)
    uint8_t type = 0;
    Payload body;

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(body);
    }
    template <class T>
    const T &as() const {
        return std::get<T>(body);
    }
};

struct WireRecord;
struct WireCheck;

// The records of one fill, decoded into slots that are kept from one fill to the
// next: a driver decodes every fill into the same batch, and a slot that holds a
// text record again reuses its string, so the hot path allocates next to nothing.
// A decode stops with a RecError record at the first malformed record.
class RecordBatch {
public:
    // Decodes size bytes; offsets count from baseOffset. The records before stay
    // valid until the next decode.
    void decode(const uint8_t *data, size_t size, size_t baseOffset = 0);
    // The same for the whole records that start within the first `limit` bytes
    // (at least one): returns the bytes they take, all of size after an error.
    // A large fill decoded this way in slices needs no more slots than a small one.
    size_t decodeSome(const uint8_t *data, size_t size, size_t baseOffset, size_t limit);
    const Record *begin() const { return slots_.data(); }
    const Record *end() const { return slots_.data() + count_; }
    const Record *data() const { return slots_.data(); }
    const Record &operator[](size_t i) const { return slots_[i]; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The decode error (the last record), or null when every byte decoded.
    const RecError *error() const { return error_; }

private:
    friend WireCheck checkRecords(const uint8_t *, size_t, size_t, size_t, std::vector<WireRecord> &);
    Record &next() {
        if (count_ == slots_.size()) slots_.emplace_back();
        return slots_[count_++];
    }
    static bool step(const uint8_t *p, size_t left, Record &r, std::string &why);
    // Strings of text slots that were given to another record type, for the next
    // slot that holds text: text alternates with formatting records, and without
    // them every change of a slot's type would free one string and allocate another.
    void keepTextOf(Record &r);
    void giveTextTo(Record &r);

    std::vector<Record> slots_;
    std::vector<std::string> spareText_;
    size_t count_ = 0;
    RecError *error_ = nullptr;
};

// One record of the reader's bytes as it stands there, not decoded: its type, its
// bytes and length field, and the bytes it takes (the page-number form's filler
// counted). A view into the fill buffer: it lives as long as the call that hands
// it out, and is for a renderer's own quick path (fff json); everything else takes
// the decoded Record.
struct WireRecord {
    uint8_t type = 0;
    const uint8_t *bytes = nullptr;
    size_t length = 0;  // the length field: the record's own bytes
    size_t size = 0;    // what it takes in the stream
    int32_t i32(size_t at) const {
        return static_cast<int32_t>(
            static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
            static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24);
    }
    // A text record's text, an object record's path (the bytes before its NUL).
    std::string_view text() const { return {reinterpret_cast<const char *>(bytes) + 9, length - 9}; }
    std::string_view path() const { return {reinterpret_cast<const char *>(bytes) + 5, length - 83}; }
};

// Checks the records of size bytes as RecordBatch::decodeSome decodes them, without
// decoding them: those that start within the first `limit` bytes (at least one)
// are appended to out as views, and the bytes they take returned; at the first
// malformed record, failed is set with the RecError that decodeSome would end with
// (its offset from baseOffset). Uncommon forms are checked by decoding them, so the
// check and the decode cannot differ.
struct WireCheck {
    size_t bytes = 0;
    bool failed = false;
    Record error;
};
WireCheck checkRecords(const uint8_t *data, size_t size, size_t baseOffset, size_t limit,
                       std::vector<WireRecord> &out);

// Decodes size bytes; stops with a RecError record at the first malformed one.
std::vector<Record> decodeRecords(const uint8_t *data, size_t size);
inline std::vector<Record> decodeRecords(std::string_view bytes) {
    return decodeRecords(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}
inline std::vector<Record> decodeRecords(const std::vector<uint8_t> &bytes) {
    return decodeRecords(bytes.data(), bytes.size());
}

// The bytes of records as the reader writes them: the inverse of decodeRecords
// (the page-number form gets its 20 bytes of 0x0B; RecError writes nothing). Tests
// build expected streams with it.
std::string encodeRecord(const Payload &record);
std::string encodeRecords(const std::vector<Record> &records);

// The decode error, or null when every byte decoded into records.
const RecError *decodeError(const std::vector<Record> &records);

// Adjacent text records as one: the form to compare when only the split of text
// runs may differ (chunk sizes, window boundaries, small buffers).
std::vector<Record> mergeText(const std::vector<Record> &records);

// Count of records of type T.
template <class T>
size_t countOf(const std::vector<Record> &records) {
    size_t n = 0;
    for (const auto &r : records) n += r.is<T>() ? 1 : 0;
    return n;
}

}  // namespace fffhost
