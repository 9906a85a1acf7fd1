// fff's work once the command line is read: the files of a batch, each through
// the reader on its own contexts, written by the command's renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "convert.h"
#include "render.h"

namespace fff::cli {

// The exit statuses, as the README lists them. A batch exits with the highest
// status any of its files had.
enum ExitStatus {
    kExitOk = 0,
    kExitReader = 1,  // the reader failed on a document (a fill reported failure, a broken contract)
    kExitUsage = 2,   // bad command line
    kExitInput = 3,   // an input file is missing, unreadable, a directory or not a regular file
    kExitOutput = 4,  // the output cannot be created or a write to it failed
    kExitStrict = 5,  // --strict and a warning (a definition file not found, NUL bytes, ...)
};

enum class Command { Records, Text, Json, Html, Info, Ast, Convert };

inline constexpr uint32_t kMaxBufferSize = 64u << 20;

struct Config {
    Command command = Command::Text;
    std::vector<std::string> inputs;
    std::string output;  // -o; empty: standard output
    unsigned jobs = 0;   // -j; 0: chosen
    bool quiet = false, strict = false;
    std::string baseDir;        // --base-dir: the folder of a document read from standard input
    std::string encoding;       // --encoding; empty: UTF-8 or Windows-1252 as each document's bytes say
    std::string confine;        // --confine DIR
    bool infoJson = false;      // info --json
    RecordsForm form;           // records --merge-text, --notify
    bool plainScripts = false;  // text --plain-scripts
    bool styleRefs = false;
    fffhost::RunOptions run;  // buffer size, flags, stream settings, files
    bool nameGiven = false, noName = false;
    std::string module;                                        // records --module
    std::vector<std::pair<std::string, std::string>> fileMap;  // records --file NAME=PATH
    bool noFileSystem = false;
    FormsConfig forms;  // html, ast, convert: structure and page options
};

// Runs every input; returns the exit status.
int runAll(Config &config);

}  // namespace fff::cli
