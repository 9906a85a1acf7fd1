// The structured forms as a command runs them: the renderer of html, ast or
// convert, behind the structure filter, and what convert does before and after the
// document is read.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "convert.h"
#include "fffhost/events.h"
#include "fffhost/streaming.h"
#include "html_blocks.h"
#include "output.h"
#include "render_html.h"

namespace fff::cli {

enum class Form { Html, Ast, Convert };

struct FormSetup {
    Form form = Form::Html;
    const FormsConfig *forms = nullptr;
    bool styleNames = false;  // --style-refs: style names shown (html classes)
    std::string output;       // the file written (-o), empty for standard output
    std::string format;       // convert: pandoc's format
    std::function<std::string(std::string_view)> toUtf8;
    // html: the classes of a first pass (countHtmlClasses), or the count it makes.
    std::shared_ptr<const html::StyleClasses> classes;
    html::StyleClasses *collect = nullptr;
    bool holdPage = false;        // html: the page held in the counting run (renderHtmlOnce)
    size_t heldPage = kHeldPage;  // and the most of its body held
};

// The renderer and the filter in front of it; events() is what the driver feeds.
struct FormRenderer {
    std::unique_ptr<fffhost::DocumentEvents> renderer, structure;
    HtmlRenderer *html = nullptr;  // the renderer, for html
    fffhost::DocumentEvents &events() { return structure ? *structure : *renderer; }
};

// Whether the form reads the document in style-reference mode (for the style names
// that make headings).
bool formReadsStyleNames(Form form, const FormsConfig &forms);
// Null with a message when the form cannot start (a --css file that cannot be read).
std::unique_ptr<FormRenderer> makeFormRenderer(const FormSetup &setup, Output &out, std::string *error);

// html's first pass over a document it can read twice: the sizes of its text
// measured (the body size, the sizes its headings rank by), then the page with the
// same settings written nowhere and its declarations counted; null when it cannot run.
std::shared_ptr<const html::StyleClasses> countHtmlClasses(const ::ReaderInterface &api,
                                                           fffhost::DocumentSource &source,
                                                           fffhost::RunOptions options,
                                                           const FormSetup &setup);

// html from one read where it can be: the page written while its declarations are
// counted and its sizes measured, the body held (at most kHeldPage bytes) and the
// head with the classes written once the document has ended. run feeds the
// document to the events given (with whatever the command puts in front of a
// renderer). Where the page could not be written so (a body over the bound, or one
// of another size than the starting one, a run that failed), nothing was written and
// classes are those for a page run, as countHtmlClasses gives them (null: none).
struct HtmlOnce {
    bool written = false;
    fffhost::RunResult result;
    std::shared_ptr<const html::StyleClasses> classes;
};
HtmlOnce renderHtmlOnce(const ::ReaderInterface &api, fffhost::DocumentSource &source,
                        const fffhost::RunOptions &options, const FormSetup &setup, Output &out,
                        const std::function<fffhost::RunResult(fffhost::DocumentEvents &)> &run);
// Whether the document's first bytes are a UTF-8 byte order mark.
bool startsWithByteOrderMark(fffhost::DocumentSource &source, const fffhost::RunOptions &options);

// fff convert for one file: the format and the model's file, checked before the
// document is read. False with the message; the failure is the command line's.
struct ConvertPlan {
    std::string format, modelPath;
};
bool planConvert(const FormsConfig &forms, const std::string &output, size_t slot, ConvertPlan &plan,
                 std::string *error);
// After the model was written: pandoc writes the output from it (images from
// documentDir); the model's file is removed either way.
bool finishConvert(const ConvertPlan &plan, const std::string &output, const std::string &documentDir,
                   std::string *error);
// The extension a batch gives the files of a pandoc format.
const char *extensionOfFormat(const std::string &format);

}  // namespace fff::cli
