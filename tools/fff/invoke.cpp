// What every command shares: options, input, the reader, and the run.
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "command.h"
#include "fffhost/stream.h"

namespace fff::cli {

// Turns a command line into a finished run of the reader, in steps that build on one Invocation.
// prepare() fills its options, document bytes and module, and runReader() needs all three, so it
// may follow only a prepare() that returned -1. runReader() hands its result back to the caller,
// and writeOut() puts bytes on standard output. Complaints go to standard error, so they do not
// mix with that output.
void printCommandHelp(const Command &command, const std::string &program) {
    std::printf("usage: %s %s [OPTIONS] FILE\n%s\n\nFILE - reads standard input.\n\noptions:\n%s", program.c_str(),
                command.name, command.description, fffhost::commandOptionsHelp().c_str());
}

// Returns -1 when the run can go ahead; any other value is the exit code to end with, kExitOk
// after help included. inv.program must be set beforehand, as the messages print it.
int prepare(const Command &command, const std::vector<std::string> &args, Invocation &inv) {
    std::string error;
    if (!fffhost::parseCommandOptions(args, inv.options, error)) {
        std::fprintf(stderr, "%s %s: %s\n", inv.program.c_str(), command.name, error.c_str());
        std::fprintf(stderr, "Run \"%s %s --help\" for its options.\n", inv.program.c_str(), command.name);
        return kExitUsage;
    }
    // Tested before the count of files, so --help alone does not end in "no FILE given".
    if (inv.options.help) {
        printCommandHelp(command, inv.program);
        return kExitOk;
    }
    if (inv.options.positional.size() != 1) {
        std::fprintf(stderr, "%s %s: %s\n", inv.program.c_str(), command.name,
                     inv.options.positional.empty() ? "no FILE given" : "more than one FILE given");
        std::fprintf(stderr, "usage: %s %s [OPTIONS] FILE\n", inv.program.c_str(), command.name);
        return kExitUsage;
    }
    inv.inputPath = inv.options.positional[0];
    if (!fffhost::readFile(inv.inputPath, &inv.document, &error)) {
        std::fprintf(stderr, "%s: %s\n", inv.program.c_str(), error.c_str());
        return kExitFailed;
    }
    // A reference: what is set here lands in inv.options.run, which runReader() passes on.
    fffhost::RunOptions &run = inv.options.run;
    // A host names the document by the path it opened it with.
    if (!inv.options.nameGiven && !inv.options.noName && inv.inputPath != "-") run.streamName = inv.inputPath;
    run.fileSystem = !inv.options.noFileSystem;
    // Each entry pairs the name the document uses with the path to read. The bytes are loaded now,
    // so an unreadable path ends the command before the reader starts.
    for (const auto &entry : inv.options.fileMap) {
        std::string bytes;
        if (!fffhost::readFile(entry.second, &bytes, &error)) {
            std::fprintf(stderr, "%s: --file %s: %s\n", inv.program.c_str(), entry.first.c_str(), error.c_str());
            return kExitFailed;
        }
        run.files[entry.first] = std::move(bytes);
    }
    if (inv.options.module.empty()) {
        inv.module = fffhost::linkedModule(&error);
    } else {
        inv.module = fffhost::Module::load(inv.options.module, &error);
    }
    if (!inv.module) {
        std::fprintf(stderr, "%s: %s\n", inv.program.c_str(), error.c_str());
        return kExitFailed;
    }
    return -1;
}

// result is assigned before the tests, so the caller has it even when this returns false.
bool runReader(Invocation &inv, fffhost::RunResult &result) {
    result = fffhost::runDocument(inv.module->api(), inv.document, inv.options.run);
    const char *p = inv.program.c_str();
    const std::string &file = inv.inputPath;
    bool ok = true;
    // Only the earliest failed stage is named: without a context, nothing is said about an
    // unfinished document.
    if (!result.allocated) {
        std::fprintf(stderr, "%s: %s: the reader could not create a context\n", p, file.c_str());
        ok = false;
    } else if (result.initRc != 0) {
        std::fprintf(stderr, "%s: %s: the reader refused the document (fffInitDoc returned %d)\n", p, file.c_str(),
                     result.initRc);
        ok = false;
    } else if (result.fillFailed) {
        std::fprintf(stderr, "%s: %s: fffFillBuffer returned %d%s\n", p, file.c_str(),
                     result.fills.empty() ? 0 : result.fills.back().rc,
                     " (a larger --buffer-size may help)");
        ok = false;
    } else if (!result.finished) {
        std::fprintf(stderr, "%s: %s: the reader did not finish the document\n", p, file.c_str());
        ok = false;
    }
    // Outside the chain above: a document that finished can still fail here, and a refused one can
    // get both messages.
    if (!result.clean()) {
        std::fprintf(stderr, "%s: %s: the reader broke the host's contract:\n%s", p, file.c_str(),
                     result.report().c_str());
        ok = false;
    }
    return ok;
}

void writeOut(const std::string &bytes) {
#if defined(_WIN32)
    // What is already buffered leaves in the old mode; after the switch "\n" stays one byte
    // instead of becoming "\r\n".
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace fff::cli
