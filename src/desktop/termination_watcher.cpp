#include "desktop/termination_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace tavero::desktop {

namespace {

// What the handler may touch: lock-free atomics only.
std::atomic<int> pipeWriteEnd{-1};
std::array<std::atomic<bool>, TerminationWatcher::kSignals.size()> handlerInstalled{};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void onTerminationSignal(int) {
    const int savedErrno = errno;
    // The next signal of either kind gets the default action: a program that does not end after
    // the first can still be ended.
    for (std::size_t i = 0; i < TerminationWatcher::kSignals.size(); ++i) {
        if (handlerInstalled[i].load()) {
            struct sigaction fallBack {};
            fallBack.sa_handler = SIG_DFL;
            sigemptyset(&fallBack.sa_mask);
            sigaction(TerminationWatcher::kSignals[i], &fallBack, nullptr);
        }
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeWriteEnd.load(), &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationWatcher::TerminationWatcher(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // the signals keep their default action
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    pipeWriteEnd.store(writeEnd_);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readPipe(); });

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // While the handler runs, the other signal waits; it then meets the default action.
    for (const int watched : kSignals) {
        sigaddset(&action.sa_mask, watched);
    }
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (sigaction(kSignals[i], nullptr, &previous_[i]) != 0 ||
            previous_[i].sa_handler == SIG_IGN) {
            continue;
        }
        handlerInstalled[i].store(true);
        installed_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
        handlerInstalled[i].store(installed_[i]);
    }
}

TerminationWatcher::~TerminationWatcher() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (installed_[i]) {
            sigaction(kSignals[i], &previous_[i], nullptr);
            handlerInstalled[i].store(false);
        }
    }
    pipeWriteEnd.store(-1);
    notifier_.reset();
    if (readEnd_ >= 0) {
        ::close(readEnd_);
        ::close(writeEnd_);
    }
}

void TerminationWatcher::readPipe() {
    char bytes[16];
    bool signalled = false;
    while (::read(readEnd_, bytes, sizeof bytes) > 0) {
        signalled = true;
    }
    if (signalled && onSignal_) {
        onSignal_();
    }
}

}  // namespace tavero::desktop
