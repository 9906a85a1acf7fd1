/*
 * Draws one status line on a stream and redraws it in place: a bar for one running file and, for a
 * batch of more than one, a bar of finished files. The public calls take the mutex and then use
 * the Locked helpers, which expect it held. A message erases the line, prints its text and has the
 * line drawn again; finish() erases it for good.
 */
#include "progress.h"

#include <cmath>
#include <cstdio>

namespace fff::cli {

namespace {

std::string bar(double fraction, int width) {
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    // Rounded to the nearest mark: a fraction of 0.33 at width 20 is 6.6, so 7 marks and 13
    // spaces. The clamp above keeps both counts from going negative.
    const int full = static_cast<int>(std::lround(fraction * width));
    return "[" + std::string(static_cast<size_t>(full), '#') +
           std::string(static_cast<size_t>(width - full), ' ') + "]";
}

}  // namespace

Reporter::Reporter(bool showProgress, size_t files, std::FILE *to)
    : show_(showProgress), files_(files), to_(to) {}

Reporter::~Reporter() { finish(); }

void Reporter::clearLocked() {
    if (!drawn_) return;
    std::fputs("\r\033[K", to_);
    drawn_ = false;
}

void Reporter::drawLocked(bool force) {
    if (!show_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most one unforced redraw in 100 ms; a line that is not on screen is drawn at once.
    if (!force && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const Slot *shown = nullptr;
    for (const Slot &s : slots_) {
        if (s.file.empty()) continue;
        if (!shown) shown = &s;
    }
    std::string line;
    if (shown) {
        std::string name = shown->file;
        // Three dots and the last 27 bytes make 30 again, so the end of the path stays visible.
        if (name.size() > 30) name = "..." + name.substr(name.size() - 27);
        char pct[8];
        std::snprintf(pct, sizeof pct, "%3d%%", shown->percent);
        line += bar(shown->percent / 100.0, 20) + " " + pct + " " + name;
    }
    if (files_ > 1) {
        // Finished files only: files at 100 percent that are still being written
        // are not done, and a batch is not "all done" at 1/4.
        const double overall = static_cast<double>(done_) / static_cast<double>(files_);
        line += (line.empty() ? "" : "  ") + std::string("all ") + bar(overall, 20) + " " +
                std::to_string(done_) + "/" + std::to_string(files_);
    }
    std::fputs("\r\033[K", to_);
    std::fputs(line.c_str(), to_);
    std::fflush(to_);
    drawn_ = true;
}

void Reporter::message(const std::string &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    clearLocked();
    std::fprintf(to_, "fff: %s\n", text.c_str());
    std::fflush(to_);
    drawLocked(true);
}

void Reporter::progress(size_t slot, const std::string &file, int32_t percent) {
    if (!show_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (slots_.size() <= slot) slots_.resize(slot + 1);
    slots_[slot].file = file;
    slots_[slot].percent = percent;
    drawLocked(false);
}

void Reporter::fileDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    drawLocked(true);
}

void Reporter::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    clearLocked();
    // With this off drawLocked() does nothing, so a late message() or fileDone() cannot bring the
    // bar back.
    show_ = false;
}

}  // namespace fff::cli
