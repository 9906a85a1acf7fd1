// fff's converters in process, as the fff command runs them, and what they are
// measured against: md4c's HTML renderer on a Markdown twin and the bare fill loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fffbench {

// A file of the system's temporary directory holding the given bytes; removed with
// the object. path() is empty when it could not be written.
class TempFile {
public:
    TempFile(std::string_view bytes, const char *suffix);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Sets the heap up as fff's main does (large blocks stay in the heap instead of
// being mapped anew); once per process, before the first measurement, so every
// workload runs under the same settings.
void useFffHeapSettings();

enum class Converter { Html, Json };

// fff html or fff json on the file at path, as the command runs it after reading its
// command line (one job, quiet), written to output (/dev/null for a measurement).
// Returns the command's exit status.
int fffConvert(Converter which, const std::string &path, const std::string &output = "/dev/null");

struct FillResult {
    bool complete = false;
    uint64_t outBytes = 0;
};

// The bare fill loop fff is compared with: the file on the kit's file stream, the
// kit's notify answering, fills of 64 KiB until 100 percent, nothing decoded.
FillResult fillLoop(const std::string &path);

struct Md4cResult {
    bool ok = false;
    uint64_t inBytes = 0, outBytes = 0;
};

// md4c's HTML renderer on the Markdown file at path: the file read whole, rendered
// with strike-through and underline on (the twin's ~~ and _), the HTML through a
// 64 KiB buffer to output, as fff's writer does.
Md4cResult md4cHtml(const std::string &path, const std::string &output = "/dev/null");

}  // namespace fffbench
