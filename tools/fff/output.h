// Where a command writes: standard output or a file, every write checked, a file
// under a temporary name renamed into place once everything was written.
//
// Choices: docs/choices.md, fff and the host kit.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace fff::cli {

class Output {
public:
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    static std::unique_ptr<Output> standardOutput();
    // Null with a message when the file cannot be created.
    static std::unique_ptr<Output> file(const std::string &path, std::string *error);
    // Writes to a stream the caller opened (an in-memory one, say) under name;
    // finish() flushes and closes it.
    static std::unique_ptr<Output> stream(std::FILE *f, std::string name);

    // Buffered; the first failure is kept and later writes are dropped. What fits the
    // buffer is copied here, inline: a command writes every text run through it.
    void write(std::string_view bytes) {
        if (bytes.size() <= sizeof buffer_ - used_ && !failed_) {
            std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            return;
        }
        writeSlow(bytes);
    }
    void put(char c) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
    }
    bool failed() const { return failed_; }
    // Flushes and closes (renames a file into place). False with the reason.
    bool finish(std::string *error);
    // Gives up: a file's temporary copy is removed.
    void abandon();
    // The file itself, for a writer of its own (what was buffered is written
    // first); finish() still checks and closes it.
    std::FILE *raw() {
        flush();
        return file_;
    }
    // The name for messages: the path, or "standard output".
    const std::string &name() const { return name_; }

private:
    Output(std::FILE *f, std::string name, std::string path, std::string temp);
    void writeSlow(std::string_view bytes);
    void flush();
    void fail(int err);

    std::FILE *file_;
    std::string name_, path_, temp_;
    bool failed_ = false;
    int error_ = 0;
    bool done_ = false;
    int partialSlot_ = -1;  // the temporary copy's slot for interrupts
    size_t used_ = 0;
    char buffer_[1 << 16];
};

}  // namespace fff::cli
