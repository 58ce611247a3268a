#include "platform/signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// The longest name kept.
const std::size_t maxNameLength = 4095;

// The names to remove, in slots that the handler and every thread reach
// only through each slot's state, changed in one atomic step: so a name
// can be added or forgotten on any thread while a signal arrives, and the
// handler reads only names that are complete and that nobody changes.
// Blocks of slots are added as needed and never freed; the handler only
// follows them.
enum SlotState : int { freeSlot, changing, named, beingRemoved };

struct Slot {
    std::atomic<int> state{freeSlot};
    char name[maxNameLength + 1] = {};
};

struct SlotBlock {
    Slot slots[16];
    std::atomic<SlotBlock*> next{nullptr};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<SlotBlock*>::is_always_lock_free,
              "a signal handler may use only lock-free atomics");

SlotBlock firstBlock;

// The text written on standard error before the program ends, in a slot of
// its own on the same terms; one longer than its room is cut.
struct ReportSlot {
    std::atomic<int> state{freeSlot};
    std::size_t length = 0;
    char text[1 << 16] = {};
};
ReportSlot report;

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals) sigaddset(&set, signal);
    return set;
}

// How many SignalsHeld live, on any thread, and the action that a signal
// which comes meanwhile puts back (its handler was reset on entry).
std::atomic<int> holds{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may use only lock-free atomics");
struct sigaction endingAction = {};

void removeAndEnd(int signal) {
    if (holds.load() > 0) {
        // Outputs are moving to their names: the signal came too late.
        sigaction(signal, &endingAction, nullptr);
        return;
    }
    for (SlotBlock* block = &firstBlock; block; block = block->next.load())
        for (Slot& slot : block->slots) {
            int expected = named;
            if (slot.state.compare_exchange_strong(expected, beingRemoved)) unlink(slot.name);
        }
    int expected = named;
    if (report.state.compare_exchange_strong(expected, beingRemoved) && write(STDERR_FILENO, report.text, report.length) < 0) {
    }
    // The handler was reset to the default action on entry; the signal,
    // raised again, ends the program as it would have without a handler
    // once this handler returns.
    raise(signal);
}

// Runs forget on every named slot whose name it accepts, until it returns
// true after one.
template <class Forget>
void forgetNames(Forget&& forget) {
    for (SlotBlock* block = &firstBlock; block; block = block->next.load())
        for (Slot& slot : block->slots) {
            int expected = named;
            if (!slot.state.compare_exchange_strong(expected, changing)) continue;
            const bool done = forget(slot.name);
            slot.state.store(done ? freeSlot : named);
            if (done) return;
        }
}

}  // namespace

void cleanUpOnSignals() {
    struct sigaction action = {};
    action.sa_handler = removeAndEnd;
    action.sa_mask = endingSet();
    action.sa_flags = SA_RESETHAND;
    endingAction = action;
    for (int signal : endingSignals) sigaction(signal, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool removeOnSignal(const char* file) {
    if (!file) {
        for (SlotBlock* block = &firstBlock; block; block = block->next.load())
            for (Slot& slot : block->slots) {
                int expected = named;
                slot.state.compare_exchange_strong(expected, freeSlot);
            }
        return true;
    }
    if (std::strlen(file) > maxNameLength) return false;
    for (SlotBlock* block = &firstBlock;;) {
        for (Slot& slot : block->slots) {
            int expected = freeSlot;
            if (!slot.state.compare_exchange_strong(expected, changing)) continue;
            std::strcpy(slot.name, file);
            slot.state.store(named);
            return true;
        }
        SlotBlock* next = block->next.load();
        if (!next) {
            SlotBlock* fresh = new (std::nothrow) SlotBlock;
            if (!fresh) return false;
            if (block->next.compare_exchange_strong(next, fresh)) next = fresh;
            else delete fresh;  // another thread added one meanwhile: next is that one
        }
        block = next;
    }
}

void keepOnSignal(const char* file) {
    forgetNames([file](const char* name) { return std::strcmp(name, file) == 0; });
}

// The thread that moves blocks the signals; one that another thread of the
// program takes meanwhile finds the hold and is dropped there.
SignalsHeld::SignalsHeld() {
    holds.fetch_add(1);
    const sigset_t set = endingSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The signals that came to this thread meanwhile are taken without acting
// on them, before they are let through again; dispositions stay as they are,
// for another thread's handler may be running.
SignalsHeld::~SignalsHeld() {
    const sigset_t set = endingSet();
    const timespec none = {0, 0};
    while (sigtimedwait(&set, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    holds.fetch_sub(1);
}

void reportOnSignal(const std::string& text) {
    // Taken from whichever state it is in but changing, which another
    // thread's change holds for a moment.
    for (;;) {
        int expected = freeSlot;
        if (report.state.compare_exchange_weak(expected, changing)) break;
        expected = named;
        if (report.state.compare_exchange_weak(expected, changing)) break;
    }
    report.length = std::min(text.size(), sizeof report.text);
    std::memcpy(report.text, text.data(), report.length);
    report.state.store(text.empty() ? freeSlot : named);
}
