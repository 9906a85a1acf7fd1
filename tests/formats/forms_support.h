// Running a document through the structure and fff ast's renderer, and pandoc on
// what it wrote, for the tests of the structured forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/streaming.h"
#include "render_ast.h"

namespace fff::forms_test {

struct AstRun {
    std::string json;
    std::vector<uint8_t> unhandled;
    bool failed = false;
    fffhost::RunResult result;
};

// As fff ast runs it: style-reference mode for the style names, an id per style.
AstRun renderAst(std::string_view document, fffhost::RunOptions run = {}, const std::string &path = "doc.fff",
                 const cli::StructureOptions &structure = {});

// Runs pandoc with the words of args on the file, its standard output returned;
// false when pandoc fails (its messages in out).
bool pandoc(const std::string &args, const std::string &input, std::string &out);

// The words of a text: runs of ASCII letters and digits.
std::vector<std::string> words(std::string_view text);

// A file under the temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string &suffix);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }
    bool write(std::string_view bytes) const;

private:
    std::string path_;
};

}  // namespace fff::forms_test
