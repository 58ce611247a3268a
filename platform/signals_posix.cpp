#include "platform/signals.h"

#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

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
// its own on the same terms. Its room is made anew for a longer text by the
// thread that sets it; the handler only reads what the slot holds.
struct ReportSlot {
    std::atomic<int> state{freeSlot};
    std::size_t length = 0;
    std::size_t room = 0;
    char* text = nullptr;
};
ReportSlot report;

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : endingSignals) sigaddset(&set, signal);
    return set;
}

// How many SignalsHeld live, on any thread, and the first signal noted and
// not acted on yet, one that came while a hold lived (0: none).
std::atomic<int> holds{0};
std::atomic<int> heldSignal{0};

// How many holds have begun and not been followed by endOnHeldSignal on
// their thread yet (those of this thread in unasked); and whether
// endOnHeldSignal found a signal pending while there were such: no hold
// begins any more, and the last of them to ask ends the program. With
// askedOnly (endOnlyWhenAsked), a signal that comes while there are such
// waits for the last of them too.
std::atomic<int> asking{0};
thread_local int unasked = 0;
std::atomic<bool> endAsked{false};
std::atomic<bool> askedOnly{false};
// How deep this thread is in holds: a hold in a hold (a move in the moves
// of several outputs) is part of it.
thread_local int holdDepth = 0;
// How far the program's end by a signal has gone: begun (no hold begins
// any more), the holds under way ended (no step begins any more: one that
// would waits for the end instead), and the files removed (a signal now
// ends the program at once, by its default action).
std::atomic<bool> closing{false};
std::atomic<bool> ending{false};
std::atomic<bool> cleanedUp{false};
// How many threads are in a step that makes, names or forgets a file.
std::atomic<int> steps{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may use only lock-free atomics");

// Waits, here or in a handler, until no thread counts itself in count.
void waitForNone(const std::atomic<int>& count) {
    const timespec moment = {0, 1000000};
    while (count.load() > 0) nanosleep(&moment, nullptr);
}

// How deep this thread is in steps: a step within a step (a name kept in
// the course of one) is part of it, and does not wait for the end that the
// outer one holds off.
thread_local int stepDepth = 0;

// A thread in such a step: the ending signals blocked on it, counted in
// steps.
class InStep {
public:
    InStep() {
        if (stepDepth++ > 0) return;
        const sigset_t set = endingSet();
        pthread_sigmask(SIG_BLOCK, &set, &before);
        steps.fetch_add(1);
        if (ending.load()) {
            steps.fetch_sub(1);
            for (;;) pause();
        }
    }
    ~InStep() {
        if (--stepDepth > 0) return;
        steps.fetch_sub(1);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    InStep(const InStep&) = delete;
    InStep& operator=(const InStep&) = delete;

private:
    sigset_t before;
};

// Ends the program as signal does by default, at once.
void endByDefault(int signal) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

// Removes the files named, writes the report and ends the program as
// signal does, on a thread with no hold and no step of its own (a handler
// runs on one). The holds under way on other threads end first, so that
// their moves are whole; then the steps under way (their files are named
// by then, and no slot is being changed). Returns at once when another
// thread is ending the program already.
void endBySignal(int signal) {
    if (closing.exchange(true)) return;
    waitForNone(holds);
    ending.store(true);
    waitForNone(steps);
    for (SlotBlock* block = &firstBlock; block; block = block->next.load())
        for (Slot& slot : block->slots) {
            int expected = named;
            if (slot.state.compare_exchange_strong(expected, beingRemoved)) unlink(slot.name);
        }
    int expected = named;
    if (report.state.compare_exchange_strong(expected, beingRemoved))
        for (std::size_t at = 0; at < report.length;) {
            const ssize_t written = write(STDERR_FILENO, report.text + at, report.length - at);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            at += static_cast<std::size_t>(written);
        }
    cleanedUp.store(true);
    endByDefault(signal);
}

// Ends the program by the signal pending, unless another thread took it.
void endByPendingSignal() {
    if (const int signal = heldSignal.exchange(0)) endBySignal(signal);
}

// The signal is noted; unless a hold lives (one that moves outputs to their
// names, which then come first), or with askedOnly a thread has yet to ask
// after its hold, it ends the program now. One left to the holds stops the
// holds to come: it was not noted by a hold (a move noted there may yet end
// in a job of a batch told of as done).
void onEndingSignal(int signal) {
    if (cleanedUp.load()) return endByDefault(signal);
    int none = 0;
    heldSignal.compare_exchange_strong(none, signal);
    if (holds.load() > 0) return;
    if (askedOnly.load() && asking.load() > 0) {
        endAsked.store(true);
        return;
    }
    endByPendingSignal();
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
    // Once the program is ending, its handler stays as it is.
    if (closing.load()) return;
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    action.sa_mask = endingSet();
    // One noted during a hold returns: the call it came in goes on.
    action.sa_flags = SA_RESTART;
    for (int signal : endingSignals) sigaction(signal, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void withSignalsWaiting(const std::function<void()>& step) {
    const InStep inStep;
    step();
}

bool removeOnSignal(const char* file) {
    const InStep inStep;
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
    const InStep inStep;
    forgetNames([file](const char* name) { return std::strcmp(name, file) == 0; });
}

// The thread that moves blocks the signals; one that another thread of the
// program takes meanwhile finds the hold and is noted there. A hold that
// would begin once the program is ending, or once its end is asked for,
// does not: it waits for the end instead, or, when it would have been the
// last hold, ends the program itself. But for one on a thread whose earlier
// hold is not asked for yet (the job that moved has yet to be told of): its
// end waits for that thread all the same.
SignalsHeld::SignalsHeld() {
    if (holdDepth++ > 0) return;
    const sigset_t set = endingSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    holds.fetch_add(1);
    // Counted before it looks, so that endOnHeldSignal, which asks for the
    // end before it counts, either finds it or is found.
    asking.fetch_add(1);
    if (closing.load() || (endAsked.load() && unasked == 0)) {
        holds.fetch_sub(1);
        if (asking.fetch_sub(1) == 1 && !closing.load()) endByPendingSignal();
        for (;;) pause();
    }
    ++unasked;
}

// The signals that came to this thread meanwhile are taken and noted, before
// they are let through again; dispositions stay as they are, for another
// thread's handler may be running.
SignalsHeld::~SignalsHeld() {
    if (--holdDepth > 0) return;
    const sigset_t set = endingSet();
    const timespec none = {0, 0};
    for (int signal; (signal = sigtimedwait(&set, nullptr, &none)) > 0;) {
        int first = 0;
        heldSignal.compare_exchange_strong(first, signal);
    }
    holds.fetch_sub(1);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void endOnlyWhenAsked(bool on) {
    askedOnly.store(on);
}

// While other threads have holds not asked for, the end waits for the last
// of them to ask, so that what each moved is told of (its report written)
// before the program ends.
void endOnHeldSignal() {
    asking.fetch_sub(unasked);
    unasked = 0;
    if (heldSignal.load() == 0) return;
    endAsked.store(true);
    if (asking.load() > 0) return;
    // Taken by one thread only: a handler that notes another signal
    // meanwhile finds the end begun.
    endByPendingSignal();
}

void reportOnSignal(const std::string& text) {
    // A step: the end waits for it, so the handler never finds the slot
    // changing.
    const InStep inStep;
    char* room = nullptr;
    if (text.size() > report.room) {
        room = new (std::nothrow) char[text.size()];
        if (!room) return;
    }
    // Taken from whichever state it is in but changing, which another
    // thread's change holds for a moment.
    for (;;) {
        int expected = freeSlot;
        if (report.state.compare_exchange_weak(expected, changing)) break;
        expected = named;
        if (report.state.compare_exchange_weak(expected, changing)) break;
    }
    if (room) {
        delete[] report.text;
        report.text = room;
        report.room = text.size();
    }
    report.length = text.size();
    if (report.length > 0) std::memcpy(report.text, text.data(), report.length);
    report.state.store(text.empty() ? freeSlot : named);
}
