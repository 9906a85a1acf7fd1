#include "convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fff::cli {

std::string pandocFormatFor(const std::string &path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char *, const char *> kFormats[] = {
        {".docx", "docx"}, {".odt", "odt"},       {".epub", "epub3"}, {".md", "gfm"},  {".markdown", "gfm"},
        {".tex", "latex"}, {".rst", "rst"},       {".html", "html5"}, {".rtf", "rtf"}, {".txt", "plain"},
        {".org", "org"},   {".adoc", "asciidoc"}, {".pdf", ""}};
    for (const auto &[e, f] : kFormats)
        if (ext == e) return f;
    return {};
}

namespace {

// The pandoc to run: the one on PATH (FFF_PANDOC names another, for tests).
std::string pandocProgram() {
    const char *env = std::getenv("FFF_PANDOC");
    return env && *env ? env : "pandoc";
}

}  // namespace

bool pandocAvailable() {
    const std::string prog = pandocProgram();
    if (prog.find('/') != std::string::npos) return ::access(prog.c_str(), X_OK) == 0;
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
        const size_t colon = dirs.find(':', at);
        const std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!dir.empty() && ::access((dir + "/" + prog).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    return false;
}

bool runPandoc(const std::string &json, const std::string &format, const std::string &output,
               const std::string &resourceDir, std::string *error) {
    // The model goes through a pipe; the arguments are a vector, never a shell line,
    // so no file name can become a command.
    // Close-on-exec: a batch runs several conversions at once, and a pandoc that
    // inherited another's write end would never see the end of its own input
    // while that other pandoc waits for its own (each holding the other's pipe).
    // The dup2 onto standard input clears the flag for the one descriptor pandoc needs.
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        *error = std::string("cannot start pandoc: ") + std::strerror(errno);
        return false;
    }
    const std::string prog = pandocProgram();
    // pandoc writes beside the output, and the file is renamed into place only when
    // pandoc succeeded: a failed run leaves no half-written file and keeps an old one.
    const std::string temp =
        output + ".part-" + std::to_string(::getpid()) + std::filesystem::path(output).extension().string();
    std::vector<std::string> args = {prog, "-f", "json", "-t", format, "-o", temp};
    if (format == "epub3" || format == "docx" || format == "odt" || format == "html5") args.push_back("-s");
    if (!resourceDir.empty()) args.push_back("--resource-path=" + resourceDir);
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (rc != 0) {
        ::close(in[1]);
        *error = "cannot run pandoc (" + std::string(std::strerror(rc)) + "): install the Debian package " +
                 kPandocPackage;
        return false;
    }
    size_t done = 0;
    bool writeFailed = false;
    while (done < json.size()) {
        const ssize_t n = ::write(in[1], json.data() + done, json.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeFailed = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(in[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || writeFailed) {
        std::remove(temp.c_str());
        *error = "pandoc failed (exit status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ") writing " + output;
        return false;
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0) {
        *error = output + ": cannot put the file in place: " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace fff::cli
