#include "cli/interrupt.h"

#include <array>
#include <atomic>
#include <csignal>

namespace tavero::cli {

namespace {

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

// What the handler may touch: lock-free atomics only.
std::atomic<bool> requested{false};
std::array<std::atomic<bool>, kSignals.size()> caught{};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) {
    requested.store(true);
    // One shot: the next of these signals gets the default action and ends the program.
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (caught[i].load()) {
            struct sigaction fallBack {};
            fallBack.sa_handler = SIG_DFL;
            sigemptyset(&fallBack.sa_mask);
            sigaction(kSignals[i], &fallBack, nullptr);
        }
    }
}

}  // namespace

void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // While the handler runs, the others wait; they then meet the default action.
    for (const int watched : kSignals) {
        sigaddset(&action.sa_mask, watched);
    }
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        // Ctrl-C is taken over whatever its action was; the other two only where not ignored.
        struct sigaction previous {};
        if (kSignals[i] != SIGINT &&
            (sigaction(kSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)) {
            continue;
        }
        caught[i].store(true);
        caught[i].store(sigaction(kSignals[i], &action, nullptr) == 0);
    }
}

bool interruptRequested() {
    return requested.load();
}

}  // namespace tavero::cli
