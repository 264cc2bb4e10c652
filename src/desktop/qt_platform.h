// The desktop as Qt provides it: the user-interface event loop and its timers, message boxes, the
// file-open dialog and folder picker, the shell's "open" and a few facts about the system.
//
// QtEventLoop needs a QApplication that outlives it; construct every object here on the thread
// that runs the QApplication.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace tavero::desktop {

class QtEventLoop : public platform::EventLoop {
  public:
    QtEventLoop();
    ~QtEventLoop() override;

    void post(std::function<void()> fn) override;
    void invokeAndWait(std::function<void()> fn) override;
    void processPendingEvents() override;
    void waitForEvents(int maxMs) override;
    bool isUiThread() const override;
    TimerId startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(TimerId id) override;
    int run() override;
    void quit(int exitCode) override;

  private:
    // Owns the timers, so that a timer stopped from its own tick is deleted later, not under it.
    std::unique_ptr<QObject> timerOwner_;
    std::map<TimerId, QObject*> timers_;
    TimerId lastTimer_ = 0;
};

// Turns "Description|*.a;*.b; *.c|..." into Qt's name filters "Description (*.a *.b *.c)".
QStringList qtNameFilters(const std::string& filter);

class QtDialogs : public platform::Dialogs {
  public:
    void messageBox(const std::string& text, const std::string& caption,
                    platform::MessageIcon icon) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::optional<std::vector<std::string>> openFiles(
        const platform::OpenFilesRequest& request) override;
    std::optional<std::string> pickFolder(const platform::FolderRequest& request) override;

    // The window the dialogs belong to; the active window when unset.
    void setOwner(QWidget* owner) { owner_ = owner; }

  private:
    QWidget* owner() const;
    QPointer<QWidget> owner_;
};

class QtShell : public platform::Shell {
  public:
    void open(const std::string& target) override;
};

class QtSystemInfo : public platform::SystemInfo {
  public:
    std::string programFolder() const override;
    char decimalSeparator() const override;
    int windowsMajorVersion() const override;
    bool hasScreenFont(const std::string& family) const override;
};

}  // namespace tavero::desktop
