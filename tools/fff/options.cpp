/*
 * Holds the tables of fff's commands, options and output extensions, and derives from them the
 * help footer, the man page and the bash and zsh completion scripts. The same tables steer
 * arrangeArguments, which runs before CLI11 parses: it moves the command word to the front, or
 * works the command out from the extension of -o's value. main.cpp builds the CLI11 grammar from
 * the same rows, so the parser and the generated texts share one list of names. The tables are
 * built on first use and only read after that, so pointers to their rows stay valid.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fff::cli {

// The order of the rows matters: parsedCommand in main.cpp maps a subcommand's position to a
// Command value through its own array (records, text, json, html, info, ast, convert). A row added
// or moved here needs the same change there, or one command runs as another.
const std::vector<CommandSpec> &commandTable() {
    static const std::vector<CommandSpec> table{
        {"records", kRecords, "the decoded record stream, one record per line"},
        {"text", kText, "the document's plain text"},
        {"json", kJson, "JSON Lines: the summary, every record with named fields"},
        {"html", kHtml, "a standalone HTML5 page per document"},
        {"info", kInfo, "the document summary (title, author, ...)"},
        // The structured forms: pandoc's document model, and documents pandoc writes from it.
        {"ast", kAst, "pandoc's JSON document model (pandoc -f json reads it)"},
        {"convert", kConvert, "DOCX, ODT, EPUB, Markdown, LaTeX or reST through pandoc (-o FILE)"},
    };
    return table;
}

// A row's value text is null exactly for a flag. arrangeArguments relies on that to decide whether
// the next word belongs to the option, so a flag given a value text would swallow the command or
// file after it. A new row also needs a case in main.cpp's option functions, where its id is bound
// to a Config field.
const std::vector<OptionSpec> &optionTable() {
    static const std::vector<OptionSpec> table{
        {Opt::Output, "-o,--output", "OUT", ValueKind::File, kEvery,
         "write to OUT instead of standard output (- is standard output); with several files OUT is a "
         "directory, each FILE written to OUT/NAME.EXT"},
        {Opt::Jobs, "-j,--jobs", "N", ValueKind::Number, kEvery,
         "files read at once (default: up to 8 with -o DIR, else 1)"},
        {Opt::Quiet, "-q,--quiet", nullptr, ValueKind::None, kEvery, "no progress bar on standard error"},
        {Opt::Strict, "--strict", nullptr, ValueKind::None, kEvery,
         "warnings (definition file not found, NUL bytes, ...) fail with status 5"},
        {Opt::BaseDir, "--base-dir", "DIR", ValueKind::Directory, kEvery,
         "the folder of a document read from standard input, where its definition files are found"},
        {Opt::Confine, "--confine", "DIR", ValueKind::Directory, kEvery,
         "open definition files and name object files only inside DIR (symbolic links resolved); "
         "others are refused with a warning"},
        {Opt::BufferSize, "--buffer-size", "N", ValueKind::Number, kEvery,
         "bytes of the buffer each fill gets (1 to 67108864, default 65536)"},
        {Opt::StyleRefs, "--style-refs", nullptr, ValueKind::None, kEvery,
         "style-reference mode: styles are reported by reference"},
        {Opt::Encoding, "--encoding", "NAME", ValueKind::Encoding,
         kText | kJson | kHtml | kInfo | kAst | kConvert,
         "encoding of the document's bytes 0x80-0xFF: UTF-8, or a one-byte encoding converted to UTF-8 "
         "(default: UTF-8 when the document is valid UTF-8, else WINDOWS-1252)"},
        {Opt::NoParts, "--no-parts", nullptr, ValueKind::None, kRecords | kText | kJson | kAst | kConvert,
         "do not read announced headers and footers"},
        {Opt::InfoJson, "--json", nullptr, ValueKind::None, kInfo, "one JSON object per file"},
        {Opt::Headings, "--headings", "HOW", ValueKind::Word, kHtml | kAst | kConvert,
         "auto: by style name, else short paragraphs set larger or bolder (default); named: by style "
         "name only; none"},
        {Opt::HeadingStyle, "--heading-style", "NAME=LEVEL", ValueKind::Word, kHtml | kAst | kConvert,
         "paragraphs of style NAME are headings of LEVEL 1 to 6 (repeatable)"},
        {Opt::NoTables, "--no-tables", nullptr, ValueKind::None, kHtml | kAst | kConvert,
         "keep tabbed paragraphs as paragraphs"},
        {Opt::NoLists, "--no-lists", nullptr, ValueKind::None, kHtml | kAst | kConvert,
         "keep bulleted and numbered paragraphs"},
        {Opt::AbsoluteSizes, "--absolute-sizes", nullptr, ValueKind::None, kHtml,
         "font sizes in points rather than relative to the body"},
        {Opt::EmbedImages, "--embed-images", nullptr, ValueKind::None, kHtml,
         "images as data: URLs, so that the page is one file"},
        {Opt::Css, "--css", "FILE", ValueKind::File, kHtml,
         "a stylesheet after fff's own, linked (or embedded with --embed-css)"},
        {Opt::EmbedCss, "--embed-css", nullptr, ValueKind::None, kHtml,
         "put the --css file's text into the page"},
        {Opt::Lang, "--lang", "TAG", ValueKind::Word, kHtml, "the page's language, e.g. en or de-CH"},
        {Opt::To, "-t,--to", "FORMAT", ValueKind::Word, kConvert,
         "pandoc's output format (default: from -o's extension: .docx .odt .epub .md .tex .rst)"},
        {Opt::PlainScripts, "--plain-scripts", nullptr, ValueKind::None, kText,
         "superscripts and subscripts without the ^{...} and _{...} marks"},
        {Opt::MergeText, "--merge-text", nullptr, ValueKind::None, kRecords,
         "print adjacent text records as one"},
        {Opt::Notify, "--notify", nullptr, ValueKind::None, kRecords,
         "a line for each notify call, where the reader makes it"},
        {Opt::Flags, "--flags", "N", ValueKind::Number, kRecords, "the context flags as a number"},
        {Opt::Chunk, "--chunk", "N", ValueKind::Number, kRecords,
         "the document stream delivers at most N bytes per read"},
        {Opt::Name, "--name", "PATH", ValueKind::File, kRecords,
         "the document stream's name, the path the reader splits (default: FILE)"},
        {Opt::NoName, "--no-name", nullptr, ValueKind::None, kRecords, "the document stream has no name"},
        {Opt::FileRecord, "--file-record", "PATH", ValueKind::File, kRecords,
         "give fffInitDoc a file record with this path"},
        {Opt::Kind, "--kind", "N", ValueKind::Number, kRecords,
         "the document stream's kind (default 3: definition files load)"},
        {Opt::Size, "--size", "N", ValueKind::Number, kRecords,
         "the size given to fffInitDoc (default 0: the reader measures)"},
        {Opt::File, "--file", "NAME=PATH", ValueKind::File, kRecords,
         "openFile(NAME) opens PATH (repeatable)"},
        {Opt::NoFs, "--no-fs", nullptr, ValueKind::None, kRecords, "openFile finds only the --file entries"},
        {Opt::Module, "--module", "LIB", ValueKind::File, kRecords,
         "load the reader from this library instead of the built-in one"},
    };
    return table;
}

// Extensions are written in lower case with their dot, since commandForExtension lowers the path's
// extension before comparing. Rows of one form stand together because knownExtensions names the
// form once per run of equal rows.
const std::vector<ExtensionForm> &extensionForms() {
    static const std::vector<ExtensionForm> table{
        {".html", "html"},  {".htm", "html"},     {".txt", "text"},    {".json", "json"},
        {".jsonl", "json"}, {".docx", "convert"}, {".odt", "convert"}, {".epub", "convert"},
        {".md", "convert"}, {".tex", "convert"},  {".rst", "convert"},
    };
    return table;
}

// Takes the text from the last dot on, provided that dot lies in the last path component:
// "a.b/Page.HTML" gives "html", while "out.d/page" and "site/" give null. The result points at the
// table's own text, so the caller need not free or copy it.
const char *commandForExtension(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string ext = path.substr(dot);
    // tolower is undefined for negative values other than EOF, and a plain char of a UTF-8 name
    // can be negative, hence the cast.
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const ExtensionForm &f : extensionForms())
        if (ext == f.extension) return f.command;
    return nullptr;
}

// Gives ".html, .htm (html), .txt (text), .json, .jsonl (json), ..." for the messages, the footer
// and the man page.
std::string knownExtensions() {
    std::string out;
    const auto &forms = extensionForms();
    for (size_t i = 0; i < forms.size(); ++i) {
        out += forms[i].extension;
        // The form is printed after the last extension of its run. The end test comes first so
        // that forms[i + 1] is not read past the table, and the texts are compared with strcmp
        // because equal literals need not share an address.
        if (i + 1 == forms.size() || std::strcmp(forms[i + 1].command, forms[i].command) != 0)
            out += std::string(" (") + forms[i].command + ")";
        if (i + 1 < forms.size()) out += ", ";
    }
    return out;
}

namespace {

// Cuts a names field at its commas: "-o,--output" gives "-o" and "--output". The terminating NUL
// is handled like a comma, so that the last name is stored before the loop ends; empty pieces are
// dropped.
std::vector<std::string> split(const char *names) {
    std::vector<std::string> out;
    std::string cur;
    for (const char *p = names;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (!*p) break;
        } else {
            cur += *p;
        }
    }
    return out;
}

// The table row of a word such as "-o", "--output" or "--output=x" (the value
// glued on says nothing about the row); null for a word no option has.
const OptionSpec *findOption(const std::string &word) {
    std::string name = word;
    // A long word is cut at its "=", a short one after its letter, so "--jobs=4" looks up "--jobs"
    // and "-j4" looks up "-j". The name must then match in full: "--out" finds nothing.
    if (word.rfind("--", 0) == 0) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos) name = word.substr(0, eq);
    } else if (word.size() > 2) {
        name = word.substr(0, 2);  // -ofile, -j4
    }
    for (const OptionSpec &o : optionTable())
        for (const std::string &n : split(o.names))
            if (n == name) return &o;
    return nullptr;
}

// The comparison is exact, case included. "help" has no row, so arrangeArguments tests for it
// separately.
bool isCommand(const std::string &word) {
    for (const CommandSpec &c : commandTable())
        if (word == c.name) return true;
    return false;
}

// The value of an option glued to its word, if any: "--output=x", "-ox".
bool gluedValue(const std::string &word, std::string &value) {
    // "--output=" counts as a glued value that is empty, so the caller does not go on to take the
    // next word. When there is no glued value, the value argument is left as it was.
    if (word.rfind("--", 0) == 0) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) return false;
        value = word.substr(eq + 1);
        return true;
    }
    if (word.size() > 2) {
        value = word.substr(2);
        return true;
    }
    return false;
}

// Escapes one line of plain text for the man page: "--strict" becomes "\-\-strict", which typesets
// as real minus signs rather than hyphens. Only the first character is checked for a control
// character, so the text must not contain line breaks. The "\&" put in front has no width, so it
// does no harm when the text lands in the middle of a line, as the extension list does.
std::string roff(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '-')
            out += "\\-";
        else if (c == '\\')
            out += "\\e";
        else
            out += c;
    }
    // A line may not start with a control character.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// The options of one command; for kEvery, those every command has (before the
// command is named, only they are sure to be right).
std::string optionsOf(unsigned bit) {
    std::string out;
    for (const OptionSpec &o : optionTable()) {
        // For kEvery the mask must be equal, because an overlap test would also let in options
        // that belong to only some commands.
        if (bit == kEvery ? o.commands != kEvery : !(o.commands & bit)) continue;
        for (const std::string &n : split(o.names)) out += (out.empty() ? "" : " ") + n;
    }
    // The help option has no table row, since CLI11 adds it to each command by itself; it is
    // appended here by hand.
    return out + " -h --help";
}

// Escapes text that the caller places inside a single-quoted zsh completion spec. A quote closes
// the string, adds an escaped quote and opens it again; brackets and colons get a backslash
// because they delimit the parts of a spec.
std::string zshQuote(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '[' || c == ']' || c == ':')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

// The help up to its first ";" or "(": a short description for zsh's menu.
std::string shortHelp(const char *help) {
    // The words before the cut have to make sense alone: --strict's help shrinks to "warnings",
    // and --output's to "write to OUT instead of standard output".
    std::string h = help;
    const size_t cut = h.find_first_of(";(");
    if (cut != std::string::npos) h = h.substr(0, cut);
    while (!h.empty() && h.back() == ' ') h.pop_back();
    return h;
}

// Separated by blanks because both compgen -W and a zsh "(a b c)" action split there. These are
// suggestions only; the --encoding option in main.cpp takes any name that is not empty.
const char *encodingNames = "UTF-8 WINDOWS-1252 ISO-8859-1 ISO-8859-15 CP850 CP437";

}  // namespace

// Puts the command at args[1], where the caller looks for it. True means the words may go on to
// CLI11, changed or not; false means error holds the message and the command line is refused.
bool arrangeArguments(std::vector<std::string> &args, std::string &error) {
    // Zero stands for "no command found", as args[0] is the program's name and the scan starts at
    // 1.
    size_t command = 0;
    std::string output;
    bool helpOrVersion = false, anything = args.size() > 1;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &w = args[i];
        // Words after "--" are files, so a document named "text" can be given there without being
        // read as the command.
        if (w == "--") break;
        if (w.size() > 1 && w[0] == '-') {
            if (w == "-h" || w == "--help" || w == "--version") helpOrVersion = true;
            const OptionSpec *o = findOption(w);
            // A flag or an unknown option takes no further word; CLI11 reports the unknown one
            // later.
            if (!o || !o->value) continue;
            std::string value;
            if (!gluedValue(w, value)) {
                if (i + 1 >= args.size()) continue;  // CLI11 reports the missing value
                // The value is skipped so that it cannot pass for a command: in "fff -o text html
                // a.fff" the word "text" is the output and "html" the command.
                value = args[++i];
            }
            // The last -o seen wins. It matters only when no command turns up, so stopping the
            // scan at the command loses nothing.
            if (o->id == Opt::Output) output = value;
            continue;
        }
        // The first match wins, so in "fff text json" the second word is a file. "help" counts
        // only as the very first word; further on it is a file name.
        if (isCommand(w) || (w == "help" && i == 1)) {
            command = i;
            break;
        }
    }
    if (command > 1) {
        // The word is copied before the erase shifts the vector. "fff -q text a.fff" becomes "fff
        // text -q a.fff".
        std::string word = args[command];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(command));
        args.insert(args.begin() + 1, word);
        return true;
    }
    // A bare "fff" is passed on for CLI11 to report the missing command, and help or version
    // requests need none. Beyond this point args[1] exists, which the tests below depend on.
    if (command == 1 || !anything || helpOrVersion) return true;
    // With no usable output name, a plain first word is most likely a mistyped command: "fff txet
    // a.fff" is told that "txet" is unknown, while "fff -q a.fff" is told that no command was
    // given.
    if ((output.empty() || output == "-") && args[1][0] != '-') {
        error = "unknown command \"" + args[1] + "\"; run \"fff --help\" for the commands";
        return false;
    }
    if (output.empty() || output == "-") {
        error =
            "no command given: name one (records, text, json, html, info, ast, convert), or give -o OUT with "
            "an extension that names a form: " +
            knownExtensions();
        return false;
    }
    const char *guessed = commandForExtension(output);
    if (!guessed) {
        error = "no command given, and -o " + output +
                " does not name a form by its extension; the "
                "extensions fff knows are " +
                knownExtensions() + ", or name the command";
        return false;
    }
    // "fff doc.fff -o doc.html" becomes "fff html doc.fff -o doc.html".
    args.insert(args.begin() + 1, guessed);
    return true;
}

// Builds the footer of the top-level help in two passes: first the options that every command has,
// then the others, each headed by the commands that take it.
std::string commonOptionsHelp() {
    std::string out = "Options of every command:\n";
    for (const OptionSpec &o : optionTable()) {
        if (o.commands != kEvery) continue;
        std::string left = "  " + std::string(o.names) + (o.value ? std::string(" ") + o.value : "");
        // resize would cut a longer text, so only short ones are padded. "  --heading-style
        // NAME=LEVEL" has 28 characters and keeps them, pushing its help to the right.
        if (left.size() < 22) left.resize(22, ' ');
        out += left + " " + o.help + "\n";
    }
    for (const OptionSpec &o : optionTable()) {
        // Options that belong to records alone or to info alone are left out here; the help of
        // those commands lists them. An option shared with other commands, such as --encoding,
        // stays.
        if (o.commands == kEvery || o.commands == kRecords || o.commands == kInfo) continue;
        std::string left = "  " + std::string(o.names) + (o.value ? std::string(" ") + o.value : "");
        if (left.size() < 22) left.resize(22, ' ');
        std::string which;
        for (const CommandSpec &c : commandTable())
            if (o.commands & c.bit) which += (which.empty() ? "" : ", ") + std::string(c.name);
        out += left + " " + which + ": " + o.help + "\n";
    }
    return out;
}

// Returns the page as roff source. Requests such as .TP work only at the start of a line, so each
// piece must end its line before the next request. Table texts go through roff(); the fixed texts
// carry their escapes already.
std::string manPage(const std::string &version) {
    std::string m;
    m += ".TH FFF 1 \"\" \"fff " + roff(version) + "\" \"User Commands\"\n";
    m += ".SH NAME\nfff \\- convert Folio flat files to text, JSON Lines or HTML\n";
    m += ".SH SYNOPSIS\n.B fff\n.I COMMAND\n[\\fIOPTIONS\\fR] [\\fIFILE\\fR...]\n.br\n";
    m += ".B fff\n[\\fIOPTIONS\\fR] \\fIFILE\\fR \\fB\\-o\\fR \\fIOUT.EXT\\fR\n";
    m += ".SH DESCRIPTION\n";
    m += "fff reads documents in Folio flat-file markup with fffreader and writes what the reader makes "
         "of them. Options may stand before or after the command. Without \\fIFILE\\fR, or with "
         "\\fB\\-\\fR, the document is read from standard input. Without a command, the form is taken "
         "from the extension of \\fB\\-o\\fR: " +
         roff(knownExtensions()) + ".\n";
    m += ".SH COMMANDS\n";
    for (const CommandSpec &c : commandTable())
        m += ".TP\n.B " + std::string(c.name) + "\n" + roff(c.summary) + "\n";
    // Appends one section of options. With exact set, it takes the rows whose mask equals pick;
    // otherwise those that share a command with pick but are not common to every command, and it
    // adds the command names to their help.
    auto section = [&](const std::string &title, unsigned pick, bool exact) {
        m += ".SH " + title + "\n";
        for (const OptionSpec &o : optionTable()) {
            // The || belongs to the second branch of the conditional only; the exact branch is the
            // plain inequality.
            if (exact ? o.commands != pick : !(o.commands & pick) || o.commands == kEvery) continue;
            m += ".TP\n";
            // .TP takes the next single line as its tag, so all names and the value are gathered
            // into one: "-o, --output OUT", with the names bold and the value italic.
            std::string names;
            for (const std::string &n : split(o.names))
                names += (names.empty() ? "" : ", ") + std::string("\\fB") + roff(n) + "\\fR";
            if (o.value) names += " \\fI" + roff(o.value) + "\\fR";
            m += names + "\n";
            std::string help = roff(o.help);
            if (!exact) {
                std::string which;
                for (const CommandSpec &c : commandTable())
                    if (o.commands & c.bit) which += (which.empty() ? "" : ", ") + std::string(c.name);
                help += " (" + which + ")";
            }
            m += help + "\n";
        }
    };
    section("OPTIONS", kEvery, true);
    // These two come from CLI11 and not from the table. They must follow the first section call
    // directly to fall under OPTIONS.
    m += ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nthe commands, or with a command its options\n";
    m += ".TP\n\\fB\\-\\-version\\fR\nthe version\n";
    section("COMMAND OPTIONS", kEvery, false);
    m += ".SH ENCODING\n";
    m += "Without \\fB\\-\\-encoding\\fR, a document that starts with a UTF\\-8 byte order mark, or whose "
         "bytes 0x80 to 0xFF all form valid UTF\\-8 sequences, is read as UTF\\-8; any other as "
         "Windows\\-1252. With \\fB\\-\\-encoding UTF\\-8\\fR the bytes pass through and invalid "
         "sequences become U+FFFD, with one warning per file.\n";
    m += ".SH SECURITY\n";
    m += "A document names definition files (and objects) by paths relative to its folder, \\fB..\\fR "
         "and all. For documents from elsewhere, give \\fB\\-\\-confine\\fR \\fIDIR\\fR.\n";
    // The footer in main.cpp lists the same statuses in its own words, so a change to a status
    // means editing both.
    m += ".SH EXIT STATUS\n";
    m += ".TP\n0\nsuccess\n.TP\n1\nthe reader failed on a document\n.TP\n2\nbad usage\n";
    m += ".TP\n3\nan input cannot be read\n.TP\n4\nthe output cannot be written\n";
    m += ".TP\n5\n\\fB\\-\\-strict\\fR and a warning\n";
    m += ".TP\n130, 143\ninterrupted by SIGINT or SIGTERM; no partial output is left\n";
    // .nf stops roff from joining lines, which keeps each example on its own line until .fi.
    m += ".SH EXAMPLES\n.nf\n";
    m += "fff text doc.fff\nfff doc.fff \\-o doc.html\nfff html \\-j 8 \\-o site/ shelf/*.fff\n";
    m += "cat doc.fff | fff text \\-\\-base\\-dir shelf/\n";
    m += "fff html \\-\\-confine downloads/ downloads/doc.fff \\-o doc.html\n.fi\n";
    return m;
}

// Returns a bash script whose function first finds the command among the words before the cursor,
// then completes an option's value, an option's name, or files and commands, in that order.
std::string bashCompletion() {
    std::string commands;
    for (const CommandSpec &c : commandTable())
        commands += (commands.empty() ? "" : " ") + std::string(c.name);
    std::string withValue[5];  // File, Directory, Encoding, Number, all
    for (const OptionSpec &o : optionTable()) {
        if (!o.value) continue;
        // Number and Word options share the last case. Nothing can be suggested for them, and
        // their branch in the script empties the reply so that file names are not offered instead.
        const int slot = o.kind == ValueKind::File        ? 0
                         : o.kind == ValueKind::Directory ? 1
                         : o.kind == ValueKind::Encoding  ? 2
                                                          : 3;
        // The names are joined with "|" because they become a case pattern, such as "-o|--output".
        for (const std::string &n : split(o.names))
            withValue[slot] += (withValue[slot].empty() ? "" : "|") + n;
    }
    std::string s;
    s += "# bash completion for fff\n";
    s += "_fff() {\n";
    s += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} cmd= w opts\n";
    // The first command word names the command, wherever it stands.
    s += "    for w in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n";
    // The same names are needed with bars for the case pattern here and with blanks for compgen
    // further down.
    std::string alts = commands;
    std::replace(alts.begin(), alts.end(), ' ', '|');
    s += "        case $w in " + alts + ") cmd=$w; break ;; esac\n";
    s += "    done\n";
    s += "    case $prev in\n";
    // A kind without options is skipped, since a case branch with an empty pattern would be a
    // syntax error in the script.
    if (!withValue[0].empty())
        s += "        " + withValue[0] + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    if (!withValue[1].empty())
        s += "        " + withValue[1] + ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
    if (!withValue[2].empty())
        s += "        " + withValue[2] + ") COMPREPLY=($(compgen -W \"" + encodingNames +
             "\" -- \"$cur\")); return ;;\n";
    if (!withValue[3].empty()) s += "        " + withValue[3] + ") COMPREPLY=(); return ;;\n";
    s += "    esac\n";
    s += "    if [[ $cur == -* ]]; then\n";
    s += "        case $cmd in\n";
    for (const CommandSpec &c : commandTable())
        s += "            " + std::string(c.name) + ") opts=\"" + optionsOf(c.bit) + "\" ;;\n";
    // Before a command is typed only the common options are offered. --version appears here alone
    // because main.cpp sets it on the program and not on the subcommands.
    s += "            *) opts=\"" + optionsOf(kEvery) + " --version\" ;;\n";
    s += "        esac\n";
    s += "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n";
    s += "        return\n";
    s += "    fi\n";
    s += "    COMPREPLY=($(compgen -f -- \"$cur\"))\n";
    // File names are offered in any case, as a document may come first; the commands are added
    // only while none has been typed.
    s += "    [[ -z $cmd ]] && COMPREPLY+=($(compgen -W \"" + commands + " help\" -- \"$cur\"))\n";
    // Without this the function would return the failed test's status whenever a command is
    // present.
    s += "    return 0\n";
    s += "}\n";
    s += "complete -o filenames -F _fff fff\n";
    return s;
}

// Returns a zsh script that picks a list of option specs by command and hands it to _arguments.
std::string zshCompletion() {
    std::string s;
    // zsh's completion system looks for the #compdef tag on the first line, so nothing may be
    // written before it.
    s += "#compdef fff\n# zsh completion for fff\n\n";
    s += "_fff() {\n";
    s += "    local -a commands\n";
    s += "    commands=(\n";
    for (const CommandSpec &c : commandTable())
        s += "        '" + std::string(c.name) + ":" + zshQuote(c.summary) + "'\n";
    s += "    )\n";
    // The (r) subscript yields the first word that matches the pattern, or nothing, in which case
    // the script takes its *) branch.
    s += "    local cmd=${words[(r)(";
    std::string alts;
    for (const CommandSpec &c : commandTable()) alts += (alts.empty() ? "" : "|") + std::string(c.name);
    s += alts + ")]}\n";
    s += "    local -a opts\n";
    s += "    case $cmd in\n";
    // Writes one _arguments spec per option, choosing rows by the same rule as optionsOf.
    auto specs = [](unsigned bit) {
        std::string out;
        for (const OptionSpec &o : optionTable()) {
            if (bit == kEvery ? o.commands != kEvery : !(o.commands & bit)) continue;
            const std::vector<std::string> names = split(o.names);
            std::string action;
            if (o.value) {
                action = ":" + zshQuote(o.value) + ":";
                switch (o.kind) {
                    case ValueKind::File:
                        action += "_files";
                        break;
                    case ValueKind::Directory:
                        action += "_files -/";
                        break;
                    case ValueKind::Encoding:
                        action += std::string("(") + encodingNames + ")";
                        break;
                    default:
                        // A lone blank as the action tells _arguments that a value is required but
                        // that there is nothing to complete.
                        action += " ";
                        break;
                }
            }
            const std::string desc = "[" + zshQuote(shortHelp(o.help)) + "]";
            // A single name is written without braces, because zsh leaves "{--strict}" unexpanded.
            if (names.size() == 1) {
                out += "            '" + names[0] + desc + action + "'\n";
            } else {
                std::string all;
                for (const std::string &n : names) all += (all.empty() ? "" : " ") + n;
                std::string braces;
                for (const std::string &n : names) braces += (braces.empty() ? "" : ",") + n;
                // The braces stand outside the quotes so that the shell expands them into one spec
                // per name: '(-q --quiet)'{-q,--quiet}'[...]'. The list in parentheses stops the
                // other spelling from being offered once one is used.
                out += "            '(" + all + ")'{" + braces + "}'" + desc + action + "'\n";
            }
        }
        return out;
    };
    for (const CommandSpec &c : commandTable()) {
        s += "        " + std::string(c.name) + ")\n";
        s += "            opts=(\n" + specs(c.bit) + "            )\n";
        s += "            _arguments -s $opts '(- *)'{-h,--help}'[show help]' '*:document:_files'\n";
        s += "            ;;\n";
    }
    s += "        *)\n";
    s += "            opts=(\n" + specs(kEvery) + "            )\n";
    // The first argument only sets $state to "command"; the _describe line that follows then
    // offers the commands array filled at the top of the function.
    s += "            _arguments -s $opts '(- *)'{-h,--help}'[show help]' '(- *)--version[show the version]' "
         "'1:command:->command' '*:document:_files'\n";
    s += "            [[ $state == command ]] && _describe -t commands 'fff command' commands\n";
    s += "            ;;\n";
    s += "    esac\n";
    s += "}\n\n";
    // zsh loads the file as the completion function itself, so its first run has to call the _fff
    // it has just defined.
    s += "_fff \"$@\"\n";
    return s;
}

}  // namespace fff::cli
