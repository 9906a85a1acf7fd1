/*
 * Turns a document held in memory into pandoc's JSON model, and runs pandoc on text through the
 * shell. Both steps pass their data through temporary files that disappear with their TempFile
 * objects. A test usually feeds the JSON of the first step to the second and searches the result.
 */
#include "forms_support.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "fffhost/loader.h"
#include "fffhost/stream.h"
#include "output.h"

namespace fff::forms_test {

// Only picks a name; no file is created yet. The process id separates parallel test processes, the
// atomic counter the files within one.
TempFile::TempFile(const std::string &suffix) {
    static std::atomic<unsigned> serial{0};
    path_ = (std::filesystem::temp_directory_path() /
             ("fff-forms-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + suffix))
                .string();
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

bool TempFile::write(std::string_view bytes) const {
    std::FILE *f = std::fopen(path_.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first, so the file is closed even after a short write, and its result counts
    // because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

AstRun renderAst(std::string_view document, fffhost::RunOptions run, const std::string &path,
                 const cli::StructureOptions &structure) {
    AstRun out;
    std::unique_ptr<fffhost::Module> module = fffhost::linkedModule();
    TempFile file(".json");
    std::string error;
    std::unique_ptr<cli::Output> o = cli::Output::file(file.path(), &error);
    if (!module || !o) {
        out.failed = true;
        return out;
    }
    auto renderer = cli::makeAstRenderer({}, *o);
    auto filter = cli::makeStructure(structure, *renderer);
    run.flags |= FFF_FLAG_STYLE_REFS;
    // The caller's hook is kept and runs first; the definition answer set after it is the one that
    // stands.
    auto previous = run.setupNotify;
    run.setupNotify = [previous](fffhost::NotifyRecorder &n) {
        if (previous) previous(n);
        // Shared, so copies of the lambda go on with one count: 1, 2, 3.
        auto next = std::make_shared<int32_t>(0);
        n.setDefinitionAnswer([next](const fffhost::NotifyCall &) { return ++*next; });
    };
    auto source = fffhost::DocumentSource::memory(std::string(document), path);
    out.result = fffhost::streamDocument(module->api(), *source, run, *filter);
    out.unhandled = renderer->unhandledTypes();
    // Finish the output before the file is read back below.
    out.failed = !o->finish(&error);
    fffhost::readFile(file.path(), &out.json, &error);
    return out;
}

bool pandoc(const std::string &args, const std::string &input, std::string &out) {
    TempFile in(".json"), result(".out");
    if (!in.write(input)) return false;
    const std::string command = "pandoc " + args + " '" + in.path() + "' > '" + result.path() + "' 2>&1";
    const int rc = std::system(command.c_str());
    std::string error;
    // Read even after a failure, so that the caller can print pandoc's messages.
    fffhost::readFile(result.path(), &out, &error);
    return rc == 0;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string w;
    for (char c : text) {
        // The cast keeps isalnum defined for negative chars; the limit splits words at non-ASCII
        // bytes in whatever locale.
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
            w += c;
        } else if (!w.empty()) {
            out.push_back(w);
            w.clear();
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

}  // namespace fff::forms_test
