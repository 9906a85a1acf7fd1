// The commands of `fff`. Each command lives in a file of its own (cmd_NAME.cpp)
// and is listed once in the table of main.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/options.h"

namespace fff::cli {

enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// One run of a command: its options, the document, the reader to use.
struct Invocation {
    std::string program = "fff";
    std::string commandName;
    fffhost::CommandOptions options;
    std::string inputPath;   // as given; "-" for standard input
    std::string document;    // its bytes
    std::unique_ptr<fffhost::Module> module;
};

struct Command {
    const char *name;
    const char *summary;      // one line for the command list
    const char *description;  // the paragraph of its own help
    int (*run)(Invocation &invocation);
};

// Every command's first step: options, the one FILE argument, the document's bytes
// and the reader. Returns -1 to go on, or the exit status to leave with (help
// printed, or an error reported on stderr).
int prepare(const Command &command, const std::vector<std::string> &args, Invocation &invocation);

// Runs the reader over the document as the options say. False, with the reason
// on stderr, when the reader failed or broke the host's contracts; the result is
// filled either way.
bool runReader(Invocation &invocation, fffhost::RunResult &result);

// Writes bytes to standard output exactly as they are (no newline translation).
void writeOut(const std::string &bytes);

void printCommandHelp(const Command &command, const std::string &program);

int runRecords(Invocation &invocation);
int runText(Invocation &invocation);
int runInfo(Invocation &invocation);

// The main text with the text of each header and footer stream where it was
// announced (text_parts.cpp).
std::string renderDocumentText(const fffhost::RunResult &run);

}  // namespace fff::cli
