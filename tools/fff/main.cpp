// fff: the command-line host of fffreader.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"

namespace fff::cli {
namespace {

const Command kCommands[] = {
    {"records", "the decoded record stream, one record per line",
     "Prints every record the reader writes for FILE, one per line, in the form the\n"
     "golden tests use. Announced headers and footers are read as a host reads them\n"
     "and printed, indented, after their announcement.",
     runRecords},
    {"text", "the document's plain text",
     "Prints the text of FILE: text runs as they are, a tab record as a tab, a\n"
     "paragraph end or a line break as a line end. Formatting is left out. The text\n"
     "of each announced header and footer follows its announcement between marker\n"
     "lines, the page number shown as {page}.",
     runText},
    {"info", "the document summary",
     "Prints what fffGetSummaryInfo reports for FILE: the title, subject, author,\n"
     "abstract, remarks and revision (none for a tag not seen in the first 4096\n"
     "bytes), the document's size and its character set.",
     runInfo},
};

const Command *findCommand(const std::string &name) {
    for (const auto &c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

void printUsage(std::FILE *to, const std::string &program) {
    std::fprintf(to, "usage: %s COMMAND [OPTIONS] FILE\n", program.c_str());
}

void printHelp(const std::string &program) {
    printUsage(stdout, program);
    std::printf("Reads a Folio flat file with fffreader and prints what the reader makes of it.\n"
                "FILE - reads standard input.\n\ncommands:\n");
    for (const auto &c : kCommands) std::printf("  %-10s%s\n", c.name, c.summary);
    std::printf("\nRun \"%s COMMAND --help\" for the options of a command.\n"
                "Exit status: 0 success, 1 the file could not be read or the reader failed,\n"
                "2 bad usage.\n",
                program.c_str());
}

}  // namespace
}  // namespace fff::cli

int main(int argc, char **argv) {
    using namespace fff::cli;
    std::string program = "fff";
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.empty()) {
        printUsage(stderr, program);
        std::fprintf(stderr, "Run \"%s --help\" for the commands.\n", program.c_str());
        return kExitUsage;
    }
    const std::string &first = args[0];
    if (first == "--help" || first == "-h") {
        printHelp(program);
        return kExitOk;
    }
    if (first == "help") {
        if (args.size() == 1) {
            printHelp(program);
            return kExitOk;
        }
        const Command *c = findCommand(args[1]);
        if (!c) {
            std::fprintf(stderr, "%s: unknown command \"%s\"\n", program.c_str(), args[1].c_str());
            return kExitUsage;
        }
        printCommandHelp(*c, program);
        return kExitOk;
    }
    const Command *c = findCommand(first);
    if (!c) {
        std::fprintf(stderr, "%s: unknown command \"%s\"; run \"%s --help\" for the commands\n", program.c_str(),
                     first.c_str(), program.c_str());
        return kExitUsage;
    }
    Invocation inv;
    inv.program = program;
    inv.commandName = c->name;
    int status = prepare(*c, std::vector<std::string>(args.begin() + 1, args.end()), inv);
    if (status >= 0) return status;
    return c->run(inv);
}
