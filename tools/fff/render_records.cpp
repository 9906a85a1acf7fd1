// fff records: the kit's records printer, written to the output.
#include "fffhost/printer.h"
#include "render.h"

namespace fff::cli {

std::unique_ptr<fffhost::DocumentEvents> makeRecordsRenderer(Output &out, const RecordsForm &form) {
    fffhost::PrintOptions options;
    options.mergeText = form.mergeText;
    options.notify = form.notify;
    return fffhost::makeRecordsPrinter([&out](std::string_view text) { out.write(text); }, options);
}

}  // namespace fff::cli
