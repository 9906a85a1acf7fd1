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

// One run of the reader for two sinks: a census of its own and the count of a
// first pass, the count fed until it is given up.
class BothSinks final : public fffhost::DocumentEvents {
public:
    BothSinks(fffhost::DocumentEvents &census, fffhost::DocumentEvents &count,
              const html::StyleClasses &counted)
        : a_(census), b_(count), counted_(counted) {}
    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &queries) override {
        a_.begin(info, queries);
        b_.begin(info, queries);
    }
    void notify(const fffhost::NotifyCall &call) override {
        a_.notify(call);
        if (feeds()) b_.notify(call);
    }
    void record(const fffhost::Record &r, fffhost::Where where) override { records(&r, 1, where); }
    void records(const fffhost::Record *first, size_t count, fffhost::Where where) override {
        a_.records(first, count, where);
        if (feeds()) b_.records(first, count, where);
    }
    void streamBegin(int32_t which) override {
        a_.streamBegin(which);
        if (feeds()) b_.streamBegin(which);
    }
    void streamEnd(int32_t which, bool finished) override {
        a_.streamEnd(which, finished);
        if (feeds()) b_.streamEnd(which, finished);
    }
    void streamDone(const fffhost::PartResult &outcome) override {
        a_.streamDone(outcome);
        if (feeds()) b_.streamDone(outcome);
    }
    void end(const fffhost::RunResult &outcome) override {
        a_.end(outcome);
        if (feeds()) b_.end(outcome);
    }

private:
    bool feeds() const { return !counted_.stopped(); }
    fffhost::DocumentEvents &a_, &b_;
    const html::StyleClasses &counted_;
};

// Passes a run on and watches the census taken in it: once it has measured enough
// text to tell and its body is not the size the count assumes, the count is given up.
class Watched final : public fffhost::DocumentEvents {
public:
    Watched(fffhost::DocumentEvents &inner, const SizeCensus &sizes, int32_t assumed,
            html::StyleClasses &counted)
        : inner_(inner), sizes_(sizes), assumed_(assumed), counted_(counted) {}
    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &queries) override {
        inner_.begin(info, queries);
    }
    void notify(const fffhost::NotifyCall &call) override { inner_.notify(call); }
    void record(const fffhost::Record &r, fffhost::Where where) override { records(&r, 1, where); }
    void records(const fffhost::Record *first, size_t count, fffhost::Where where) override {
        inner_.records(first, count, where);
        watch();
    }
    bool takesWire() const override { return inner_.takesWire(); }
    void wire(const fffhost::WireRecord *first, size_t count, fffhost::Where where) override {
        inner_.wire(first, count, where);
        watch();
    }
    void streamBegin(int32_t which) override { inner_.streamBegin(which); }
    void streamEnd(int32_t which, bool finished) override { inner_.streamEnd(which, finished); }
    void streamDone(const fffhost::PartResult &outcome) override { inner_.streamDone(outcome); }
    void end(const fffhost::RunResult &outcome) override { inner_.end(outcome); }

private:
    void watch() {
        if (!counted_.stopped() && sizes_.letters() >= kTellAfter && sizes_.body() != assumed_)
            counted_.stop();
    }
    // Letters measured before a body other than the assumed one ends the count.
    static constexpr uint64_t kTellAfter = 1 << 16;
    fffhost::DocumentEvents &inner_;
    const SizeCensus &sizes_;
    int32_t assumed_;
    html::StyleClasses &counted_;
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
        h.holdPage = setup.holdPage;
        h.heldPage = setup.heldPage;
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
        made->html = page.get();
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
// for a body of sizes' body. census: the sizes to measure in the same run, or null;
// taken by the count's own structure filter where it reads headings as a census
// does (automatic headings), else by a filter of its own beside it. Null when the
// run or the page cannot be made; stopped when the census showed another body.
std::shared_ptr<html::StyleClasses> countClasses(const ::ReaderInterface &api,
                                                 fffhost::DocumentSource &source,
                                                 const fffhost::RunOptions &options, const FormSetup &setup,
                                                 std::shared_ptr<const SizeCensus> sizes,
                                                 SizeCensus *census) {
    auto counted = std::make_shared<html::StyleClasses>();
    const int32_t assumed = sizes->body();
    counted->sizes = std::move(sizes);
    std::string error;
    std::unique_ptr<Output> nowhere = Output::file("/dev/null", &error);
    if (!nowhere) return nullptr;
    FormsConfig forms = *setup.forms;
    FormSetup count = setup;
    count.forms = &forms;
    count.classes = counted;
    count.collect = counted.get();
    // A census needs every paragraph's reading; so does the count.
    const bool shared = census && forms.structure.headings == StructureOptions::Headings::Auto;
    if (shared) forms.structure.census = census;
    std::unique_ptr<FormRenderer> made = makeFormRenderer(count, *nowhere, &error);
    if (!made) return nullptr;
    NoBlocks nothing;
    std::unique_ptr<fffhost::DocumentEvents> own;
    std::optional<BothSinks> both;
    std::optional<Watched> watched;
    fffhost::DocumentEvents *events = &made->events();
    if (census && !shared) {
        StructureOptions so = setup.forms->structure;
        so.headings = StructureOptions::Headings::Auto;
        so.styleRefs = false;
        so.census = census;
        own = makeStructure(so, nothing);
        events = &both.emplace(*own, made->events(), *counted);
    }
    if (census) events = &watched.emplace(*events, *census, assumed, *counted);
    const fffhost::RunResult r = fffhost::streamDocument(api, source, options, *events);
    nowhere->abandon();
    if (!r.ok()) return nullptr;
    if (!counted->stopped()) counted->freeze();
    return counted;
}

}  // namespace

std::shared_ptr<const html::StyleClasses> countHtmlClasses(const ::ReaderInterface &api,
                                                           fffhost::DocumentSource &source,
                                                           fffhost::RunOptions options,
                                                           const FormSetup &setup) {
    options.progress = nullptr;
    // What a size declaration says depends on the body size, which only the whole
    // document tells: the sizes are measured, and in the same run the declarations
    // are counted as if the body were the starting size. Where the body turns out
    // to be that size (most documents), the count is the one a run after the census
    // would make: the body is all the count takes from the census (the ranks of
    // heading sizes only name the elements). Otherwise the declarations are counted
    // again, with the measured sizes.
    auto sizes = std::make_shared<SizeCensus>();
    auto assumed = std::make_shared<SizeCensus>();
    assumed->text(kBodySize, 1);
    std::shared_ptr<html::StyleClasses> counted =
        countClasses(api, source, options, setup, assumed, sizes.get());
    if (!counted) return nullptr;
    if (!counted->stopped() && sizes->body() == assumed->body()) {
        counted->sizes = sizes;
        return counted;
    }
    return countClasses(api, source, options, setup, sizes, nullptr);
}

HtmlOnce renderHtmlOnce(const ::ReaderInterface &api, fffhost::DocumentSource &source,
                        const fffhost::RunOptions &options, const FormSetup &setup, Output &out,
                        const std::function<fffhost::RunResult(fffhost::DocumentEvents &)> &run) {
    HtmlOnce once;
    // The run a first pass makes (the sizes measured, the declarations counted as
    // for the starting body size), with the page written into the renderer's hold.
    auto sizes = std::make_shared<SizeCensus>();
    auto assumed = std::make_shared<SizeCensus>();
    assumed->text(kBodySize, 1);
    auto counted = std::make_shared<html::StyleClasses>();
    counted->sizes = assumed;
    counted->deferClasses();
    FormsConfig forms = *setup.forms;
    FormSetup page = setup;
    page.forms = &forms;
    page.classes = counted;
    page.collect = counted.get();
    page.holdPage = true;
    const bool shared = forms.structure.headings == StructureOptions::Headings::Auto;
    if (shared) {
        forms.structure.census = sizes.get();
        forms.structure.deferRanks = true;
    }
    std::string error;
    std::unique_ptr<FormRenderer> made = makeFormRenderer(page, out, &error);
    if (!made) return once;  // the page run reports why
    HtmlRenderer &renderer = *made->html;
    NoBlocks nothing;
    std::unique_ptr<fffhost::DocumentEvents> own;
    std::optional<BothSinks> both;
    fffhost::DocumentEvents *events = &made->events();
    if (!shared) {
        StructureOptions so = setup.forms->structure;
        so.headings = StructureOptions::Headings::Auto;
        so.styleRefs = false;
        so.census = sizes.get();
        own = makeStructure(so, nothing);
        events = &both.emplace(*own, made->events(), *counted);
    }
    Watched watched(*events, *sizes, assumed->body(), *counted);
    once.result = run(watched);
    if (!once.result.ok()) return once;
    const bool sameBody = !counted->stopped() && sizes->body() == assumed->body();
    if (sameBody) {
        counted->freeze();
        counted->sizes = sizes;
        if (renderer.writeHeld(*sizes)) {
            once.written = true;
            return once;
        }
        once.classes = counted;
        return once;
    }
    fffhost::RunOptions again = options;
    again.progress = nullptr;
    once.classes = countClasses(api, source, again, setup, sizes, nullptr);
    return once;
}

bool startsWithByteOrderMark(fffhost::DocumentSource &source, const fffhost::RunOptions &options) {
    std::string error;
    std::unique_ptr<fffhost::Stream> s = source.open(fffhost::documentStreamOptions(options), &error);
    if (!s) return false;
    HostStream *hs = s->host();
    unsigned char head[3] = {};
    int32_t got = 0;
    for (int32_t n = 0; got < 3 && (n = hs->read(hs, head + got, 3 - got)) > 0;) got += n;
    return got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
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
