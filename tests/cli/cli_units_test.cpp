// The pieces of fff's command line that a run through the binary shows only in
// part: where the command is found among the options, the overall bar of a batch,
// the UTF-8 check over a document in pieces and the joining of cut characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "encoding.h"
#include "output.h"
#include "options.h"
#include "progress.h"
#include "utf8_runs.h"

namespace fff::cli {
namespace {

std::vector<std::string> words(std::initializer_list<const char *> list) {
    std::vector<std::string> out{"fff"};
    for (const char *w : list) out.emplace_back(w);
    return out;
}

TEST(Arguments, TheCommandComesFirstWhereverItStands) {
    struct Case {
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {words({"text", "a.fff"}), words({"text", "a.fff"})},
        {words({"-o", "x.html", "html", "a.fff"}), words({"html", "-o", "x.html", "a.fff"})},
        // An option's value is not the command, even when it is a command's name.
        {words({"-o", "text", "html", "a.fff"}), words({"html", "-o", "text", "a.fff"})},
        {words({"--base-dir", "json", "-q", "info", "-"}), words({"info", "--base-dir", "json", "-q", "-"})},
        {words({"-otext", "json", "a.fff"}), words({"json", "-otext", "a.fff"})},
        {words({"--output=x.txt", "-j", "2", "records", "a"}),
         words({"records", "--output=x.txt", "-j", "2", "a"})},
        // No command: -o's extension names it.
        {words({"a.fff", "-o", "doc.HTM"}), words({"html", "a.fff", "-o", "doc.HTM"})},
        {words({"-o", "d/x.jsonl", "a.fff"}), words({"json", "-o", "d/x.jsonl", "a.fff"})},
        {words({"a.fff", "--output=t.txt"}), words({"text", "a.fff", "--output=t.txt"})},
        // Help and version need no command.
        {words({"--help"}), words({"--help"})},
        {words({"help", "text"}), words({"help", "text"})},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.in;
        std::string error;
        EXPECT_TRUE(arrangeArguments(args, error)) << error;
        EXPECT_EQ(args, c.out) << c.in[1];
    }
}

TEST(Arguments, NoCommandAndNoFormIsAnError) {
    for (auto in : {words({"a.fff", "-o", "x.pdf"}), words({"a.fff", "-o", "dir.d/x"}), words({"a.fff"}),
                    words({"-q", "a.fff", "-o", "-"})}) {
        std::string error;
        EXPECT_FALSE(arrangeArguments(in, error)) << in[1];
        EXPECT_FALSE(error.empty());
    }
    std::vector<std::string> in = words({"a.fff", "-o", "x.pdf"});
    std::string error;
    arrangeArguments(in, error);
    EXPECT_NE(error.find(".html, .htm (html), .txt (text), .json, .jsonl (json)"), std::string::npos)
        << error;
}

std::string drawn(Reporter &r, std::FILE *f) {
    r.finish();
    std::fflush(f);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    return out;
}

TEST(Progress, TheOverallBarCountsFinishedFiles) {
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    Reporter r(true, 4, f);
    // Four workers, each at 100 percent of its file, one of them done.
    for (size_t slot = 0; slot < 4; ++slot) r.progress(slot, "f" + std::to_string(slot), 100);
    r.fileDone();
    const std::string out = drawn(r, f);
    const size_t last = out.rfind("all ");
    ASSERT_NE(last, std::string::npos) << out;
    const std::string overall = out.substr(last);
    EXPECT_EQ(overall.substr(0, overall.find('\r')), "all [#####               ] 1/4") << out;
    std::fclose(f);
}

TEST(Utf8Check, ValidUtf8InAnyPieces) {
    struct Case {
        const char *bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"plain ASCII", true},
        {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", true},
        {"caf\xE9", false},            // Windows-1252
        {"\xC3", false},               // cut at the end
        {"\xC0\xAF", false},           // overlong
        {"\xE0\x80\xAF", false},       // overlong
        {"\xED\xA0\x80", false},       // surrogate
        {"\xF4\x90\x80\x80", false},   // past U+10FFFF
        {"\xEF\xBB\xBFx\xE9", true},   // a byte order mark decides
        {"x\xEF\xBB\xBF\xE9", false},  // but only at the start
    };
    for (const Case &c : cases) {
        const std::string s = c.bytes;
        for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, s.size()}) {
            Utf8Check check;
            for (size_t i = 0; i < s.size(); i += piece)
                check.feed(reinterpret_cast<const unsigned char *>(s.data()) + i,
                           std::min(piece, s.size() - i));
            EXPECT_EQ(check.isUtf8(), c.utf8) << s << " in pieces of " << piece;
        }
    }
}

// The ASCII prefix ends at the first byte from 0x80 wherever it stands: in each
// lane of a wide step, in the step's last byte, in the tail after the steps, and
// not at all; the bytes after the string (a larger buffer) are not looked at.
TEST(AsciiPrefix, EndsAtTheFirstUpperByte) {
    std::string buffer(300, '\x80');
    for (size_t length = 0; length <= 200; ++length) {
        std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length), 'a');
        const std::string_view s(buffer.data(), length);
        EXPECT_EQ(TextDecoder::asciiPrefix(s), length) << length;
        for (size_t at = 0; at < length; ++at) {
            for (const char upper : {'\x80', '\xFF', '\xC3'}) {
                buffer[at] = upper;
                if (at + 1 < length) buffer[at + 1] = '\xE9';
                ASSERT_EQ(TextDecoder::asciiPrefix(s), at) << length << " " << at;
                buffer[at] = '\x7F';
                if (at + 1 < length) buffer[at + 1] = 'a';
            }
        }
        EXPECT_EQ(TextDecoder::asciiPrefix(s), length) << length;
        std::fill(buffer.begin(), buffer.end(), '\x80');
    }
}

TEST(Utf8Decoder, InvalidSequencesBecomeOneReplacementEach) {
    const TextDecoder d("utf-8");
    ASSERT_TRUE(d.utf8());
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char *in;
        std::string out;
        uint64_t replaced;
    };
    const Case cases[] = {
        {"ok \xC3\xA9 \xF0\x9F\x98\x80", "ok \xC3\xA9 \xF0\x9F\x98\x80", 0},
        {"a\xFF"
         "b",
         "a" + r + "b", 1},
        {"a\xE6\x97"
         "b",
         "a" + r + "b", 1},              // a valid start cut short: one
        {"\xED\xA0\x80", r + r + r, 3},  // a surrogate: each byte
        {"\xC3", r, 1},
    };
    uint64_t total = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(d.toUtf8(c.in), c.out) << c.in;
        total += c.replaced;
        EXPECT_EQ(d.replaced(), total) << c.in;
    }
    // A copy, for the next document, counts afresh.
    EXPECT_EQ(TextDecoder(d).replaced(), 0u);
}

// Collects the text of the records a Utf8Runs passes on, decoded or (takesWire)
// as views of their bytes.
class Texts final : public fffhost::DocumentEvents {
public:
    explicit Texts(bool takesWire) : wire_(takesWire) {}
    void begin(const fffhost::DocumentInfo &, fffhost::DocumentQueries &) override {}
    void record(const fffhost::Record &r, fffhost::Where where) override {
        seen += where == fffhost::Where::Main ? "" : "H:";
        seen += r.is<fffhost::RecText>() ? "[" + r.as<fffhost::RecText>().text + "]" : "<rec>";
    }
    bool takesWire() const override { return wire_; }
    void wire(const fffhost::WireRecord *first, size_t count, fffhost::Where where) override {
        ++viewed;
        for (size_t i = 0; i < count; ++i) {
            seen += where == fffhost::Where::Main ? "" : "H:";
            seen += first[i].type == FFF_REC_TEXT ? "[" + std::string(first[i].text()) + "]" : "<rec>";
        }
    }
    void end(const fffhost::RunResult &) override { seen += "."; }
    std::string seen;
    int viewed = 0;

private:
    bool wire_;
};

fffhost::Record text(const std::string &t) {
    fffhost::Record r;
    r.body = fffhost::RecText{t};
    return r;
}

// Decoded or as views of their bytes, the records come out joined alike; views whose
// text needs no joining pass through as views.
TEST(Utf8Runs, CharactersCutBetweenRecordsAreJoined) {
    for (const bool wire : {false, true}) {
        SCOPED_TRACE(wire ? "views" : "records");
        Texts out(wire);
        Utf8Runs runs(out);
        EXPECT_EQ(runs.takesWire(), wire);
        std::vector<fffhost::WireRecord> views;
        std::string bytes;
        auto hand = [&](const std::vector<fffhost::Record> &batch, fffhost::Where where) {
            if (!wire) {
                runs.records(batch.data(), batch.size(), where);
                return;
            }
            bytes = fffhost::encodeRecords(batch);
            views.clear();
            const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
            ASSERT_FALSE(fffhost::checkRecords(data, bytes.size(), 0, bytes.size(), views).failed);
            runs.wire(views.data(), views.size(), where);
        };
        fffhost::Record other;
        other.body = fffhost::RecTab{};
        hand({text("\xEF\xBB\xBF"
                   "a\xC3")},
             fffhost::Where::Main);
        // A header stream between two fills keeps its own held bytes.
        hand({text("h\xE6\x97")}, fffhost::Where::Header);
        runs.streamDone(fffhost::PartResult{});
        hand({text("\xA9\xE6"), text("\x97\xA5z\xF0\x9F")}, fffhost::Where::Main);
        // A record that is not text ends a cut sequence: its bytes go on alone.
        hand({other}, fffhost::Where::Main);
        hand({text("plain"), other}, fffhost::Where::Main);
        runs.end(fffhost::RunResult{});
        EXPECT_EQ(out.seen, "[a]H:[h]H:[\xE6\x97][\xC3\xA9][\xE6\x97\xA5z][\xF0\x9F]<rec>[plain]<rec>.");
        EXPECT_EQ(out.viewed, wire ? 1 : 0) << "only the batch with nothing to join passes as views";
    }
}

// The main text's first text record: its byte order mark goes, decoded or as views
// alike, wherever the record stands in its batch, and only from that record;
// without one, the batch passes on as views from the first.
TEST(Utf8Runs, AByteOrderMarkGoesFromTheFirstTextAlone) {
    fffhost::Record other;
    other.body = fffhost::RecTab{};
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::vector<fffhost::Record> first;
        std::string seen;  // empty: as the decoded records give it
        int views;         // batches passed on as views
    };
    const Case cases[] = {
        {{text("plain"), text(bom + "kept")}, "[plain][" + bom + "kept][" + bom + "later].", 2},
        {{other, text(bom + "x"), text(bom + "y")}, "<rec>[x][" + bom + "y][" + bom + "later].", 1},
        {{text("\xEF\xBB"), text("\xBFz")}, "", 1},
        {{other}, "<rec>[later].", 1},
    };
    for (const Case &c : cases) {
        std::string seen[2];
        for (const bool wire : {false, true}) {
            Texts out(wire);
            Utf8Runs runs(out);
            const std::string bytes =
                fffhost::encodeRecords(c.first) + fffhost::encodeRecords({text(bom + "later")});
            std::vector<fffhost::WireRecord> views;
            const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
            ASSERT_FALSE(fffhost::checkRecords(data, bytes.size(), 0, bytes.size(), views).failed);
            const std::vector<fffhost::Record> records = fffhost::decodeRecords(data, bytes.size());
            // The batch, then the record after it in a batch of its own.
            if (wire) {
                runs.wire(views.data(), views.size() - 1, fffhost::Where::Main);
                runs.wire(&views.back(), 1, fffhost::Where::Main);
                EXPECT_EQ(out.viewed, c.views) << out.seen;
            } else {
                runs.records(records.data(), records.size() - 1, fffhost::Where::Main);
                runs.records(&records.back(), 1, fffhost::Where::Main);
            }
            runs.end(fffhost::RunResult{});
            seen[wire] = out.seen;
        }
        EXPECT_EQ(seen[1], seen[0]);
        if (!c.seen.empty()) {
            EXPECT_EQ(seen[0], c.seen);
        }
    }
}

// A run killed outright leaves its copy (NAME.part-PID-N) behind, and a later run may
// get the same process id: its copies pass over the names taken, and the copies left
// behind stay as they were.
TEST(OutputFile, CopiesLeftByAnEarlierRunOfTheSameProcessIdArePassedOver) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("fff-output-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "page.txt").string();
    constexpr int kLeft = 300;
    for (int n = 0; n < kLeft; ++n)
        std::ofstream(path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(n)) << "left";
    std::string error;
    auto out = Output::file(path, &error);
    ASSERT_NE(out, nullptr) << error;
    out->write("new");
    ASSERT_TRUE(out->finish(&error)) << error;
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "new");
    size_t left = 0;
    for (const auto &e : fs::directory_iterator(dir)) left += e.path().filename() != "page.txt";
    EXPECT_EQ(left, static_cast<size_t>(kLeft));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace fff::cli
