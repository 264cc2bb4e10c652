#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

#include "platform/end_signals.h"

namespace tavero::cli {

namespace {

platform::EndSignals<3> endSignals{{SIGINT, SIGTERM, SIGHUP}};
// What the handler may touch besides the set: a lock-free atomic.
std::atomic<bool> requested{false};

extern "C" void onInterrupt(int) {
    requested.store(true);
    // One shot: the next of these signals gets the default action and ends the program.
    endSignals.stepAside();
}

}  // namespace

void installInterruptHandler() {
    // Ctrl-C is taken over whatever its action was; the other two only where not ignored.
    endSignals.install(onInterrupt, SIGINT);
}

bool interruptRequested() {
    return requested.load();
}

}  // namespace tavero::cli
