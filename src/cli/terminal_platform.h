// The terminal platform: an event loop of our own with real-time timers, dialogs that answer
// from the command line and report on standard error, a shell that opens nothing, a settings
// backend that stores nothing, and the facts of the running system.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace tavero::cli {

// Standard error shared by the messages and the progress display: a progress line drawn in
// place is wiped before anything else is written. Texts often carry a file's name: they are
// written as terminalText (cli/report.h) shows them, so that no name can drive the terminal.
class TerminalOutput {
  public:
    explicit TerminalOutput(std::FILE* stream);
    bool isTerminal() const { return terminal_; }
    // Writes a whole line (a newline is added).
    void line(const std::string& text);
    // Draws `text` in place of the current progress line (terminals only).
    void progress(const std::string& text);
    // Ends the progress line so that it stays on screen.
    void keepProgress();

  private:
    void wipe();
    std::FILE* stream_;
    bool terminal_ = false;
    bool progressShown_ = false;
};

class TerminalEventLoop : public platform::EventLoop {
  public:
    TerminalEventLoop();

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
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::chrono::milliseconds interval;
        Clock::time_point due;
        std::function<void()> tick;
        bool ticking = false;
    };
    void runDueTimers();
    std::optional<Clock::time_point> nextDue() const;

    std::thread::id uiThread_;
    std::mutex mutex_;  // guards posted_ and quit_
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    bool quit_ = false;
    int exitCode_ = 0;
    // Timers are touched on the user-interface thread only.
    std::map<TimerId, Timer> timers_;
    TimerId lastTimer_ = 0;
};

class TerminalDialogs : public platform::Dialogs {
  public:
    explicit TerminalDialogs(TerminalOutput& out) : out_(out) {}

    // Paths the file-open dialog answers with (once).
    void setFiles(std::vector<std::string> paths) { files_ = std::move(paths); }
    // Whether the user asked to stop (Ctrl-C): the stop question is answered from it.
    void setStopAnswer(std::function<bool()> answer) { stopAnswer_ = std::move(answer); }

    void messageBox(const std::string& text, const std::string& caption,
                    platform::MessageIcon icon) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::optional<std::vector<std::string>> openFiles(
        const platform::OpenFilesRequest& request) override;
    std::optional<std::string> pickFolder(const platform::FolderRequest& request) override;

  private:
    TerminalOutput& out_;
    std::optional<std::vector<std::string>> files_;
    std::function<bool()> stopAnswer_;
};

// A terminal session has no desktop to open things with: every open reports failure.
class TerminalShell : public platform::Shell {
  public:
    bool open(const std::string& target, platform::OpenTarget kind) override;
};

// The command line reads no stored settings and writes none.
class NoSettings : public platform::SettingsBackend {
  public:
    Status openKey(const std::string& key) override;
    Status readString(const std::string& name, std::string& value) override;
    Status readInt(const std::string& name, int32_t& value) override;
    Status writeString(const std::string& name, const std::string& value) override;
    Status writeInt(const std::string& name, int32_t value) override;
    Status closeKey() override;
};

class TerminalSystemInfo : public platform::SystemInfo {
  public:
    TerminalSystemInfo();
    std::string programFolder() const override { return programFolder_; }
    char decimalSeparator() const override { return decimalSeparator_; }
    int windowsMajorVersion() const override { return 0; }
    bool hasScreenFont(const std::string&) const override { return false; }

  private:
    std::string programFolder_;
    char decimalSeparator_ = '.';
};

// Everything bundled.
struct TerminalPlatform {
    TerminalOutput out{stderr};
    TerminalEventLoop loop;
    TerminalDialogs dialogs{out};
    TerminalShell shell;
    NoSettings settings;
    TerminalSystemInfo system;
    platform::Platform platform{loop, dialogs, shell, settings, system};
};

}  // namespace tavero::cli
