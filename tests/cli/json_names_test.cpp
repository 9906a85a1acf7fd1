// fff json over every golden document: each record the reader writes comes out as
// one line named after its type, with its fields, in the order of the collected
// run (header and footer streams after the fill that announced them), and nothing
// is left unnamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "encoding.h"
#include "json_writer.h"
#include "fffhost/loader.h"
#include "fffhost/printer.h"
#include "fffhost/streaming.h"
#include "output.h"
#include "render.h"

namespace fff::cli {
namespace {

std::string readAll(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The records of a collected run in the order a renderer gets them: a main fill's
// records, then the streams that fill announced.
std::vector<fffhost::Record> inStreamOrder(const fffhost::RunResult &run) {
    std::vector<fffhost::Record> out;
    size_t next = 0, nextPart = 0;
    uint64_t filled = 0;
    for (size_t fill = 1; fill <= run.fills.size(); ++fill) {
        filled += static_cast<uint64_t>(run.fills[fill - 1].written);
        for (; next < run.records.size() && run.records[next].offset < filled; ++next)
            out.push_back(run.records[next]);
        for (; nextPart < run.parts.size() && run.parts[nextPart].announceFill == fill; ++nextPart)
            out.insert(out.end(), run.parts[nextPart].records.begin(), run.parts[nextPart].records.end());
    }
    return out;
}

TEST(JsonNames, EveryGoldenRecordIsNamedWithItsFields) {
    std::string error;
    auto module = fffhost::linkedModule(&error);
    ASSERT_NE(module, nullptr) << error;
    TextDecoder decoder("WINDOWS-1252");
    const auto tmp =
        std::filesystem::temp_directory_path() / ("fff-json-names-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    bool sawAny = false;
    for (const auto &entry : std::filesystem::directory_iterator(FFF_GOLDEN_DIR)) {
        if (entry.path().extension() != ".fff") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = readAll(entry.path());
        fffhost::RunOptions o;
        o.streamKind = 3;
        o.streamName = entry.path().string();
        o.fileSystem = true;
        for (const uint32_t flags : {0u, 0x10u}) {
            o.flags = flags;
            const fffhost::RunResult run = fffhost::runDocument(module->api(), bytes, o);
            const std::vector<fffhost::Record> expected = inStreamOrder(run);

            const std::string outPath = (tmp / "out.jsonl").string();
            std::filesystem::remove(outPath);
            auto out = Output::file(outPath, &error);
            ASSERT_NE(out, nullptr) << error;
            auto renderer = makeJsonRenderer(*out, decoder);
            auto source = fffhost::DocumentSource::memory(bytes, entry.path().string());
            fffhost::streamDocument(module->api(), *source, o, *renderer);
            ASSERT_TRUE(out->finish(&error)) << error;

            std::istringstream lines(readAll(outPath));
            size_t at = 0;
            for (std::string line; std::getline(lines, line);) {
                const nlohmann::json j = nlohmann::json::parse(line);
                const std::string type = j.at("type");
                if (!j.contains("stream") || type == "stream-begin" || type == "stream-end") continue;
                ASSERT_LT(at, expected.size()) << "more record lines than records: " << line;
                const fffhost::Record &r = expected[at++];
                const char *name = recordTypeName(r.type);
                ASSERT_NE(name, nullptr) << "record type " << int(r.type) << " has no name";
                EXPECT_EQ(type, name) << line << " for " << fffhost::printRecord(r);
                // Payload-free records carry type and stream only; every other one has fields.
                const bool bare =
                    r.is<fffhost::RecTab>() || r.is<fffhost::RecParaEnd>() || r.is<fffhost::RecBreak>();
                EXPECT_EQ(j.size() > 2, !bare) << line;
                if (r.is<fffhost::RecText>()) {
                    EXPECT_EQ(j.at("text"), decoder.toUtf8(r.as<fffhost::RecText>().text));
                }
                sawAny = true;
            }
            EXPECT_EQ(at, expected.size()) << "records without a line";
        }
    }
    std::filesystem::remove_all(tmp);
    EXPECT_TRUE(sawAny) << "no golden documents in " FFF_GOLDEN_DIR;
}

// Every byte a string can hold after TextDecoder (ASCII and the UTF-8 of the upper
// bytes, in every encoding tried) comes back unchanged through a JSON parser.
TEST(JsonNames, StringsSurviveAParser) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (const char *encoding : {"WINDOWS-1252", "ISO-8859-7", "CP850", "UTF-8"}) {
        TextDecoder decoder(encoding);
        ASSERT_TRUE(decoder.ok()) << encoding;
        const std::string text = decoder.toUtf8(all);
        std::string line;
        JsonLine(line).begin().str("text", text).num("n", -2147483648LL).boolean("b", false).null("z").end();
        ASSERT_EQ(line.back(), '\n');
        const nlohmann::json j = nlohmann::json::parse(line);
        EXPECT_EQ(j.at("text"), text) << encoding;
        EXPECT_EQ(j.at("n"), -2147483648LL);
        EXPECT_EQ(j.at("b"), false);
        EXPECT_TRUE(j.at("z").is_null());
    }
    EXPECT_FALSE(TextDecoder("UTF-16").ok()) << "a multi-byte encoding cannot be converted byte by byte";
    EXPECT_FALSE(TextDecoder("").ok()) << "an empty name is no encoding";
}

// strIfAscii writes what str() writes while the value is ASCII, and leaves the line
// as it was, comma included, at a byte from 0x80: wherever it stands (the first
// word, after escapes, past the point where the line's buffer grows).
TEST(JsonNames, StrIfAsciiWritesAsStrOrNothing) {
    const std::string longAscii(5000, 'a');
    const std::string cases[] = {
        "",
        "plain",
        "tab\there \"q\" \\ \x01",
        longAscii,
        "\xE9",
        "12345678\xE9",
        "esc\n then \xC3\xA9",
        longAscii + "\x80",
        "\"\"\"\"\"\"\"\"\"\x80",
    };
    for (const std::string &value : cases) {
        std::string viaStr, viaIf;
        JsonLine(viaStr).begin().num("n", 1).str("v", value).end();
        JsonLine line(viaIf);
        line.begin().num("n", 1);
        const bool ascii = line.strIfAscii("v", value);
        line.end();
        const bool isAscii = std::all_of(value.begin(), value.end(), [](char c) { return (c & 0x80) == 0; });
        EXPECT_EQ(ascii, isAscii) << value.substr(0, 20);
        EXPECT_EQ(viaIf, isAscii ? viaStr : std::string("{\"n\":1}\n")) << value.substr(0, 20);
        // The member that follows a refused one gets no stray comma or quote.
        std::string after;
        JsonLine next(after);
        next.begin();
        (void)next.strIfAscii("v", value);
        next.num("m", 2).end();
        const nlohmann::json j = nlohmann::json::parse(after, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << after.substr(0, 40);
        EXPECT_EQ(j.at("m"), 2);
        EXPECT_EQ(j.contains("v"), isAscii);
    }
}

// A byte to escape, or one from 0x80, found wherever it stands: in a block of 16, in
// a whole word after the blocks, in the bytes short of one at the end (tested as
// the word that ends the string), in strings shorter than a word; a string of the
// plain byte alone passes as it is.
TEST(JsonNames, EscapesFoundAtEveryPlace) {
    for (size_t length = 0; length <= 41; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            for (const char c : {'"', '\\', '\n', '\x01', '\x1f', '\x7f', '\xC3'}) {
                std::string value(length, 'a');
                if (at < length) value[at] = c;
                const bool ascii = at == length || (c & 0x80) == 0;
                std::string viaStr, viaIf;
                JsonLine(viaStr).begin().str("v", value).end();
                if (ascii) {
                    const nlohmann::json j = nlohmann::json::parse(viaStr, nullptr, false);
                    ASSERT_FALSE(j.is_discarded()) << viaStr;
                    EXPECT_EQ(j.at("v"), value) << viaStr;
                } else {
                    EXPECT_EQ(viaStr, "{\"v\":\"" + value + "\"}\n") << "bytes from 0x80 pass as they are";
                }
                JsonLine line(viaIf);
                line.begin();
                EXPECT_EQ(line.strIfAscii("v", value), ascii) << length << " " << at;
                line.end();
                EXPECT_EQ(viaIf, ascii ? viaStr : std::string("{}\n")) << length << " " << at;
            }
        }
    }
}

// A text record's whole line made in one reservation is the line begin(block),
// str() and end() make, or nothing at a byte from 0x80: for a byte to escape or
// from 0x80 at every place, in texts shorter than one block, of one block and
// longer, after heads of two lengths, with lines kept before it (the buffer grows
// under the lines as they pile up, and a refused line must not disturb them). Each
// record stands alone in a buffer of its own size, so a read outside it shows
// under the address sanitizer.
TEST(JsonNames, WholeTextLineAsMemberByMember) {
    JsonLine kept;
    std::string expected;
    for (const std::string head : {"\"type\":\"text\",\"stream\":\"footer\"", "\"type\":\"text\""}) {
        char block[JsonLine::kHeadRoom] = {};
        std::memcpy(block, head.data(), head.size());
        const std::string start = "{" + head + ",\"text\":\"";
        char prefix[JsonLine::kTextRoom] = {};
        std::memcpy(prefix, start.data(), start.size());
        for (size_t length = 0; length <= 41; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                for (const char c : {'"', '\\', '\n', '\x01', '\x1f', '\x7f', '\xC3', '\x80'}) {
                    std::string value(length, 'a');
                    if (at < length) value[at] = c;
                    const bool ascii = at == length || (c & 0x80) == 0;
                    const std::string bytes = fffhost::encodeRecord(fffhost::RecText{value});
                    const std::vector<unsigned char> record(bytes.begin(), bytes.end());
                    std::string viaMembers;
                    JsonLine(viaMembers).begin(block, head.size()).str("text", value).end();
                    const size_t before = kept.lines().size();
                    ASSERT_EQ(kept.textLine(prefix, start.size(), record.data(), record.size()), ascii)
                        << length << " " << at;
                    EXPECT_EQ(kept.lines().substr(before), ascii ? viaMembers : "") << length << " " << at;
                    if (ascii) expected += viaMembers;
                    // Straight to a string, as the lines of a file go.
                    std::string direct;
                    JsonLine toString(direct);
                    EXPECT_EQ(toString.textLine(prefix, start.size(), record.data(), record.size()), ascii);
                    EXPECT_EQ(direct, ascii ? viaMembers : "") << length << " " << at;
                }
            }
        }
    }
    EXPECT_EQ(kept.lines(), expected);
    const nlohmann::json j = nlohmann::json::parse(expected.substr(0, expected.find('\n')));
    EXPECT_EQ(j.at("type"), "text");
    EXPECT_EQ(j.at("stream"), "footer");
    EXPECT_EQ(j.at("text"), "");
}

// Runs of text records in a fill's bytes make, line for line, what begin(block),
// str() and end() make: every length and every byte to escape or from 0x80 at
// every place as above, all in one exact-size buffer (the last record at its
// end), a record of another type among them. A run stops before a record of
// another type and before text from 0x80, and after the line that reaches the
// batch; lines kept or sent to a string alike; by the word loop and the SSE2 loop.
TEST(JsonNames, RunsOfTextLinesAsMemberByMember) {
    const std::string head = "\"type\":\"text\",\"stream\":\"main\"";
    char block[JsonLine::kHeadRoom] = {};
    std::memcpy(block, head.data(), head.size());
    const std::string start = "{" + head + ",\"text\":\"";
    char prefix[JsonLine::kTextRoom] = {};
    std::memcpy(prefix, start.data(), start.size());
    std::vector<fffhost::Record> records;
    std::vector<std::string> lines;  // each record's line, empty where it has none here
    for (size_t length = 0; length <= 41; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            for (const char c : {'"', '\\', '\n', '\x01', '\x1f', '\x7f', '\xC3', '\x80'}) {
                std::string value(length, 'a');
                if (at < length) value[at] = c;
                fffhost::Record r;
                r.type = FFF_REC_TEXT;
                r.body = fffhost::RecText{value};
                records.push_back(r);
                std::string line;
                if (at == length || (c & 0x80) == 0)
                    JsonLine(line).begin(block, head.size()).str("text", value).end();
                lines.push_back(line);
                if (at == length && length % 5 == 0) {
                    fffhost::Record tab;
                    tab.type = FFF_REC_TAB;
                    tab.body = fffhost::RecTab{};
                    records.push_back(tab);
                    lines.emplace_back();
                }
            }
        }
    }
    const std::string encoded = fffhost::encodeRecords(records);
    const std::vector<uint8_t> bytes(encoded.begin(), encoded.end());
    std::vector<fffhost::WireRecord> views;
    ASSERT_FALSE(fffhost::checkRecords(bytes.data(), bytes.size(), 0, bytes.size(), views).failed);
    ASSERT_EQ(views.size(), records.size());
    // The word loop, and the SSE2 loop where this processor runs it (else the word
    // loop again).
    for (const bool sse2 : {false, true}) {
        for (const size_t batch : {size_t{1}, size_t{1} << 30}) {
            for (const bool toString : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "sse2 " << sse2 << " batch " << batch << " string " << toString);
                std::string direct, expected;
                JsonLine kept, sent(direct);
                kept.useSse2(sse2);
                sent.useSse2(sse2);
                JsonLine &j = toString ? sent : kept;
                for (size_t i = 0; i < views.size();) {
                    const size_t done = views[i].type == FFF_REC_TEXT
                                            ? j.textLines(prefix, start.size(), views.data() + i,
                                                          views.size() - i, FFF_REC_TEXT, batch)
                                            : 0;
                    for (size_t k = i; k < i + done; ++k) {
                        ASSERT_FALSE(lines[k].empty()) << k;
                        expected += lines[k];
                    }
                    if (batch == 1 && !toString) {
                        ASSERT_LE(done, 1u) << "one line reaches the batch";
                    }
                    if (done == 0) {
                        // A record a run does not take: another type, or text from 0x80.
                        ASSERT_TRUE(lines[i].empty()) << i;
                        ++i;
                    }
                    i += done;
                    if (!toString && batch == 1) {
                        EXPECT_EQ(kept.lines(), expected) << i;
                        kept.clearLines();
                        expected.clear();
                    }
                }
                EXPECT_EQ(toString ? std::string_view(direct) : kept.lines(), expected);
            }
        }
    }
}

// Lines of short records that come again are written again as they were made: each
// line still names its own stream and fields, for the same record in every stream,
// records that differ in their last bytes only, and more distinct records than
// are kept, with the first ones coming back after the rest.
TEST(JsonNames, RepeatedRecordsKeepTheirFieldsAndStream) {
    struct Expected {
        std::string stream;
        int32_t font, size;
    };
    std::vector<Expected> expected;
    std::vector<std::pair<fffhost::Where, fffhost::Record>> sent;
    const std::pair<fffhost::Where, const char *> streams[] = {{fffhost::Where::Main, "main"},
                                                               {fffhost::Where::Header, "header"},
                                                               {fffhost::Where::Footer, "footer"}};
    const auto send = [&](int32_t font, int32_t size) {
        for (const auto &[where, name] : streams) {
            fffhost::Record r;
            r.type = FFF_REC_FONT;
            r.body = fffhost::RecFont{font, size};
            sent.emplace_back(where, r);
            expected.push_back({name, font, size});
        }
    };
    for (int round = 0; round < 2; ++round)
        for (int32_t size = 0; size < 700; ++size) send(size % 3, size == 0 ? 1 << 24 : size);
    send(2, 1 << 24);

    std::string error;
    const auto tmp =
        std::filesystem::temp_directory_path() / ("fff-json-repeats-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    const std::string outPath = (tmp / "out.jsonl").string();
    {
        auto out = Output::file(outPath, &error);
        ASSERT_NE(out, nullptr) << error;
        TextDecoder decoder("WINDOWS-1252");
        auto renderer = makeJsonRenderer(*out, decoder);
        for (const auto &[where, r] : sent) renderer->records(&r, 1, where);
        renderer.reset();
        ASSERT_TRUE(out->finish(&error)) << error;
    }
    std::istringstream lines(readAll(outPath));
    std::filesystem::remove_all(tmp);
    size_t at = 0;
    for (std::string line; std::getline(lines, line); ++at) {
        ASSERT_LT(at, expected.size()) << line;
        const nlohmann::json j = nlohmann::json::parse(line);
        EXPECT_EQ(j.at("type"), "font") << line;
        EXPECT_EQ(j.at("stream"), expected[at].stream) << line;
        EXPECT_EQ(j.at("font"), expected[at].font) << line;
        EXPECT_EQ(j.at("size"), expected[at].size) << line;
    }
    EXPECT_EQ(at, expected.size());
}

// A font answer's line names the answer the host gave, its face and family, for
// every answer: the faces asked for again and again, under answers that change
// from one call to the next, so that more answers than the renderer keeps lines
// for come for one face.
TEST(JsonNames, FontAnswersNameEachAnswer) {
    std::string error;
    auto module = fffhost::linkedModule(&error);
    ASSERT_NE(module, nullptr) << error;
    std::string doc;
    for (const char *face : {"Arial", "Roman", "Courier", "Wingdings", "Garamond", "Script"})
        for (const char *family : {",SN", ",SR", ",FX", ",DV", ",SC", ""})
            doc += std::string("<FT:") + face + family + ">x ";
    doc += doc;
    fffhost::RunOptions o;
    o.setupNotify = [](fffhost::NotifyRecorder &n) {
        n.setFontAnswer([k = 0](const fffhost::NotifyCall &) mutable { return ++k % 5 + 1; });
    };
    const fffhost::RunResult run = fffhost::runDocument(module->api(), doc, o);
    ASSERT_TRUE(run.ok()) << run.report();
    std::vector<fffhost::NotifyCall> fonts;
    for (const auto &c : run.notifications)
        if (c.code == FFF_NOTIFY_FONT) fonts.push_back(c);
    ASSERT_GT(fonts.size(), 20u);

    const auto tmp =
        std::filesystem::temp_directory_path() / ("fff-json-fonts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    const std::string outPath = (tmp / "out.jsonl").string();
    auto out = Output::file(outPath, &error);
    ASSERT_NE(out, nullptr) << error;
    TextDecoder decoder("WINDOWS-1252");
    auto renderer = makeJsonRenderer(*out, decoder);
    auto source = fffhost::DocumentSource::memory(doc, "fonts.fff");
    fffhost::streamDocument(module->api(), *source, o, *renderer);
    renderer.reset();
    ASSERT_TRUE(out->finish(&error)) << error;
    std::istringstream lines(readAll(outPath));
    size_t at = 0;
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (j.at("type") != "font-answer") continue;
        ASSERT_LT(at, fonts.size()) << line;
        const fffhost::NotifyCall &c = fonts[at++];
        EXPECT_EQ(j.at("font"), c.answer - 1) << line;
        EXPECT_EQ(j.at("face"), c.face) << line;
        EXPECT_EQ(j.at("family"), c.family >> 4) << line;
        EXPECT_EQ(j.at("pitch"), c.family & 0x0F) << line;
    }
    EXPECT_EQ(at, fonts.size());
    std::filesystem::remove_all(tmp);
}

}  // namespace
}  // namespace fff::cli
