// fff: the command-line host of fffreader. The command line picks a renderer, the
// files and the options; app.cpp does the work.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "app.h"
#include "forms_options.h"

#ifndef FFF_VERSION
#  define FFF_VERSION "unknown"
#endif

namespace fff::cli {
namespace {

// A number of bytes for --buffer-size: 1 to the cap, decimal or 0x hexadecimal.
std::string checkBufferSize(std::string &text) {
    uint64_t v = 0;
    size_t i = 0;
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    if (i >= text.size()) return "bad value \"" + text + "\"";
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        unsigned d;
        if (ch >= '0' && ch <= '9')
            d = static_cast<unsigned>(ch - '0');
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            d = static_cast<unsigned>(ch - 'a' + 10);
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            d = static_cast<unsigned>(ch - 'A' + 10);
        else
            return "bad value \"" + text + "\"";
        v = v * base + d;
        if (v > kMaxBufferSize) break;
    }
    if (v < 1 || v > kMaxBufferSize)
        return "\"" + text + "\" is out of range: a buffer is 1 to " + std::to_string(kMaxBufferSize) +
               " bytes";
    text = std::to_string(v);
    return "";
}

void addReading(CLI::App *sub, Config &c) {
    sub->add_option("FILE", c.inputs, "documents to read; - is standard input")->required()->type_name("");
    sub->add_option("-o,--output", c.output,
                    "write to OUT instead of standard output; with several files OUT is a directory, "
                    "each FILE written to OUT/NAME.EXT")
        ->type_name("OUT");
    sub->add_option("-j,--jobs", c.jobs, "files read at once (default: up to 8 with -o DIR, else 1)")
        ->check(CLI::Range(1u, 256u))
        ->type_name("N");
    sub->add_flag("-q,--quiet", c.quiet, "no progress bar on standard error");
    sub->add_flag("--strict", c.strict,
                  "warnings (definition file not found, NUL bytes, ...) fail with status 5");
    sub->add_option("--base-dir", c.baseDir,
                    "the folder of a document read from standard input, where its definition files are found")
        ->type_name("DIR");
    sub->add_option("--buffer-size", c.run.bufferSize, "bytes of the buffer each fill gets (default 65536)")
        ->type_name("N")
        ->transform(CLI::Validator([](std::string &s) { return checkBufferSize(s); }, "BYTES"));
    sub->add_flag("--style-refs", c.styleRefs, "style-reference mode: styles are reported by reference");
}

void addEncoding(CLI::App *sub, Config &c) {
    sub->add_option("--encoding", c.encoding,
                    "encoding of the document's bytes 0x80-0xFF, converted to UTF-8 (default WINDOWS-1252)")
        ->type_name("NAME");
}

// A standard stream closed by the caller would be the next file opened (the
// document, say) and output meant for it would go there: keep 0-2 taken. True when
// standard output was closed.
bool keepStandardStreams() {
    bool stdoutClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        if (fd == 1) stdoutClosed = true;
        const int nul = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (nul >= 0 && nul != fd) ::close(nul);
    }
    return stdoutClosed;
}

// Options of `records` for looking at the reader itself.
void addReaderOptions(CLI::App *records, Config &c) {
    records->add_flag("--merge-text", c.form.mergeText, "print adjacent text records as one");
    records->add_flag("--notify", c.form.notify, "a line for each notify call, where the reader makes it");
    records->add_option("--flags", c.run.flags, "the context flags as a number");
    records->add_option("--chunk", c.run.chunk, "the document stream delivers at most N bytes per read");
    records->add_option_function<std::string>(
        "--name", [&c](const std::string &v) { c.run.streamName = v, c.nameGiven = true; },
        "the document stream's name, the path the reader splits (default: FILE)");
    records->add_flag("--no-name", c.noName, "the document stream has no name");
    records->add_option_function<std::string>(
        "--file-record", [&c](const std::string &v) { c.run.fileRecordPath = v; },
        "give fffInitDoc a file record with this path");
    records->add_option("--kind", c.run.streamKind,
                        "the document stream's kind (default 3: definition files load)");
    records->add_option("--size", c.run.size,
                        "the size given to fffInitDoc (default 0: the reader measures)");
    records->add_option_function<std::vector<std::string>>(
        "--file",
        [&c](const std::vector<std::string> &list) {
            for (const auto &v : list) {
                const size_t eq = v.find('=');
                if (eq == std::string::npos || eq == 0)
                    throw CLI::ValidationError("--file", "takes NAME=PATH");
                c.fileMap.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            }
        },
        "openFile(NAME) opens PATH (NAME=PATH, repeatable)");
    records->add_flag("--no-fs", c.noFileSystem, "openFile finds only the --file entries");
    records->add_option("--module", c.module,
                        "load the reader from this library instead of the built-in one");
}

}  // namespace
}  // namespace fff::cli

int main(int argc, char **argv) {
    using namespace fff::cli;
    const bool stdoutClosed = keepStandardStreams();
    // Every fill's records are decoded into a fresh vector of a few hundred KiB;
    // glibc would map and unmap each one (a page fault per page, every fill).
    // Kept in the heap instead, they cost an allocation.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    Config c;
    c.run.streamKind = 3;  // definition files are loaded
    c.run.fileSystem = true;
    c.run.maxFills = UINT64_MAX;  // the stall check ends a reader that stops making progress

    CLI::App app{
        "fff reads Folio flat files with fffreader and writes what the reader makes of them:\n"
        "the record stream, plain text, JSON Lines, HTML or the summary.",
        "fff"};
    app.set_version_flag("--version", "fff " FFF_VERSION);
    app.require_subcommand(1);

    CLI::App *records = app.add_subcommand("records", "the decoded record stream, one record per line");
    CLI::App *text = app.add_subcommand("text", "the document's plain text");
    CLI::App *json = app.add_subcommand("json", "JSON Lines: the summary, every record with named fields");
    CLI::App *html = app.add_subcommand("html", "a standalone HTML5 page per document");
    CLI::App *info = app.add_subcommand("info", "the document summary (title, author, ...)");
    // The structured forms: pandoc's document model, and documents pandoc writes from it.
    CLI::App *ast = app.add_subcommand("ast", "pandoc's JSON document model (pandoc -f json reads it)");
    CLI::App *convert =
        app.add_subcommand("convert", "DOCX, ODT, EPUB, Markdown, LaTeX or reST through pandoc (-o FILE)");
    for (CLI::App *sub : {ast, convert}) {
        addReading(sub, c);
        addEncoding(sub, c);
    }
    for (CLI::App *sub : {html, ast, convert}) addStructureOptions(sub, c);
    for (CLI::App *sub : {ast, convert})
        sub->add_flag_callback(
            "--no-parts", [&c] { c.run.readParts = false; }, "leave out headers and footers");
    addHtmlOptions(html, c);
    addConvertOptions(convert, c);

    for (CLI::App *sub : {records, text, json, html, info}) addReading(sub, c);
    for (CLI::App *sub : {text, json, html, info}) addEncoding(sub, c);
    for (CLI::App *sub : {records, text, json}) {
        sub->add_flag_callback(
            "--no-parts", [&c] { c.run.readParts = false; }, "do not read announced headers and footers");
    }
    info->add_flag("--json", c.infoJson, "one JSON object per file");
    app.footer(
        "Options of every command:\n"
        "  -o,--output OUT     write to OUT; with several files OUT is a directory\n"
        "  -j,--jobs N         files read at once\n"
        "  -q,--quiet          no progress bar on standard error\n"
        "  --strict            warnings fail with status 5\n"
        "  --base-dir DIR      the folder of a document read from standard input\n"
        "  --buffer-size N     bytes of the buffer each fill gets (1 to 67108864)\n"
        "  --style-refs        style-reference mode\n"
        "  --encoding NAME     text, json, html, info: encoding of bytes 0x80-0xFF (WINDOWS-1252)\n"
        "FILE - reads standard input. Run \"fff COMMAND --help\" for a command's options.\n\n"
        "Exit status: 0 success; 1 the reader failed on a document; 2 bad usage; 3 an input\n"
        "cannot be read; 4 the output cannot be written; 5 --strict and a warning. With\n"
        "several files, the highest status of any file.");

    addReaderOptions(records, c);

    // "fff help" and "fff help COMMAND" are --help in other words.
    std::vector<char *> words(argv, argv + argc);
    static char helpFlag[] = "--help";
    if (argc > 1 && std::string(argv[1]) == "help") {
        words.erase(words.begin() + 1);
        words.push_back(helpFlag);
        argc = static_cast<int>(words.size());
        argv = words.data();
    }
    if (argc > 1 && argv[1][0] != '-') {
        const std::string first = argv[1];
        bool known = false;
        for (CLI::App *sub : {records, text, json, html, info, ast, convert})
            known |= sub->get_name() == first;
        if (!known) {
            std::fprintf(stderr, "fff: unknown command \"%s\"; run \"fff --help\" for the commands\n",
                         first.c_str());
            return kExitUsage;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        app.exit(e);
        return kExitUsage;
    }
    c.command = records->parsed()   ? Command::Records
                : text->parsed()    ? Command::Text
                : json->parsed()    ? Command::Json
                : html->parsed()    ? Command::Html
                : ast->parsed()     ? Command::Ast
                : convert->parsed() ? Command::Convert
                                    : Command::Info;
    if (c.styleRefs) c.run.flags |= 0x10;
    if (c.noName) c.run.streamName.reset();
    if (c.noFileSystem) c.run.fileSystem = false;
    if (stdoutClosed && c.output.empty()) {
        std::fprintf(stderr, "fff: standard output is closed: nowhere to write (give -o OUT)\n");
        return kExitOutput;
    }
    return runAll(c);
}
