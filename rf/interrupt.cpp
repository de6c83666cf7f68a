// The handlers of SIGINT and SIGTERM and the table of temporary files; see
// interrupt.h.  The handler touches lock-free atomics and calls unlink and
// _exit only, all of which are safe in a signal handler.
#include "rf/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace rf {

namespace {

std::atomic<int> first_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Two output files a program at most today; room for a few more.
constexpr int slots = 8;
constexpr std::size_t path_room = 4096;
enum : int { free_slot, claimed, ready };  // ready once `path` is whole
struct Slot {
    std::atomic<int> state{free_slot};
    char path[path_room];
};
Slot temporaries[slots];

extern "C" void on_interrupt(int sig) {
    int none = 0;
    if (first_signal.compare_exchange_strong(none, sig)) return;
    for (Slot& s : temporaries)
        if (s.state.load(std::memory_order_acquire) == ready) ::unlink(s.path);
    ::_exit(128 + sig);
}

}  // namespace

void catch_interrupts() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    // Restarted: a read or a write cut short by the first signal carries
    // on, and the work stops where it polls.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM}) {
        // A signal ignored from the start stays ignored: a shell runs its
        // background jobs so (and nohup its commands), that the terminal's
        // Ctrl-C does not reach them.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

bool interrupted() { return first_signal.load(std::memory_order_relaxed) != 0; }

int interrupted_status() {
    const int sig = first_signal.load(std::memory_order_relaxed);
    return sig == 0 ? 0 : 128 + sig;
}

int register_temporary(const char* path) {
    const std::size_t n = std::strlen(path);
    if (n >= path_room) return -1;
    // The handler may read the table at any time: a slot is claimed, then
    // filled, then shown to it.
    for (int i = 0; i < slots; ++i) {
        Slot& s = temporaries[i];
        int expected = free_slot;
        if (!s.state.compare_exchange_strong(expected, claimed)) continue;
        std::memcpy(s.path, path, n + 1);
        s.state.store(ready, std::memory_order_release);
        return i;
    }
    return -1;
}

void forget_temporary(int slot) {
    if (slot >= 0 && slot < slots) temporaries[slot].state.store(free_slot, std::memory_order_release);
}

}  // namespace rf
