#include "desktop/termination_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

#include "platform/end_signals.h"

namespace tavero::desktop {

namespace {

platform::EndSignals<TerminationWatcher::kSignals.size()> endSignals{TerminationWatcher::kSignals};
// What the handler may touch besides the set: a lock-free atomic.
std::atomic<int> pipeWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int) {
    const int savedErrno = errno;
    // The next signal of either kind gets the default action: a program that does not end after
    // the first can still be ended.
    endSignals.stepAside();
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

    // While the handler runs, the other signal waits; it then meets the default action.
    endSignals.install(onTerminationSignal);
}

TerminationWatcher::~TerminationWatcher() {
    endSignals.restore();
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
