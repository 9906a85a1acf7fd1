// What fff says on standard error: messages, and a progress bar when standard
// error is a terminal. Workers of a batch share one Reporter; a message clears the
// bar's line first and the bar is drawn again after it.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace fff::cli {

class Reporter {
public:
    // showProgress: draw the bar (the caller checked for a terminal and --quiet).
    Reporter(bool showProgress, size_t files, std::FILE *to = stderr);
    ~Reporter();

    // "fff: " + text, on a line of its own.
    void message(const std::string &text);
    // The file in slot (one per worker) is at percent; "" ends the slot.
    void progress(size_t slot, const std::string &file, int32_t percent);
    // A file of the batch is done.
    void fileDone();
    void finish();

private:
    void drawLocked(bool force);
    void clearLocked();

    struct Slot {
        std::string file;
        int32_t percent = 0;
    };
    std::mutex mutex_;
    bool show_;
    size_t files_, done_ = 0;
    std::vector<Slot> slots_;
    std::FILE *to_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace fff::cli
