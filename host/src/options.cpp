/*
 * Turns command-line arguments into a CommandOptions, prints the matching help text, and splits a
 * line of text into words. The table kOptions drives both parsing and help: it holds the accepted
 * names and tells whether an option takes a value. parseCommandOptions works from left to right,
 * so a later option can override an earlier one, and it stops at the first error with what it has
 * read so far still in out. splitWords yields a list of the same type as the argument list that
 * parseCommandOptions takes.
 */
#include "fffhost/options.h"

#include <cstdint>
#include <limits>

namespace fffhost {

namespace {

// Decimal, or hexadecimal after 0x; nothing else, and nothing out of range.
template <class T>
bool parseNumber(const std::string &text, T &out) {
    if (text.empty()) return false;
    bool negative = false;
    size_t i = 0;
    // A minus sign is accepted for signed types alone; "-" with nothing after it fails the length
    // test below.
    if (text[0] == '-') {
        if (!std::numeric_limits<T>::is_signed) return false;
        negative = true;
        i = 1;
    }
    unsigned base = 10;
    // At least one character must follow the prefix. A bare "0x" is therefore read as decimal and
    // refused at the "x", while "010" is decimal 10.
    if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    uint64_t value = 0;
    // A negative number may go one further than a positive one: for int32_t, -2147483648 is
    // accepted and 2147483648 is refused.
    const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<T>::max()) + 1
                                    : static_cast<uint64_t>(std::numeric_limits<T>::max());
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned d = 0;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        if (d >= base) return false;
        value = value * base + d;
        // Testing after each digit stops a long number early; for a 32-bit type the value is still
        // far from overflowing 64 bits. A refused number leaves out unchanged.
        if (value > limit) return false;
    }
    if (negative)
        out = static_cast<T>(-static_cast<int64_t>(value));
    else
        out = static_cast<T>(value);
    return true;
}

struct OptionHelp {
    const char *name;
    // Null means the option takes no value; otherwise this is the placeholder shown in the help
    // and in the "needs a value" message.
    const char *value;
    const char *text;
};

// A new option needs a row here and a branch in parseCommandOptions; with the row alone it is
// accepted and does nothing. --help must stay last, because -h is mapped to the last row.
const OptionHelp kOptions[] = {
    {"--buffer-size", "N", "bytes of the host buffer given to each fill (default 65536)"},
    {"--style-refs", nullptr, "style-reference mode (context flag FFF_FLAG_STYLE_REFS)"},
    {"--flags", "N", "the context flags as a number"},
    {"--chunk", "N", "the document stream delivers at most N bytes per read"},
    {"--name", "PATH", "the document stream's name, the path the reader splits (default: FILE)"},
    {"--no-name", nullptr, "the document stream has no name"},
    {"--file-record", "PATH", "give fffInitDoc a file record with this path"},
    {"--kind", "N", "the document stream's kind (default 3: definition files are loaded)"},
    {"--size", "N", "the size given to fffInitDoc (default 0: the reader measures)"},
    {"--file", "NAME=PATH", "openFile(NAME) opens PATH (repeatable)"},
    {"--no-fs", nullptr, "openFile finds only the --file entries"},
    {"--no-parts", nullptr, "do not read announced headers and footers"},
    {"--merge-text", nullptr, "print adjacent text records as one"},
    {"--notify", nullptr, "print the notify calls after the records"},
    {"--module", "PATH", "load the reader from this library instead of the built-in one"},
    {"--help", nullptr, "this help"},
};

}  // namespace

std::string commandOptionsHelp() {
    std::string out;
    for (const auto &o : kOptions) {
        std::string head = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
        // Descriptions start at column 24: "  --chunk N" has 11 characters and gets 13 spaces. A
        // longer head gets two spaces instead.
        if (head.size() < 24)
            head.append(24 - head.size(), ' ');
        else
            head += "  ";
        out += head + o.text + "\n";
    }
    return out;
}

bool parseCommandOptions(const std::vector<std::string> &args, CommandOptions &out, std::string &error) {
    out.run.streamKind = FFF_STREAM_KIND_FILE;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // A lone "-" and an empty argument count as positional, not as options.
        if (a == "-" || a.empty() || a[0] != '-') {
            out.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            out.positional.insert(out.positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                  args.end());
            break;
        }
        std::string name = a, value;
        bool hasInline = false;
        // The split is at the first "=", so "--file=a=b.txt" has the value "a=b.txt". Arguments
        // with a single dash are not split.
        if (size_t eq = a.find('='); eq != std::string::npos && a.compare(0, 2, "--") == 0) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasInline = true;
        }
        const OptionHelp *known = nullptr;
        for (const auto &o : kOptions)
            if (name == o.name) known = &o;
        if (name == "-h") known = &kOptions[sizeof kOptions / sizeof kOptions[0] - 1];
        if (!known) {
            error = "unknown option " + name;
            return false;
        }
        if (known->value) {
            // hasInline, not an empty value, decides this: "--name=" sets an empty name and leaves
            // the next argument alone.
            if (!hasInline) {
                if (i + 1 >= args.size()) {
                    error = name + " needs a value (" + known->value + ")";
                    return false;
                }
                // The next argument is taken whatever it looks like, so "--size -1" works and
                // "--name --help" sets the name "--help".
                value = args[++i];
            }
        } else if (hasInline) {
            error = name + " takes no value";
            return false;
        }
        auto bad = [&]() {
            error = name + ": bad value \"" + value + "\"";
            return false;
        };
        // Compares the table's name and not the typed one, so -h reaches the --help branch.
        std::string n(known->name);
        if (n == "--buffer-size") {
            if (!parseNumber(value, out.run.bufferSize)) return bad();
        } else if (n == "--style-refs") {
            out.run.flags |= FFF_FLAG_STYLE_REFS;
        } else if (n == "--flags") {
            // This replaces the flags, whereas --style-refs adds a bit: "--style-refs --flags 0"
            // ends with 0, and the reverse order keeps the bit.
            if (!parseNumber(value, out.run.flags)) return bad();
        } else if (n == "--chunk") {
            if (!parseNumber(value, out.run.chunk)) return bad();
        } else if (n == "--name") {
            // --name and --no-name undo each other, so the last one given wins.
            out.run.streamName = value;
            out.nameGiven = true;
            out.noName = false;
        } else if (n == "--no-name") {
            out.run.streamName.reset();
            out.noName = true;
            out.nameGiven = false;
        } else if (n == "--file-record") {
            out.run.fileRecordPath = value;
        } else if (n == "--kind") {
            if (!parseNumber(value, out.run.streamKind)) return bad();
        } else if (n == "--size") {
            if (!parseNumber(value, out.run.size)) return bad();
        } else if (n == "--file") {
            size_t eq = value.find('=');
            // Both sides of the "=" must be present: "=b" and "a=" are refused.
            if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) return bad();
            out.fileMap.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else if (n == "--no-fs") {
            out.noFileSystem = true;
        } else if (n == "--no-parts") {
            out.run.readParts = false;
        } else if (n == "--merge-text") {
            out.mergeText = true;
        } else if (n == "--notify") {
            out.notify = true;
        } else if (n == "--module") {
            out.module = value;
        } else if (n == "--help") {
            out.help = true;
        }
    }
    return true;
}

bool splitWords(const std::string &line, std::vector<std::string> &words, std::string &error) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string w;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            // A quote may open in the middle of a word, and the pieces join: a"b c"d gives the one
            // word ab cd. A pair of quotes with nothing between them gives an empty word.
            if (line[i] == '"') {
                ++i;
                while (i < line.size() && line[i] != '"') {
                    // Inside quotes a backslash escapes a quote or another backslash and is
                    // otherwise kept, so "C:\dir" stays as written.
                    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
                        ++i;
                    w += line[i++];
                }
                if (i >= line.size()) {
                    error = "unterminated quote";
                    return false;
                }
                ++i;
            } else {
                w += line[i++];
            }
        }
        words.push_back(w);
    }
    return true;
}

}  // namespace fffhost
