// Every golden document and example through the structured forms: pandoc reads
// fff ast's model, no record reaches a renderer without a rendering, and the letters
// of the main text and of each header and footer are those of the record stream
// (a list's numbers and a table's tabs become structure, so only letters count).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "fffhost/printer.h"
#include "fffhost/stream.h"
#include "forms_support.h"
#include "golden_support.h"

namespace {

using namespace fffhost;
using fff::forms_test::pandoc;
using fff::forms_test::renderAst;

std::string letters(std::string_view text) {
    std::string out;
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out += c;
    return out;
}

// The text of a model: Str values in order; images left out; the header and
// footer divisions into parts, one string each.
void modelText(const nlohmann::json &node, std::string &main, std::vector<std::string> &parts,
               std::string *into) {
    if (node.is_array()) {
        for (const auto &n : node) modelText(n, main, parts, into);
        return;
    }
    if (!node.is_object() || !node.contains("t")) return;
    const std::string t = node["t"];
    std::string &out = into ? *into : main;
    if (t == "Str") {
        out += node["c"].get<std::string>();
    } else if (t == "Image") {
        return;
    } else if (t == "Div") {
        const auto &classes = node["c"][0][1];
        for (const auto &cl : classes)
            if (cl == "header" || cl == "footer") {
                parts.emplace_back();
                modelText(node["c"][1], main, parts, &parts.back());
                return;
            }
        modelText(node["c"][1], main, parts, into);
    } else if (node.contains("c")) {
        modelText(node["c"], main, parts, into);
    }
}

void checkForms(const std::string &document, RunOptions run, const std::string &path) {
    auto module = linkedModule();
    const RunResult records = runDocument(module->api(), document, run);
    const auto r = renderAst(document, run, path);
    EXPECT_TRUE(r.unhandled.empty()) << "records without a rendering: " << r.unhandled.size();
    std::string native;
    ASSERT_TRUE(pandoc("-f json -t native", r.json, native)) << native;
    nlohmann::json model = nlohmann::json::parse(r.json, nullptr, false);
    ASSERT_FALSE(model.is_discarded());
    std::string main;
    std::vector<std::string> parts;
    modelText(model["blocks"], main, parts, nullptr);
    EXPECT_EQ(letters(main), letters(renderText(records.records)));
    for (const PartResult &part : records.parts) {
        const std::string want = letters(renderText(part.records));
        if (want.empty()) continue;
        bool found = false;
        for (const auto &p : parts) found = found || letters(p) == want;
        EXPECT_TRUE(found) << "no header or footer reads \"" << want << "\"";
    }
}

TEST(FormsGolden, EveryGoldenDocumentInTheModel) {
    const std::vector<std::string> names = golden::listGoldenNames();
    ASSERT_FALSE(names.empty());
    for (const auto &name : names) {
        SCOPED_TRACE(name);
        golden::GoldenCase c;
        std::string error;
        ASSERT_TRUE(golden::loadCase(name, c, error)) << error;
        CommandOptions options;
        ASSERT_TRUE(golden::caseOptions(c, options, error)) << error;
        checkForms(c.document, options.run, c.dir + name + ".fff");
    }
}

TEST(FormsGolden, EveryExampleInTheModel) {
    namespace fs = std::filesystem;
    bool any = false;
    for (const auto &entry : fs::directory_iterator(FFF_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".fff") continue;
        any = true;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        std::string bytes, error;
        ASSERT_TRUE(readFile(path, &bytes, &error)) << error;
        RunOptions run;
        run.streamKind = FFF_STREAM_KIND_FILE;
        run.streamName = path;
        run.fileSystem = true;
        checkForms(bytes, run, path);
    }
    EXPECT_TRUE(any);
}

}  // namespace
