// fff text: the kit's text form, the document's bytes decoded to UTF-8.
#include "fffhost/text_form.h"
#include "render.h"

namespace fff::cli {

// Both lambdas capture by reference, so `out` and `decoder` must outlive the returned renderer;
// `form` is only read during this call.
std::unique_ptr<fffhost::DocumentEvents> makeTextRenderer(Output &out, const TextDecoder &decoder,
                                                          const TextForm &form) {
    fffhost::TextOptions options;
    options.plainScripts = form.plainScripts;
    options.showControls = form.showControls;
    options.convert = [&decoder](std::string &to, std::string_view bytes) {
        // ASCII bytes are already valid UTF-8, so a run that is ASCII throughout is appended
        // unchanged; one other byte sends the whole run through the decoder.
        if (TextDecoder::asciiPrefix(bytes) == bytes.size())
            to.append(bytes);
        else
            decoder.appendUtf8(to, bytes);
    };
    return fffhost::makeTextPrinter([&out](std::string_view text) { out.write(text); }, std::move(options));
}

}  // namespace fff::cli
