#include "output.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace fff::cli {

Output::Output(std::FILE *f, std::string name, std::string path, std::string temp)
    : file_(f), name_(std::move(name)), path_(std::move(path)), temp_(std::move(temp)) {}

Output::~Output() {
    if (!done_) abandon();
}

std::unique_ptr<Output> Output::standardOutput() {
    return std::unique_ptr<Output>(new Output(stdout, "standard output", "", ""));
}

std::unique_ptr<Output> Output::file(const std::string &path, std::string *error) {
    // A device or a pipe (/dev/null, /dev/full, a FIFO) is written as it is: there
    // is nothing to rename into place.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            if (error) *error = path + ": is a directory";
            return nullptr;
        }
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) {
            if (error) *error = path + ": cannot open: " + std::strerror(errno);
            return nullptr;
        }
        return std::unique_ptr<Output>(new Output(f, path, path, ""));
    }
    static std::atomic<unsigned> serial{0};
    const std::string temp = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    std::FILE *f = std::fopen(temp.c_str(), "wbx");
    if (!f) {
        if (error) *error = path + ": cannot create: " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<Output>(new Output(f, path, path, temp));
}

std::unique_ptr<Output> Output::stream(std::FILE *f, std::string name) {
    return std::unique_ptr<Output>(new Output(f, std::move(name), "", ""));
}

void Output::fail(int err) {
    if (!failed_) {
        failed_ = true;
        error_ = err ? err : EIO;
    }
}

void Output::flush() {
    if (used_ && !failed_) {
        errno = 0;
        if (std::fwrite(buffer_, 1, used_, file_) != used_) fail(errno);
    }
    used_ = 0;
}

void Output::writeSlow(std::string_view bytes) {
    if (failed_) return;
    if (used_ + bytes.size() > sizeof buffer_) {
        flush();
        if (bytes.size() >= sizeof buffer_) {
            errno = 0;
            if (!failed_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail(errno);
            return;
        }
    }
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

bool Output::finish(std::string *error) {
    flush();
    errno = 0;
    if (!failed_ && std::fflush(file_) != 0) fail(errno);
    if (!failed_ && std::ferror(file_)) fail(errno);
    if (temp_.empty()) {
        if (file_ != stdout) {
            errno = 0;
            if (std::fclose(file_) != 0) fail(errno);
            file_ = nullptr;
        }
        done_ = true;
    } else {
        errno = 0;
        if (std::fclose(file_) != 0) fail(errno);
        file_ = nullptr;
        if (!failed_ && std::rename(temp_.c_str(), path_.c_str()) != 0) fail(errno);
        if (failed_) std::remove(temp_.c_str());
        done_ = true;
    }
    if (failed_ && error) *error = name_ + ": write failed: " + std::strerror(error_);
    return !failed_;
}

void Output::abandon() {
    if (done_) return;
    done_ = true;
    if (!temp_.empty()) {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        std::remove(temp_.c_str());
    } else if (file_) {
        flush();
        if (file_ == stdout)
            std::fflush(file_);
        else
            std::fclose(file_);
        file_ = nullptr;
    }
}

}  // namespace fff::cli
