// fff: the command-line host of fffreader. The command line picks a renderer, the
// files and the options; app.cpp does the work.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "app.h"
#include "options.h"
#include "signals.h"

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
        unsigned d = 0;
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

// Adds the table's row to a command, bound to the Config field it sets.
// The structured forms' options (html, ast, convert); null for any other.
CLI::Option *addFormsOption(CLI::App *sub, const OptionSpec &o, Config &c) {
    const std::string names = o.names;
    const std::string help = o.help;
    CLI::Option *opt = nullptr;
    switch (o.id) {
        case Opt::Headings: {
            StructureOptions &st = c.forms.structure;
            opt = sub->add_option_function<std::string>(
                         names,
                         [&st](const std::string &v) {
                             st.headings = v == "none"    ? StructureOptions::Headings::None
                                           : v == "named" ? StructureOptions::Headings::Named
                                                          : StructureOptions::Headings::Auto;
                         },
                         help)
                      ->check(CLI::IsMember({"auto", "named", "none"}));
            break;
        }
        case Opt::HeadingStyle: {
            StructureOptions &st = c.forms.structure;
            opt = sub->add_option_function<std::vector<std::string>>(
                names,
                [&st](const std::vector<std::string> &list) {
                    for (const auto &v : list) {
                        const size_t eq = v.rfind('=');
                        int level = 0;
                        if (eq != std::string::npos && eq > 0 && eq + 2 == v.size() && v[eq + 1] >= '1' &&
                            v[eq + 1] <= '6')
                            level = v[eq + 1] - '0';
                        if (!level)
                            throw CLI::ValidationError("--heading-style", "takes NAME=LEVEL, LEVEL 1 to 6");
                        st.headingStyles.emplace_back(v.substr(0, eq), level);
                    }
                },
                help);
            break;
        }
        case Opt::NoTables:
            opt = sub->add_flag_callback(
                names, [&c] { c.forms.structure.tables = false; }, help);
            break;
        case Opt::NoLists:
            opt = sub->add_flag_callback(
                names, [&c] { c.forms.structure.lists = false; }, help);
            break;
        case Opt::AbsoluteSizes:
            opt = sub->add_flag(names, c.forms.absoluteSizes, help);
            break;
        case Opt::EmbedImages:
            opt = sub->add_flag(names, c.forms.embedImages, help);
            break;
        case Opt::Css:
            opt = sub->add_option(names, c.forms.css, help);
            break;
        case Opt::EmbedCss:
            opt = sub->add_flag(names, c.forms.embedCss, help);
            break;
        case Opt::Lang:
            opt = sub->add_option(names, c.forms.lang, help);
            break;
        case Opt::To:
            opt = sub->add_option(names, c.forms.to, help);
            break;
        default:
            break;
    }
    return opt;
}

// The options of records that look at the reader itself; null for any other.
CLI::Option *addRecordsOption(CLI::App *sub, const OptionSpec &o, Config &c) {
    const std::string names = o.names;
    const std::string help = o.help;
    CLI::Option *opt = nullptr;
    switch (o.id) {
        case Opt::MergeText:
            opt = sub->add_flag(names, c.form.mergeText, help);
            break;
        case Opt::Notify:
            opt = sub->add_flag(names, c.form.notify, help);
            break;
        case Opt::Flags:
            opt = sub->add_option(names, c.run.flags, help);
            break;
        case Opt::Chunk:
            opt = sub->add_option(names, c.run.chunk, help);
            break;
        case Opt::Name:
            opt = sub->add_option_function<std::string>(
                names, [&c](const std::string &v) { c.run.streamName = v, c.nameGiven = true; }, help);
            break;
        case Opt::NoName:
            opt = sub->add_flag(names, c.noName, help);
            break;
        case Opt::FileRecord:
            opt = sub->add_option_function<std::string>(
                names, [&c](const std::string &v) { c.run.fileRecordPath = v; }, help);
            break;
        case Opt::Kind:
            opt = sub->add_option(names, c.run.streamKind, help);
            break;
        case Opt::Size:
            opt = sub->add_option(names, c.run.size, help);
            break;
        case Opt::File:
            opt = sub->add_option_function<std::vector<std::string>>(
                names,
                [&c](const std::vector<std::string> &list) {
                    for (const auto &v : list) {
                        const size_t eq = v.find('=');
                        if (eq == std::string::npos || eq == 0)
                            throw CLI::ValidationError("--file", "takes NAME=PATH");
                        c.fileMap.emplace_back(v.substr(0, eq), v.substr(eq + 1));
                    }
                },
                help);
            break;
        case Opt::NoFs:
            opt = sub->add_flag(names, c.noFileSystem, help);
            break;
        case Opt::Module:
            opt = sub->add_option(names, c.module, help);
            break;
        default:
            break;
    }
    return opt;
}

void addOption(CLI::App *sub, const OptionSpec &o, Config &c) {
    const std::string names = o.names;
    const std::string help = o.help;
    CLI::Option *opt = nullptr;
    switch (o.id) {
        case Opt::Output:
            opt = sub->add_option(names, c.output, help);
            break;
        case Opt::Jobs:
            opt = sub->add_option(names, c.jobs, help)->check(CLI::Range(1u, 256u));
            break;
        case Opt::Quiet:
            opt = sub->add_flag(names, c.quiet, help);
            break;
        case Opt::Strict:
            opt = sub->add_flag(names, c.strict, help);
            break;
        case Opt::BaseDir:
            opt = sub->add_option(names, c.baseDir, help);
            break;
        case Opt::Confine:
            opt = sub->add_option(names, c.confine, help);
            break;
        case Opt::BufferSize:
            opt = sub->add_option(names, c.run.bufferSize, help)
                      ->transform(CLI::Validator([](std::string &s) { return checkBufferSize(s); }, "BYTES"));
            break;
        case Opt::StyleRefs:
            opt = sub->add_flag(names, c.styleRefs, help);
            break;
        case Opt::Encoding:
            opt = sub->add_option_function<std::string>(
                names,
                [&c](const std::string &v) {
                    if (v.empty()) throw CLI::ValidationError("--encoding", "an empty name is no encoding");
                    c.encoding = v;
                },
                help);
            break;
        case Opt::NoParts:
            opt = sub->add_flag_callback(
                names, [&c] { c.run.readParts = false; }, help);
            break;
        case Opt::InfoJson:
            opt = sub->add_flag(names, c.infoJson, help);
            break;
        case Opt::PlainScripts:
            opt = sub->add_flag(names, c.plainScripts, help);
            break;
        default:
            opt = addFormsOption(sub, o, c);
            if (!opt) opt = addRecordsOption(sub, o, c);
            break;
    }
    if (opt && o.value) opt->type_name(o.value);
}

// What the options mean together, once parsed: 0, or the exit status of a
// command line that cannot run.
int settle(Config &c) {
    if (c.styleRefs) c.run.flags |= FFF_FLAG_STYLE_REFS;
    if (c.inputs.empty()) c.inputs.push_back("-");
    if (c.output == "-") c.output.clear();
    if (!c.baseDir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(c.baseDir, ec)) {
            std::fprintf(stderr, "fff: --base-dir %s: no such directory\n", c.baseDir.c_str());
            return kExitUsage;
        }
    }
    // Several documents on standard output would run together into one invalid
    // page or one stream of two documents' records.
    if (c.inputs.size() > 1 && c.output.empty() &&
        (c.command == Command::Html || c.command == Command::Json)) {
        std::fprintf(stderr,
                     "fff: %s: %zu documents cannot share standard output; give -o DIR to write "
                     "one file each\n",
                     c.command == Command::Html ? "html" : "json", c.inputs.size());
        return kExitUsage;
    }
    return 0;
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

// The command line's grammar: one subcommand per command with the options the
// table gives it, the shared footer, and "fff: " before every message. The
// subcommands come back in the command table's order.
std::vector<CLI::App *> describeCommandLine(CLI::App &app, Config &c) {
    app.set_version_flag("--version", "fff " FFF_VERSION);
    app.require_subcommand(1);
    std::vector<CLI::App *> subs;
    for (const CommandSpec &cmd : commandTable()) {
        CLI::App *sub = app.add_subcommand(cmd.name, cmd.summary);
        sub->add_option("FILE", c.inputs, "documents to read; - or none is standard input")->type_name("");
        for (const OptionSpec &o : optionTable())
            if (o.commands & cmd.bit) addOption(sub, o, c);
        subs.push_back(sub);
    }
    app.footer(commonOptionsHelp() +
               "FILE - (or no FILE) reads standard input; -o - writes to standard output. Options may\n"
               "stand before or after the command; without one, -o's extension names the form (" +
               knownExtensions() +
               ").\nRun \"fff COMMAND --help\" for a command's options.\n\n"
               "Exit status: 0 success; 1 the reader failed on a document; 2 bad usage; 3 an input\n"
               "cannot be read; 4 the output cannot be written; 5 --strict and a warning; 130, 143\n"
               "interrupted. With several files, the highest status of any file.");
    // Every message starts with "fff: ", CLI11's as well.
    app.failure_message(
        [](const CLI::App *a, const CLI::Error &e) { return "fff: " + CLI::FailureMessage::simple(a, e); });
    return subs;
}

// The words as CLI11 is to read them: arranged, "fff help [COMMAND]" turned into
// --help, and a first word that names no command refused. 0, or the exit status of
// a command line that cannot run.
int rewriteArguments(std::vector<std::string> &args, const std::vector<CLI::App *> &subs) {
    std::string error;
    if (!arrangeArguments(args, error)) {
        std::fprintf(stderr, "fff: %s\n", error.c_str());
        return kExitUsage;
    }
    if (args.size() > 1 && args[1] == "help") {
        args.erase(args.begin() + 1);
        args.push_back("--help");
    }
    if (args.size() > 1 && args[1][0] != '-') {
        bool known = false;
        for (CLI::App *sub : subs) known |= sub->get_name() == args[1];
        if (!known) {
            std::fprintf(stderr, "fff: unknown command \"%s\"; run \"fff --help\" for the commands\n",
                         args[1].c_str());
            return kExitUsage;
        }
    }
    return 0;
}

// The command the parsed line chose; subs in the command table's order.
Command parsedCommand(const std::vector<CLI::App *> &subs) {
    constexpr Command kInOrder[] = {Command::Records, Command::Text, Command::Json,   Command::Html,
                                    Command::Info,    Command::Ast,  Command::Convert};
    for (size_t i = 0; i < subs.size() && i < std::size(kInOrder); ++i)
        if (subs[i]->parsed()) return kInOrder[i];
    return Command::Info;
}

}  // namespace
}  // namespace fff::cli

// An exception that gets this far (memory exhausted, a library's own) ends fff with
// a message and a failure status rather than an abort.
int main(int argc, char **argv) try {
    using namespace fff::cli;
    const bool stdoutClosed = keepStandardStreams();
    // Every fill's records are decoded into a fresh vector of a few hundred KiB;
    // glibc would map and unmap each one (a page fault per page, every fill).
    // Kept in the heap instead, they cost an allocation.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    Config c;
    c.run.streamKind = FFF_STREAM_KIND_FILE;  // definition files are loaded
    c.run.fileSystem = true;
    c.run.maxFills = UINT64_MAX;  // the stall check ends a reader that stops making progress

    CLI::App app{
        "fff reads Folio flat files with fffreader and writes what the reader makes of them:\n"
        "the record stream, plain text, JSON Lines, HTML or the summary.",
        "fff"};
    const std::vector<CLI::App *> subs = describeCommandLine(app, c);

    std::vector<std::string> args(argv, argv + argc);
    if (const int bad = rewriteArguments(args, subs)) return bad;
    std::vector<char *> words;
    words.reserve(args.size());
    for (std::string &a : args) words.push_back(a.data());
    try {
        app.parse(static_cast<int>(words.size()), words.data());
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
    c.command = parsedCommand(subs);
    if (const int bad = settle(c)) return bad;
    installInterruptHandlers();
    if (c.noName) c.run.streamName.reset();
    if (c.noFileSystem) c.run.fileSystem = false;
    if (stdoutClosed && c.output.empty()) {
        std::fprintf(stderr, "fff: standard output is closed: nowhere to write (give -o OUT)\n");
        return kExitOutput;
    }
    return runAll(c);
} catch (const std::exception &e) {
    std::fprintf(stderr, "fff: %s\n", e.what());
    return fff::cli::kExitReader;
} catch (...) {
    std::fprintf(stderr, "fff: stopped by an unexpected error\n");
    return fff::cli::kExitReader;
}
