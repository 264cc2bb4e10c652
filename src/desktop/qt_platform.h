// The desktop as Qt provides it: the user-interface event loop and its timers, message boxes, the
// file-open dialog and folder picker, the shell's "open" and a few facts about the system.
//
// QtEventLoop needs a QApplication that outlives it; construct every object here on the thread
// that runs the QApplication.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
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

// The URL the desktop's opener is given for target: an address as written, a path always as a
// local file (made absolute), however much of it reads like a scheme.
QUrl shellUrl(const QString& target, platform::OpenTarget kind);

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

// Opens documents and addresses with the desktop's default programs. Notices go to the system
// tray's message bubble where the desktop has a tray, and the window asks for attention in the
// task bar; while one of the program's windows is active there is no notice.
class QtShell : public platform::Shell {
  public:
    QtShell();
    ~QtShell() override;
    bool open(const std::string& target, platform::OpenTarget kind) override;
    void notify(const std::string& title, const std::string& text) override;

    // The window that asks for attention; the notice shows no matter which window is active
    // while unset.
    void setWindow(QWidget* window) { window_ = window; }
    // How many notices were given (not skipped because the program was in front).
    int noticeCount() const { return notices_; }

  private:
    QPointer<QWidget> window_;
    std::unique_ptr<QObject> trayOwner_;
    int notices_ = 0;
};

class QtSystemInfo : public platform::SystemInfo {
  public:
    std::string programFolder() const override;
    char decimalSeparator() const override;
    int windowsMajorVersion() const override;
    bool hasScreenFont(const std::string& family) const override;
};

}  // namespace tavero::desktop
