// The deterministic test platform: an event loop with a virtual clock, scripted dialogs, a
// recording shell, an in-memory settings backend that can be told to fail, and fixed system facts.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace tavero::testing {

// Timers fire only when the virtual clock is advanced. Work posted from other threads runs when
// the test thread processes events.
class TestEventLoop : public platform::EventLoop {
  public:
    TestEventLoop();

    void post(std::function<void()> fn) override;
    void invokeAndWait(std::function<void()> fn) override;
    void processPendingEvents() override;
    void waitForEvents(int maxMs) override;
    bool isUiThread() const override;
    TimerId startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(TimerId id) override;
    int run() override;
    void quit(int exitCode) override;

    // Virtual time in milliseconds since the loop was made.
    int64_t now() const override { return now_; }
    // Moves the clock forward, firing due timers in order and running posted work between ticks.
    void advance(int64_t ms);
    // Processes events until pred holds. When nothing is posted for a moment and a timer is
    // active, the clock jumps to the next timer. Returns false if pred still fails after
    // `maxVirtualMs` of virtual time or `maxRealSeconds` of waiting for other threads.
    bool runUntil(const std::function<bool()>& pred, int64_t maxVirtualMs = 600000,
                  int maxRealSeconds = 120);
    int activeTimerCount() const { return static_cast<int>(timers_.size()); }
    bool quitRequested() const { return quit_; }
    int exitCode() const { return exitCode_; }
    // Number of processPendingEvents calls, to see that a loop let the interface breathe.
    int processCalls() const { return processCalls_; }

  private:
    struct Timer {
        int intervalMs;
        int64_t due;
        std::function<void()> tick;
    };
    bool runPosted();
    std::thread::id uiThread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> posted_;
    std::map<TimerId, Timer> timers_;
    TimerId lastTimer_ = 0;
    int64_t now_ = 0;
    bool quit_ = false;
    int exitCode_ = 0;
    int processCalls_ = 0;
};

struct ShownMessage {
    std::string text;
    std::string caption;
    platform::MessageIcon icon;
};

// Dialog answers are scripted in advance; what was shown is recorded.
class TestDialogs : public platform::Dialogs {
  public:
    void messageBox(const std::string& text, const std::string& caption,
                    platform::MessageIcon icon) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::optional<std::vector<std::string>> openFiles(
        const platform::OpenFilesRequest& request) override;
    std::optional<std::string> pickFolder(const platform::FolderRequest& request) override;

    std::vector<ShownMessage> messages;
    std::vector<ShownMessage> questions;
    std::vector<platform::OpenFilesRequest> openRequests;
    std::vector<platform::FolderRequest> folderRequests;

    // Answers, used front first; an empty queue answers No / Cancel.
    std::deque<bool> yesNoAnswers;
    std::deque<std::optional<std::vector<std::string>>> openAnswers;
    std::deque<std::optional<std::string>> folderAnswers;
    // Run while a dialog is "open", to act in the middle of a modal wait.
    std::function<void()> whileOpen;
    std::function<void(const ShownMessage&)> onMessage;
};

// Records what it was asked to open, and as what; each open answers with `opens`.
class TestShell : public platform::Shell {
  public:
    bool open(const std::string& target, platform::OpenTarget kind) override {
        opened.push_back(target);
        openedAs.push_back(kind);
        return opens;
    }
    void notify(const std::string& title, const std::string& text) override {
        notices.push_back(ShownMessage{text, title, platform::MessageIcon::Information});
    }
    std::vector<std::string> opened;
    std::vector<platform::OpenTarget> openedAs;  // beside `opened`, one for each
    bool opens = true;                           // false: the desktop could not open it
    std::vector<ShownMessage> notices;           // text, and the title as caption
};

// A settings store in memory. Values keep their type; a commit happens at closeKey.
class MemorySettings : public platform::SettingsBackend {
  public:
    using Value = std::variant<std::string, int32_t>;

    Status openKey(const std::string& key) override;
    Status readString(const std::string& name, std::string& value) override;
    Status readInt(const std::string& name, int32_t& value) override;
    Status writeString(const std::string& name, const std::string& value) override;
    Status writeInt(const std::string& name, int32_t value) override;
    Status closeKey() override;

    std::map<std::string, Value> values;  // the stored values
    std::string lastKey;
    bool failOpen = false;
    bool failWrites = false;
    int openCount = 0;
    int closeCount = 0;

  private:
    std::map<std::string, Value> pending_;
    bool open_ = false;
};

class TestSystemInfo : public platform::SystemInfo {
  public:
    std::string programFolder() const override { return folder; }
    char decimalSeparator() const override { return separator; }
    int windowsMajorVersion() const override { return windowsMajor; }
    bool hasScreenFont(const std::string& family) const override;

    std::string folder = "/opt/tavero/";
    char separator = '.';
    int windowsMajor = 0;
    std::vector<std::string> fonts;
};

// A run log in memory: the lines of the run written last, and the file latestLog() names. With
// `openFailure` set, no run can be logged, for that reason.
class TestRunLog : public platform::RunLogSink {
  public:
    bool open() override {
        lines.clear();
        return openFailure.empty();
    }
    void write(const std::string& line) override { lines.push_back(line); }
    void close() override {}
    std::string latestLog() const override { return latest; }
    std::string failure() const override { return openFailure; }

    std::vector<std::string> lines;
    std::string latest;  // empty: no run has been logged yet
    std::string openFailure;
};

// All of the above, bundled.
struct TestPlatform {
    TestEventLoop loop;
    TestDialogs dialogs;
    TestShell shell;
    MemorySettings settings;
    TestSystemInfo system;
    platform::Platform platform{loop, dialogs, shell, settings, system};
};

}  // namespace tavero::testing
