#include "output.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "signals.h"

namespace fff::cli {

Output::Output(std::FILE *f, std::string name, std::string path, std::string temp)
    : file_(f), name_(std::move(name)), path_(std::move(path)), temp_(std::move(temp)) {}

Output::~Output() {
    if (!done_) abandon();
}

std::unique_ptr<Output> Output::standardOutput() {
    return std::unique_ptr<Output>(new Output(stdout, "standard output", "", ""));
}

namespace {

// How many names a new copy tries before giving up: each one passed over is a copy
// an earlier run of the same process id left.
constexpr int kCopyNameAttempts = 1000;

// The file a path names once its symbolic links are followed: output written
// "through" a link replaces the link's target and leaves the link in place. A
// dangling link names the file it points to; a loop is left to fopen to refuse.
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return path;
        target.resize(static_cast<size_t>(n));
        if (target.empty()) return path;
        if (target[0] != '/') {
            const size_t slash = path.find_last_of('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = target;
    }
    return path;
}

}  // namespace

std::unique_ptr<Output> Output::file(const std::string &named, std::string *error) {
    const std::string path = followLinks(named);
    // A device or a pipe (/dev/null, /dev/full, a FIFO) is written as it is: there
    // is nothing to rename into place.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            if (error) *error = named + ": is a directory";
            return nullptr;
        }
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) {
            if (error) *error = named + ": cannot open: " + std::strerror(errno);
            return nullptr;
        }
        return std::unique_ptr<Output>(new Output(f, named, path, ""));
    }
    // The copy's name carries our process id and a serial. A run killed outright
    // (SIGKILL, a crash) leaves its copy behind, and a later run may get the same
    // process id: a name that exists already is passed over for the next serial.
    static std::atomic<unsigned> serial{0};
    std::string temp;
    int slot = -1;
    std::FILE *f = nullptr;
    for (int attempt = 0; attempt < kCopyNameAttempts && !f; ++attempt) {
        temp = path + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        // Registered before it is made: an interrupt between the two would otherwise
        // leave the copy behind. An interrupt before the file exists unlinks nothing.
        slot = registerPartialFile(temp.c_str());
        f = std::fopen(temp.c_str(), "wbx");
        if (f) break;
        const int err = errno;
        if (slot >= 0) releasePartialFile(slot);
        if (err == EEXIST) continue;
        if (error) *error = named + ": cannot create: " + std::strerror(err);
        return nullptr;
    }
    if (!f) {
        if (error) *error = named + ": cannot create: " + std::strerror(EEXIST);
        return nullptr;
    }
    auto out = std::unique_ptr<Output>(new Output(f, named, path, temp));
    out->partialSlot_ = slot;
    // The replaced file's permissions (a 0640 file stays 0640) and, where we may,
    // its owner and group.
    if (exists) {
        const int fd = ::fileno(f);
        if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Neither owner nor group can be given away: the copy stays ours.
        }
        // The permission bits only: a set-user-id bit has no business on a page.
        ::fchmod(fd, st.st_mode & 0777);
    }
    return out;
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
        releasePartialFile(partialSlot_);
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
        releasePartialFile(partialSlot_);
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
