// The options of the `fff` commands, parsed once for the tool and for the golden
// files' option line, so a golden file means what `fff records` would print.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fffhost/driver.h"

namespace fffhost {

struct CommandOptions {
    RunOptions run;
    bool nameGiven = false;  // --name PATH
    bool noName = false;     // --no-name
    // --file NAME=PATH: openFile(NAME) finds the bytes of PATH (read by the caller).
    std::vector<std::pair<std::string, std::string>> fileMap;
    bool noFileSystem = false;  // --no-fs: openFile finds only --file entries
    bool notify = false;        // --notify: print the notify calls after the records
    bool mergeText = false;     // --merge-text
    std::string module;         // --module PATH: a reader library instead of the linked one
    bool help = false;          // --help or -h
    std::vector<std::string> positional;
};

// Parses args (the words after the command's name). False with a message for bad
// usage: an unknown option, a missing or malformed value.
bool parseCommandOptions(const std::vector<std::string> &args, CommandOptions &out, std::string &error);

// The option lines of the help text, one per option, already indented.
std::string commandOptionsHelp();

// Splits an option line into words: blanks separate, double quotes group (with \"
// and \\ inside them).
bool splitWords(const std::string &line, std::vector<std::string> &words, std::string &error);

}  // namespace fffhost
