// Lets the program end cleanly when it is told to from outside: SIGTERM (what a logout or a
// service manager sends) and SIGHUP (the terminal it was started from went away).
//
// The signal handler does nothing but write a byte to a pipe, which is safe in a handler; a
// QSocketNotifier on the pipe calls onSignal on the user-interface thread, where anything may be
// done. After the first of these signals the handler steps aside, so a second one ends the
// program at once with the system's default action. A signal that was ignored when the watcher
// was made (a program started with nohup) stays ignored. The destructor puts back the handlers
// that were there before.
//
// One watcher at a time. Make and destroy it on the thread that runs the QApplication.
#pragma once

#include <signal.h>

#include <array>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace tavero::desktop {

class TerminationWatcher {
  public:
    // The signals watched.
    static constexpr std::array<int, 2> kSignals{SIGTERM, SIGHUP};

    explicit TerminationWatcher(std::function<void()> onSignal);
    ~TerminationWatcher();
    TerminationWatcher(const TerminationWatcher&) = delete;
    TerminationWatcher& operator=(const TerminationWatcher&) = delete;

  private:
    void readPipe();

    std::function<void()> onSignal_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tavero::desktop
