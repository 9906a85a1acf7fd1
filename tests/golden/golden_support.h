// Golden documents: finding them, reading their option line, running them the way
// `fff records` does, and showing a difference a person can read.
#pragma once

#include <string>
#include <vector>

#include "fffhost/driver.h"
#include "fffhost/loader.h"
#include "fffhost/options.h"

namespace fffhost::golden {

struct GoldenCase {
    std::string name;                 // NAME of NAME.fff
    std::string dir;                  // the golden directory, with a trailing separator
    std::string document;             // the bytes of NAME.fff
    bool hasExpected = false;         // NAME.records exists
    std::vector<std::string> header;  // its leading "#" lines
    std::string expected;             // the rest: the records as printed
    std::string optionWords;          // what followed "# fff records" on the first line
};

// The directory: $FFF_GOLDEN_DIR, or the one the test program was built for.
std::string goldenDir();
// The documents of the directory, by name (read on each call).
std::vector<std::string> listGoldenNames();
// Reads NAME.fff and NAME.records. False with a message when the document is missing.
bool loadCase(const std::string &name, GoldenCase &out, std::string &error);

// The options of a case: its option line on top of the defaults the tool would use
// with NAME.fff as its FILE in the golden directory. False with a message for a
// bad option line.
bool caseOptions(const GoldenCase &c, CommandOptions &out, std::string &error);

// What `fff records` prints for the case: the document through the driver and the
// records printer fff records uses, on the checking host; the run's result into
// *result when given.
std::string printCase(const ReaderInterface &api, const GoldenCase &c, const CommandOptions &options,
                      RunResult *result = nullptr);

// A line diff in the unified style: "-" expected, "+" actual, with context.
// expectedFirstLine numbers the expected text's first line (past a file's header).
std::string lineDiff(const std::string &expected, const std::string &actual, const std::string &expectedName,
                     const std::string &actualName, size_t expectedFirstLine = 1);

// Writes NAME.records: the case's header lines (or the default option line) and text.
bool writeExpected(const GoldenCase &c, const std::string &text, std::string &error);

}  // namespace fffhost::golden
