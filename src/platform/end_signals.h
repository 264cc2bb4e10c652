// The signals that ask the program to end (a closed terminal, a logout, Ctrl-C), taken over the
// same way by every front end: one handler for all of them, each blocked while the handler runs
// so that a second one waits; system calls the signal interrupts are restarted. A signal that was
// ignored when it is taken over (a program started with nohup) stays ignored, unless the front end
// takes it whatever its action was. The handler calls stepAside() first: from then on every
// signal of the set gets the system's default action, so a second one ends the program at once.
//
// A set is a namespace-scope object shared by the front end and its handler; the handler may call
// stepAside() only. Install and restore from one thread.
#pragma once

#include <signal.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace tavero::platform {

template <std::size_t N>
struct EndSignals {
    static_assert(std::atomic<bool>::is_always_lock_free);

    // The signal numbers.
    std::array<int, N> numbers;
    // Per signal: whether the handler is installed for it. Set before the handler can run.
    std::array<std::atomic<bool>, N> taken{};
    // Per signal: its action before install(), for restore().
    std::array<struct sigaction, N> previous{};

    // Installs `handler` for each signal of the set; `always` (0 for none) is taken even when it
    // is ignored now.
    void install(void (*handler)(int), int always = 0) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        for (const int watched : numbers) {
            sigaddset(&action.sa_mask, watched);
        }
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < N; ++i) {
            const bool ignored = sigaction(numbers[i], nullptr, &previous[i]) != 0 ||
                                 previous[i].sa_handler == SIG_IGN;
            if (ignored && numbers[i] != always) {
                continue;
            }
            taken[i].store(true);
            taken[i].store(sigaction(numbers[i], &action, nullptr) == 0);
        }
    }

    // From the handler: every signal taken gets the default action back. Async-signal-safe.
    void stepAside() const {
        for (std::size_t i = 0; i < N; ++i) {
            if (taken[i].load()) {
                struct sigaction fallBack {};
                fallBack.sa_handler = SIG_DFL;
                sigemptyset(&fallBack.sa_mask);
                sigaction(numbers[i], &fallBack, nullptr);
            }
        }
    }

    // Puts back the actions that install() replaced.
    void restore() {
        for (std::size_t i = 0; i < N; ++i) {
            if (taken[i].load()) {
                sigaction(numbers[i], &previous[i], nullptr);
                taken[i].store(false);
            }
        }
    }
};

}  // namespace tavero::platform
