/*
 * Loads golden cases from a directory, runs them and compares or rewrites their expected listings.
 * loadCase reads a document and its .records file, caseOptions turns the option line found there
 * into run options, and printCase runs the document with them and returns the printed records.
 * lineDiff then shows how two listings differ, and writeExpected stores a new one under the same
 * header. The cases must pass through in that order, since each step uses what the one before
 * filled in.
 */
#include "golden_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fffhost/notify.h"
#include "fffhost/printer.h"
#include "fffhost/stream.h"
#include "fffhost/streaming.h"

#ifndef FFF_GOLDEN_DIR
#  error "FFF_GOLDEN_DIR must name the golden directory"
#endif

namespace fffhost::golden {

namespace fs = std::filesystem;

namespace {

// An array and not a pointer, because loadCase uses sizeof to get the prefix length, 13 characters
// without the terminating zero.
const char kOptionLine[] = "# fff records";

// A final newline doesn't start another line: "a\nb\n" and "a\nb" both give two lines, and empty
// text gives none. A carriage return stays part of its line.
std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

// The environment variable wins over the built-in directory, and an empty one counts as unset. The
// result ends in a separator because callers append file names directly.
std::string goldenDir() {
    std::string dir;
    if (const char *env = std::getenv("FFF_GOLDEN_DIR"); env && *env)
        dir = env;
    else
        dir = FFF_GOLDEN_DIR;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir;
}

std::vector<std::string> listGoldenNames() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code a directory that can't be opened yields an empty list instead of an
    // exception, so callers have to check for emptiness.
    for (const auto &entry : fs::directory_iterator(fs::path(goldenDir()), ec)) {
        const fs::path &p = entry.path();
        if (p.extension() == ".fff") names.push_back(p.stem().string());
    }
    // Directory order is unspecified; sorting gives the same order on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// Fails only when the document can't be read. A case without a .records file loads successfully
// with hasExpected false, and its header, options and expected text stay empty.
bool loadCase(const std::string &name, GoldenCase &out, std::string &error) {
    out = GoldenCase{};
    out.name = name;
    out.dir = goldenDir();
    if (!readFile(out.dir + name + ".fff", &out.document, &error)) return false;
    std::string records;
    std::string ignored;
    out.hasExpected = readFile(out.dir + name + ".records", &records, &ignored);
    if (!out.hasExpected) return true;
    // The leading lines that begin with "#" are the header; no printed record does.
    size_t pos = 0;
    while (pos < records.size() && records[pos] == '#') {
        size_t nl = records.find('\n', pos);
        std::string line = records.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // Dropped so that a file with Windows line ends gives the same option words.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.header.push_back(line);
        pos = nl == std::string::npos ? records.size() : nl + 1;
    }
    out.expected = records.substr(pos);
    // For "# fff records --x" the option words are " --x"; the leading space is left for
    // splitWords. Without this prefix on the first header line the case has no options.
    if (!out.header.empty() && out.header[0].compare(0, sizeof kOptionLine - 1, kOptionLine) == 0)
        out.optionWords = out.header[0].substr(sizeof kOptionLine - 1);
    return true;
}

// Beyond parsing, this refuses options that would make the case depend on something other than its
// own document.
bool caseOptions(const GoldenCase &c, CommandOptions &out, std::string &error) {
    out = CommandOptions{};
    std::vector<std::string> words;
    if (!splitWords(c.optionWords, words, error)) return false;
    if (!parseCommandOptions(words, out, error)) return false;
    if (!out.positional.empty()) {
        error =
            "the option line names a file (" + out.positional[0] + "); the document is " + c.name + ".fff";
        return false;
    }
    if (!out.module.empty() || out.help) {
        error = "--module and --help have no place in a golden file";
        return false;
    }
    // As `fff records NAME.fff` run in the golden directory: the stream is named by
    // that relative path, and openFile finds the directory's files by their names.
    if (!out.nameGiven && !out.noName) out.run.streamName = c.name + ".fff";
    out.run.fileSystem = false;
    if (!out.noFileSystem) {
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(fs::path(c.dir), ec)) {
            if (!entry.is_regular_file()) continue;
            // A directory file that can't be read is skipped silently, unlike a mapped file below,
            // which fails the case.
            std::string bytes, ignored;
            if (readFile(entry.path().string(), &bytes, &ignored))
                out.run.files[entry.path().filename().string()] = std::move(bytes);
        }
    }
    // Runs after the directory scan so that a mapping replaces a directory file of the same name.
    for (const auto &m : out.fileMap) {
        std::string bytes;
        if (!readFile(c.dir + m.second, &bytes, &error)) return false;
        out.run.files[m.first] = std::move(bytes);
    }
    return true;
}

// The printer's callback holds a reference to out, so out is declared first and outlives it.
// result may be null when only the text is wanted.
std::string printCase(const ReaderInterface &api, const GoldenCase &c, const CommandOptions &options,
                      RunResult *result) {
    std::string out;
    PrintOptions form;
    form.mergeText = options.mergeText;
    form.notify = options.notify;
    std::unique_ptr<DocumentEvents> printer =
        makeRecordsPrinter([&out](std::string_view text) { out.append(text); }, form);
    std::unique_ptr<DocumentSource> source = DocumentSource::memory(c.document, c.name + ".fff");
    RunOptions run = options.run;
    run.streamsAtAnnouncements = true;
    RunResult r = streamDocument(api, *source, run, *printer);
    if (result) *result = std::move(r);
    return out;
}

// expectedFirstLine is the file line of the first expected line: with two header lines it is 3,
// and the numbers shown match the .records file. Equal texts within the size limit give just the
// two name lines.
std::string lineDiff(const std::string &expected, const std::string &actual, const std::string &expectedName,
                     const std::string &actualName, size_t expectedFirstLine) {
    std::vector<std::string> a = splitLines(expected), b = splitLines(actual);
    const size_t n = a.size(), m = b.size();
    std::ostringstream out;
    out << "--- " << expectedName << "\n+++ " << actualName << "\n";
    // Longest common subsequence on lines; the documents are small. For a huge
    // pair, show the first difference only.
    if (n * m > 40u * 1000u * 1000u) {
        // 7000 by 7000 lines would need 49 million table cells, over the limit of 40 million. If
        // one text is the start of the other, only the longer one has a line to show.
        size_t i = 0;
        while (i < n && i < m && a[i] == b[i]) ++i;
        out << "@@ first difference at line " << i + expectedFirstLine << " @@\n";
        if (i < n) out << "-" << a[i] << "\n";
        if (i < m) out << "+" << b[i] << "\n";
        return out.str();
    }
    // Cell i, j holds the length of the longest common subsequence of a from i and b from j. The
    // extra row and column stay zero and stand for an exhausted text.
    std::vector<std::vector<uint32_t>> lcs(n + 1, std::vector<uint32_t>(m + 1, 0));
    // Runs backwards because a cell needs its neighbours at i + 1 and j + 1. The test comes before
    // the decrement, so the unsigned index doesn't wrap.
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    struct Op {
        char kind;
        std::string line;
        // The positions reached in both texts when the step was taken, kept for the hunk headers.
        size_t ai, bi;
    };
    std::vector<Op> ops;
    size_t i = 0, j = 0;
    // A tie removes before it adds: x, y against x, z gives " x", "-y", "+z". The j == m test
    // comes first in the removal branch so that column m + 1 isn't read.
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            ops.push_back({' ', a[i], i, j});
            ++i;
            ++j;
        } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
            ops.push_back({'-', a[i], i, j});
            ++i;
        } else {
            ops.push_back({'+', b[j], i, j});
            ++j;
        }
    }
    const size_t context = 3;
    size_t k = 0;
    while (k < ops.size()) {
        if (ops[k].kind == ' ') {
            ++k;
            continue;
        }
        // Clamped at 0, as the subtraction would wrap for a change in the first three lines.
        size_t start = k >= context ? k - context : 0;
        size_t end = k;
        // Extend the hunk while changes come within twice the context.
        size_t lastChange = k;
        // Changes at 10 and 17 have six equal lines between them and share a hunk. With changes at
        // 10 and 18 the scan stops at 17, the hunk ends after 13 and the next starts at 15, so
        // hunks don't overlap.
        while (end < ops.size()) {
            if (ops[end].kind != ' ')
                lastChange = end;
            else if (end - lastChange > 2 * context)
                break;
            ++end;
        }
        end = std::min(ops.size(), lastChange + context + 1);
        out << "@@ -" << ops[start].ai + expectedFirstLine << " +" << ops[start].bi + 1 << " @@\n";
        for (size_t x = start; x < end; ++x) out << ops[x].kind << ops[x].line << "\n";
        k = end;
    }
    return out.str();
}

// The file is replaced in binary mode, which keeps line ends as "\n" on Windows too.
bool writeExpected(const GoldenCase &c, const std::string &text, std::string &error) {
    std::string path = c.dir + c.name + ".records";
    std::ofstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    // A case without a header gets the plain option line, so loadCase reads it back with no
    // options; an existing header is kept and with it the case's options.
    if (c.header.empty()) f << kOptionLine << "\n";
    for (const auto &line : c.header) f << line << "\n";
    f << text;
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace fffhost::golden
