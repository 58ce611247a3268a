#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// The name to remove, in storage that a signal handler may read: the
// handler looks at it only while named is set, and the name is only
// changed while named is clear.
char name[4096];
volatile sig_atomic_t named = 0;

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeAndEnd(int signal) {
    if (named) unlink(name);
    // The handler was reset to the default action on entry; the signal,
    // raised again, ends the program as it would have without a handler
    // once this handler returns.
    raise(signal);
}

}  // namespace

void cleanUpOnSignals() {
    struct sigaction action = {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : endingSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESETHAND;
    for (int signal : endingSignals) sigaction(signal, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool removeOnSignal(const char* file) {
    named = 0;
    if (!file) return true;
    const std::size_t length = std::strlen(file);
    if (length >= sizeof name) return false;
    // The fences keep the compiler from moving the copy past the flags.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(name, file, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    named = 1;
    return true;
}
