#include "signals.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace fff::cli {

namespace {

// The handler may run on any thread while the workers go on, so it reads only
// this fixed table: a slot's path is written while the slot is Claimed and read
// by the handler only while it is Live. Nothing here allocates.
enum SlotState : int { kFree = 0, kClaimed = 1, kLive = 2 };
constexpr int kSlots = 512;  // -j is at most 256, each worker writes one file at a time
struct PartialSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
PartialSlot slots[kSlots];

extern "C" void onInterrupt(int sig) {
    for (PartialSlot &s : slots)
        if (s.state.load(std::memory_order_acquire) == kLive) ::unlink(s.path);
    ::_exit(128 + sig);
}

}  // namespace

void installInterruptHandlers() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    // One handler at a time: a second signal waits until the first has cleaned up.
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGHUP);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

int registerPartialFile(const char *path) {
    if (std::strlen(path) >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) continue;
        std::strcpy(slots[i].path, path);
        slots[i].state.store(kLive, std::memory_order_release);
        return i;
    }
    return -1;
}

void releasePartialFile(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    slots[slot].state.store(kFree, std::memory_order_release);
}

}  // namespace fff::cli
