#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The longest name kept.
const std::size_t maxNameLength = 4095;

// The names to remove. The handler looks at them only while named is set,
// and they are only changed while named is clear, so the handler never sees
// them half changed.
std::vector<std::string> names;
volatile sig_atomic_t named = 0;

// The text written on standard error before the program ends, on the same
// terms as the names.
std::string report;

// Changes come from any thread, one at a time.
std::mutex changing;

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeAndReport() {
    if (!named) return;
    for (const std::string& name : names) unlink(name.c_str());
    if (!report.empty() && write(STDERR_FILENO, report.data(), report.size()) < 0) return;
}

void removeAndEnd(int signal) {
    removeAndReport();
    // The handler was reset to the default action on entry; the signal,
    // raised again, ends the program as it would have without a handler
    // once this handler returns.
    raise(signal);
}

// Runs change on the names while the handler leaves them alone.
template <class Change>
void changeNames(Change&& change) {
    const std::lock_guard<std::mutex> lock(changing);
    named = 0;
    // The fences keep the compiler from moving the change past the flags.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    change();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    named = !names.empty() || !report.empty();
}

void blockEndingSignals(sigset_t& set) {
    sigemptyset(&set);
    for (int signal : endingSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Waits for an ending signal, then, with no change half made and none to
// come, removes the files and ends the program as the signal does.
void takeSignals(sigset_t set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    changing.lock();
    removeAndReport();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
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

void cleanUpOnSignalsFromThread() {
    cleanUpOnSignals();
    sigset_t set;
    blockEndingSignals(set);
    std::thread(takeSignals, set).detach();
}

void reportOnSignal(const std::string& text) {
    changeNames([&] { report = text; });
}
