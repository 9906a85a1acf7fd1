#include "forms.h"

#include <cstdio>
#include <filesystem>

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

std::shared_ptr<const html::StyleClasses> countHtmlClasses(const ::ReaderInterface &api,
                                                           fffhost::DocumentSource &source,
                                                           fffhost::RunOptions options,
                                                           const FormSetup &setup) {
    options.progress = nullptr;
    // The sizes first: what a size declaration says depends on the body size.
    auto sizes = std::make_shared<SizeCensus>();
    {
        StructureOptions so = setup.forms->structure;
        so.headings = StructureOptions::Headings::Auto;
        so.styleRefs = false;
        so.census = sizes.get();
        NoBlocks nothing;
        std::unique_ptr<fffhost::DocumentEvents> census = makeStructure(so, nothing);
        if (!fffhost::streamDocument(api, source, options, *census).ok()) return nullptr;
    }
    auto counted = std::make_shared<html::StyleClasses>();
    counted->sizes = sizes;
    std::string error;
    std::unique_ptr<Output> nowhere = Output::file("/dev/null", &error);
    if (!nowhere) return nullptr;
    FormSetup counting = setup;
    counting.classes = counted;
    counting.collect = counted.get();
    std::unique_ptr<FormRenderer> made = makeFormRenderer(counting, *nowhere, &error);
    if (!made) return nullptr;
    const fffhost::RunResult r = fffhost::streamDocument(api, source, options, made->events());
    nowhere->abandon();
    if (!r.ok()) return nullptr;
    counted->freeze();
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
