#include "forms.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "fffhost/stream.h"
#include "render_ast.h"
#include "render_html.h"

namespace fff::cli {

bool formReadsStyleNames(Form, const FormsConfig &forms) {
    // Only headings ask for style names; every structured form may have them.
    return forms.structure.headings != StructureOptions::Headings::None;
}

namespace {

bool structured(Form form, const FormsConfig &forms) {
    const StructureOptions &s = forms.structure;
    return form != Form::Html || s.headings != StructureOptions::Headings::None || s.tables || s.lists;
}

// The blocks of a first pass go nowhere.
class NoBlocks final : public StructuredEvents {
public:
    void blockBegin(const BlockStart &) override {}
    void groupBegin(BlockKind, bool, int64_t, int) override {}
    void groupEnd(BlockKind) override {}
    void cell() override {}
    void begin(const fffhost::DocumentInfo &, fffhost::DocumentQueries &) override {}
    void record(const fffhost::Record &, fffhost::Where) override {}
    void end(const fffhost::RunResult &) override {}
};

// One run of the reader for two sinks: the census and the count of a first pass.
// The second is fed only while `second` stays true.
class BothSinks final : public fffhost::DocumentEvents {
public:
    BothSinks(fffhost::DocumentEvents &first, fffhost::DocumentEvents &second, const bool &feedSecond)
        : a_(first), b_(second), feedB_(feedSecond) {}
    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &queries) override {
        a_.begin(info, queries);
        b_.begin(info, queries);
    }
    void notify(const fffhost::NotifyCall &call) override {
        a_.notify(call);
        if (feedB_) b_.notify(call);
    }
    void record(const fffhost::Record &r, fffhost::Where where) override { records(&r, 1, where); }
    void records(const fffhost::Record *first, size_t count, fffhost::Where where) override {
        a_.records(first, count, where);
        if (feedB_) b_.records(first, count, where);
    }
    void streamBegin(int32_t which) override {
        a_.streamBegin(which);
        if (feedB_) b_.streamBegin(which);
    }
    void streamEnd(int32_t which, bool finished) override {
        a_.streamEnd(which, finished);
        if (feedB_) b_.streamEnd(which, finished);
    }
    void streamDone(const fffhost::PartResult &outcome) override {
        a_.streamDone(outcome);
        if (feedB_) b_.streamDone(outcome);
    }
    void end(const fffhost::RunResult &outcome) override {
        a_.end(outcome);
        if (feedB_) b_.end(outcome);
    }

private:
    fffhost::DocumentEvents &a_, &b_;
    const bool &feedB_;
};

// Feeds the census and watches it: once it has measured enough text to tell and
// its body is not the size the count beside it assumes, that count is given up.
class WatchedCensus final : public fffhost::DocumentEvents {
public:
    WatchedCensus(fffhost::DocumentEvents &census, const SizeCensus &sizes, int32_t assumed, bool &counting)
        : census_(census), sizes_(sizes), assumed_(assumed), counting_(counting) {}
    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &queries) override {
        census_.begin(info, queries);
    }
    void notify(const fffhost::NotifyCall &call) override { census_.notify(call); }
    void record(const fffhost::Record &r, fffhost::Where where) override { records(&r, 1, where); }
    void records(const fffhost::Record *first, size_t count, fffhost::Where where) override {
        census_.records(first, count, where);
        if (counting_ && sizes_.letters() >= kTellAfter && sizes_.body() != assumed_) counting_ = false;
    }
    void streamBegin(int32_t which) override { census_.streamBegin(which); }
    void streamEnd(int32_t which, bool finished) override { census_.streamEnd(which, finished); }
    void streamDone(const fffhost::PartResult &outcome) override { census_.streamDone(outcome); }
    void end(const fffhost::RunResult &outcome) override { census_.end(outcome); }

private:
    // Letters measured before a body other than the assumed one ends the count.
    static constexpr uint64_t kTellAfter = 1 << 16;
    fffhost::DocumentEvents &census_;
    const SizeCensus &sizes_;
    int32_t assumed_;
    bool &counting_;
};

bool carriesImages(const std::string &format) {
    return format == "docx" || format == "odt" || format == "epub3" || format == "epub";
}

}  // namespace

std::unique_ptr<FormRenderer> makeFormRenderer(const FormSetup &setup, Output &out, std::string *error) {
    auto made = std::make_unique<FormRenderer>();
    const FormsConfig &forms = *setup.forms;
    StructureOptions so = forms.structure;
    so.styleRefs = setup.styleNames;
    if (setup.form == Form::Html) {
        HtmlOptions h;
        h.outputPath = setup.output;
        h.styleRefs = setup.styleNames;
        h.toUtf8 = setup.toUtf8;
        h.lang = forms.lang;
        h.embedImages = forms.embedImages;
        h.absoluteSizes = forms.absoluteSizes;
        h.classes = setup.classes;
        if (setup.classes && setup.classes->sizes) {
            so.sizes = setup.classes->sizes;
            h.bodySize = so.sizes->body();
        }
        h.collect = setup.collect;
        if (!forms.css.empty()) {
            h.css = forms.css;
            if (forms.embedCss) {
                std::string text, why;
                if (!fffhost::readFile(forms.css, &text, &why)) {
                    *error = "--css " + forms.css + ": " + why;
                    return nullptr;
                }
                h.cssText = std::move(text);
            }
        }
        auto page = makeHtmlRenderer(h, out);
        if (structured(setup.form, forms)) made->structure = makeStructure(so, *page);
        made->renderer = std::move(page);
        return made;
    }
    AstOptions a;
    a.toUtf8 = setup.toUtf8;
    if (setup.form == Form::Convert) {
        // Formats that carry their images get them by an absolute path; the others
        // name them relative to where the file is written.
        a.objectBase = ".";
        if (!carriesImages(setup.format))
            a.relativeTo = std::filesystem::path(setup.output).parent_path().string() + "/.";
    }
    auto ast = makeAstRenderer(a, out);
    made->structure = makeStructure(so, *ast);
    made->renderer = std::move(ast);
    return made;
}

namespace {

// The page with the setup's settings written nowhere, its declarations counted as
// for a body of sizes' body; beside stays fed from the same run (null: none). Null
// when the run or the page cannot be made; the count is frozen only if counting
// stayed true.
std::shared_ptr<html::StyleClasses> countClasses(const ::ReaderInterface &api, fffhost::DocumentSource &source,
                                                 const fffhost::RunOptions &options, const FormSetup &setup,
                                                 std::shared_ptr<const SizeCensus> sizes,
                                                 fffhost::DocumentEvents *beside, const bool &counting) {
    auto counted = std::make_shared<html::StyleClasses>();
    counted->sizes = std::move(sizes);
    std::string error;
    std::unique_ptr<Output> nowhere = Output::file("/dev/null", &error);
    if (!nowhere) return nullptr;
    FormSetup count = setup;
    count.classes = counted;
    count.collect = counted.get();
    std::unique_ptr<FormRenderer> made = makeFormRenderer(count, *nowhere, &error);
    if (!made) return nullptr;
    std::optional<BothSinks> both;
    fffhost::DocumentEvents *events = &made->events();
    if (beside) events = &both.emplace(*beside, made->events(), counting);
    const fffhost::RunResult r = fffhost::streamDocument(api, source, options, *events);
    nowhere->abandon();
    if (!r.ok()) return nullptr;
    if (counting) counted->freeze();
    return counted;
}

}  // namespace

std::shared_ptr<const html::StyleClasses> countHtmlClasses(const ::ReaderInterface &api,
                                                           fffhost::DocumentSource &source,
                                                           fffhost::RunOptions options,
                                                           const FormSetup &setup) {
    options.progress = nullptr;
    // What a size declaration says depends on the body size, which only the whole
    // document tells: the sizes are measured, and beside them, in the same run, the
    // declarations are counted as if the body were the starting size. Where the
    // body turns out to be that size (most documents), the count is the one a run
    // after the census would make: the body is all the count takes from the
    // census (the ranks of heading sizes only name the elements). Otherwise the
    // declarations are counted again, with the measured sizes.
    auto sizes = std::make_shared<SizeCensus>();
    StructureOptions so = setup.forms->structure;
    so.headings = StructureOptions::Headings::Auto;
    so.styleRefs = false;
    so.census = sizes.get();
    NoBlocks nothing;
    std::unique_ptr<fffhost::DocumentEvents> census = makeStructure(so, nothing);

    auto assumed = std::make_shared<SizeCensus>();
    assumed->text(kBodySize, 1);
    bool counting = true;
    WatchedCensus watched(*census, *sizes, assumed->body(), counting);
    std::shared_ptr<html::StyleClasses> counted = countClasses(api, source, options, setup, assumed, &watched,
                                                               counting);
    if (!counted) return nullptr;
    if (counting && sizes->body() == assumed->body()) {
        counted->sizes = sizes;
        return counted;
    }
    counting = true;
    counted = countClasses(api, source, options, setup, sizes, nullptr, counting);
    return counted;
}

bool planConvert(const FormsConfig &forms, const std::string &output, size_t slot, ConvertPlan &plan,
                 std::string *error) {
    plan.format = forms.to.empty() ? pandocFormatFor(output) : forms.to;
    if (output.empty()) {
        *error = "convert needs -o FILE (.docx, .odt, .epub, .md, .tex, .rst) or -o DIR with -t FORMAT";
        return false;
    }
    if (plan.format.empty()) {
        *error = "-o " + output + ": no format for this extension (give -t FORMAT)";
        return false;
    }
    if (!pandocAvailable()) {
        *error = std::string("convert needs pandoc: install the Debian package ") + kPandocPackage;
        return false;
    }
    plan.modelPath = output + ".model-" + std::to_string(::getpid()) + "-" + std::to_string(slot) + ".json";
    return true;
}

bool finishConvert(const ConvertPlan &plan, const std::string &output, const std::string &documentDir,
                   std::string *error) {
    std::string model;
    const bool read = fffhost::readFile(plan.modelPath, &model, error);
    std::remove(plan.modelPath.c_str());
    if (!read) return false;
    return runPandoc(model, plan.format, output, documentDir.empty() ? "." : documentDir, error);
}

const char *extensionOfFormat(const std::string &format) {
    static const std::pair<const char *, const char *> kExt[] = {
        {"docx", ".docx"},   {"odt", ".odt"},   {"epub", ".epub"}, {"epub3", ".epub"}, {"gfm", ".md"},
        {"markdown", ".md"}, {"latex", ".tex"}, {"rst", ".rst"},   {"html5", ".html"}};
    for (const auto &[f, e] : kExt)
        if (format == f) return e;
    return ".docx";
}

}  // namespace fff::cli
