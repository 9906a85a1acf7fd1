// The text form: documents through the reader and the driver into the text
// printer, as fff text runs them.
#include <gtest/gtest.h>

#include <string>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/streaming.h"
#include "fffhost/text_form.h"

namespace fffhost::test {
namespace {

// Each case runs document markup from memory through the linked reader, the streaming driver and
// the text printer, and compares the collected string with the expected text. The printer's
// callback appends to a local string that outlives it, and each call builds a new printer, so no
// script or paragraph state passes between cases. A failed run is recorded with its report, and
// whatever text was gathered is still returned for comparison.
std::string textOf(const ReaderInterface &api, const std::string &document, const TextOptions &options) {
    std::string out;
    std::unique_ptr<DocumentEvents> printer =
        makeTextPrinter([&out](std::string_view s) { out.append(s); }, options);
    StreamsAtAnnouncements placed(*printer, true);
    auto source = DocumentSource::memory(document, "doc.fff");
    const RunResult r = streamDocument(api, *source, RunOptions{}, placed);
    EXPECT_TRUE(r.ok()) << r.report();
    return out;
}

// The rows below fill this by position, so a new or moved field means changing every row.
struct TextCase {
    const char *name;
    std::string document;
    bool plainScripts;
    bool showControls;
    std::string text;
};

TEST(TextForm, ParagraphsScriptsAndControls) {
    std::string error;
    auto module = linkedModule(&error);
    // Stops here on a null module, because the loop below dereferences it for each case.
    ASSERT_NE(module, nullptr) << error;
    // With showControls, a control byte prints as a caret and the byte with bit 0x40 flipped: 0x1b
    // gives ^[, 0x1f gives ^_ and 0x7f gives ^?. A script left open at a line break is closed
    // before the newline and reopened after it, whereas a paragraph end drops it.
    const std::vector<TextCase> cases = {
        {"blank_line_between_paragraphs", "one<HR>two<PB>three", false, false, "one\n\ntwo\n\nthree"},
        {"line_break_is_one_line_end", "a<CR>b<CR><CR>c", false, false, "a\nb\n\nc"},
        {"empty_paragraphs_add_no_more_blank_lines", "a<HR><HR><HR>b", false, false, "a\n\nb"},
        {"no_blank_line_before_the_first_paragraph", "<HR><HR>a", false, false, "a"},
        {"line_break_then_paragraph_end", "a<CR><HR>b", false, false, "a\n\nb"},
        {"superscript_and_subscript_marked", "10<SP>5.255<SS> x<SB>i<SS>", false, false, "10^{5.255} x_{i}"},
        {"plain_scripts", "10<SP>5.255<SS> x<SB>i<SS>", true, false, "105.255 xi"},
        {"a_mark_closes_before_a_line_end_and_opens_after_it", "a<SP>b<CR>c<SS>d", false, false,
         "a^{b}\n^{c}d"},
        {"a_paragraph_end_ends_the_script", "a<SP>b<HR>c", false, false, "a^{b}\n\nc"},
        {"both_scripts_close_in_reverse", "a<SP>b<SB>c<SS>d", false, false, "a^{b_{c}}d"},
        {"control_bytes_shown", "a\x1b[1mb\x7f\x1f", false, true, "a^[[1mb^?^_"},
        {"control_bytes_passed_on", "a\x1b[1mb", false, false, "a\x1b[1mb"},
        {"tabs_stay_tabs_when_shown", "a<TB>b", false, true, "a\tb"},
        {"header_between_markers", "<HE>Top <GP></HE>Body<HR>more", false, false,
         "--- header ---\nTop {page}\n--- end of header ---\nBody\n\nmore"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextOptions options;
        options.plainScripts = c.plainScripts;
        options.showControls = c.showControls;
        EXPECT_EQ(textOf(module->api(), c.document, options), c.text);
    }
}

}  // namespace
}  // namespace fffhost::test
