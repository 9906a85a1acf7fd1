// The commands and options of fff, as one table: the command line is built from it,
// and so are the help footer, the man page and the bash and zsh completions, so
// none of them can name an option the others lack.
#pragma once

#include <string>
#include <vector>

namespace fff::cli {

// One bit per command, for the commands an option belongs to.
enum CommandBit : unsigned {
    kRecords = 1,
    kText = 2,
    kJson = 4,
    kHtml = 8,
    kInfo = 16,
    kAst = 32,
    kConvert = 64,
    kEvery = 127,
};

// What a shell completes for an option's value.
enum class ValueKind { None, File, Directory, Encoding, Number, Word };

struct CommandSpec {
    const char *name;
    unsigned bit;
    const char *summary;
};

// Which Config field an option sets (main.cpp binds them).
enum class Opt {
    Output,
    Jobs,
    Quiet,
    Strict,
    BaseDir,
    Confine,
    BufferSize,
    StyleRefs,
    Encoding,
    NoParts,
    InfoJson,
    PlainScripts,
    Headings,
    HeadingStyle,
    NoTables,
    NoLists,
    AbsoluteSizes,
    EmbedImages,
    Css,
    EmbedCss,
    Lang,
    To,
    MergeText,
    Notify,
    Flags,
    Chunk,
    Name,
    NoName,
    FileRecord,
    Kind,
    Size,
    File,
    NoFs,
    Module,
};

struct OptionSpec {
    Opt id;
    const char *names;  // CLI11 form: "-o,--output"
    const char *value;  // the value's name in help, null for a flag
    ValueKind kind;
    unsigned commands;  // CommandBit mask
    const char *help;
};

const std::vector<CommandSpec> &commandTable();
const std::vector<OptionSpec> &optionTable();

// The forms `-o` can name by its extension when no command is given.
struct ExtensionForm {
    const char *extension;
    const char *command;
};
const std::vector<ExtensionForm> &extensionForms();
// "html" for "out.HTML", null when the extension names no form.
const char *commandForExtension(const std::string &path);
// ".html, .htm (html), .txt (text), ..." for messages.
std::string knownExtensions();

// Puts the command first, wherever it stands among the options (CLI11 takes a
// command's options only after it), and supplies one from -o's extension when
// none is named. False with a message when no command is named and -o does not
// tell one. args[0] is the program.
bool arrangeArguments(std::vector<std::string> &args, std::string &error);

// The option lines every command has, for the top-level help.
std::string commonOptionsHelp();

// The man page (roff), the bash completion script and the zsh one.
std::string manPage(const std::string &version);
std::string bashCompletion();
std::string zshCompletion();

}  // namespace fff::cli
