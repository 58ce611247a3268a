#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The longest name kept.
const std::size_t maxNameLength = 4095;

// The names to remove. The handler looks at them only while named is set,
// and they are only changed while named is clear, so the handler never sees
// them half changed.
std::vector<std::string> names;
volatile sig_atomic_t named = 0;

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals) sigaddset(&set, signal);
    return set;
}

void removeAndEnd(int signal) {
    if (named)
        for (const std::string& name : names) unlink(name.c_str());
    // The handler was reset to the default action on entry; the signal,
    // raised again, ends the program as it would have without a handler
    // once this handler returns.
    raise(signal);
}

// Runs change on the names while the handler leaves them alone.
template <class Change>
void changeNames(Change&& change) {
    named = 0;
    // The fences keep the compiler from moving the change past the flags.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    change();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    named = !names.empty();
}

}  // namespace

void cleanUpOnSignals() {
    struct sigaction action = {};
    action.sa_handler = removeAndEnd;
    action.sa_mask = endingSet();
    action.sa_flags = SA_RESETHAND;
    for (int signal : endingSignals) sigaction(signal, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool removeOnSignal(const char* file) {
    if (!file) {
        changeNames([] { names.clear(); });
        return true;
    }
    if (std::strlen(file) > maxNameLength) return false;
    changeNames([&] { names.emplace_back(file); });
    return true;
}

void keepOnSignal(const char* file) {
    changeNames([&] {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == file) {
                names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    });
}

SignalsHeld::SignalsHeld() {
    const sigset_t set = endingSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// A pending signal whose action is set to be ignored is dropped; the
// actions before come back once it is gone.
SignalsHeld::~SignalsHeld() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before[sizeof endingSignals / sizeof endingSignals[0]];
    for (std::size_t i = 0; i < sizeof endingSignals / sizeof endingSignals[0]; ++i)
        sigaction(endingSignals[i], &ignore, &before[i]);
    const sigset_t set = endingSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    for (std::size_t i = 0; i < sizeof endingSignals / sizeof endingSignals[0]; ++i)
        sigaction(endingSignals[i], &before[i], nullptr);
}
