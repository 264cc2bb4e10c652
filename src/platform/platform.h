// Interfaces to what the desktop gives a program: the user-interface event loop and its timers,
// message boxes and questions, the file-open dialog, the folder picker, the shell's "open", a typed
// settings backend and a few facts about the system. The Qt front end, the terminal front end and
// the tests each provide one implementation.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavero::platform {

// The user-interface thread's event loop. Unless a member says otherwise, call it on that thread.
class EventLoop {
  public:
    using TimerId = int;

    virtual ~EventLoop() = default;

    // Queues fn to run on the user-interface thread. Any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn on the user-interface thread and returns once it has run. Any thread; on the
    // user-interface thread itself fn runs at once.
    virtual void invokeAndWait(std::function<void()> fn) = 0;
    // Runs what is pending (posted work, due timers, window events) and returns.
    virtual void processPendingEvents() = 0;
    // Waits until posted work arrives or about `maxMs` milliseconds pass, then processes what is
    // pending. Used by loops that wait for another thread without spinning.
    virtual void waitForEvents(int maxMs) = 0;
    // True on the user-interface thread. Any thread.
    virtual bool isUiThread() const = 0;

    // A repeating timer: tick runs every intervalMs on the user-interface thread until stopped.
    virtual TimerId startTimer(int intervalMs, std::function<void()> tick) = 0;
    virtual void stopTimer(TimerId id) = 0;

    // Runs the loop until quit; returns the exit code given to quit.
    virtual int run() = 0;
    virtual void quit(int exitCode) = 0;

    // Milliseconds on a clock that only moves forward, the clock the loop's timers keep; for
    // measuring how long something took. Any thread.
    virtual int64_t now() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

enum class MessageIcon { Information, Question, Warning, Error };

struct OpenFilesRequest {
    // Filter in "Description|patterns|Description|patterns|" form; patterns separated by ';'
    // with optional blanks.
    std::string filter;
    int filterIndex = 1;  // 1-based, the preselected choice
    bool multiSelect = false;
    bool fileMustExist = true;
    bool hideReadOnly = true;
    bool resizable = true;
};

struct FolderRequest {
    std::string headline;
    std::string preselect;  // folder to preselect; a text that is no folder preselects nothing
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A modal message box with an OK button.
    virtual void messageBox(const std::string& text, const std::string& caption,
                            MessageIcon icon) = 0;
    // A modal question with Yes and No; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
    // The file-open dialog; nullopt when cancelled. Paths come in the order the user chose them.
    virtual std::optional<std::vector<std::string>> openFiles(const OpenFilesRequest& request) = 0;
    // The folder picker; nullopt when cancelled.
    virtual std::optional<std::string> pickFolder(const FolderRequest& request) = 0;
};

// What Shell::open is given. A path names a file or a folder, whatever its text looks like
// ("clip:final.mp4" is a file's name, not an address); an address is a web or mailto: address
// with its scheme.
enum class OpenTarget { Path, Address };

// The desktop shell's "open": a document, a folder, a web address or a mailto: address with its
// default program.
class Shell {
  public:
    virtual ~Shell() = default;
    // Hands target to the desktop's opener and returns without waiting for the program it starts.
    // False when the desktop reports that it could not open it (no opener installed, no program
    // for that kind of file or address); true when the desktop took it, which does not promise
    // that the program it started will manage.
    virtual bool open(const std::string& target, OpenTarget kind) = 0;
    // A passing notice of the desktop (a notification bubble) for a user who is looking at another
    // window; nothing when the program's own window is the active one or the desktop has no such
    // notices. Does not wait.
    virtual void notify(const std::string& title, const std::string& text) {
        (void)title;
        (void)text;
    }
};

// A typed per-user settings store: string and 32-bit integer values under one key.
class SettingsBackend {
  public:
    enum class Status { Ok, Missing, WrongType, Failed };

    virtual ~SettingsBackend() = default;
    // Opens the key, creating it when missing.
    virtual Status openKey(const std::string& key) = 0;
    virtual Status readString(const std::string& name, std::string& value) = 0;
    virtual Status readInt(const std::string& name, int32_t& value) = 0;
    virtual Status writeString(const std::string& name, const std::string& value) = 0;
    virtual Status writeInt(const std::string& name, int32_t value) = 0;
    // Closes the key; what was written is stored as a whole or not at all.
    virtual Status closeKey() = 0;
};

// Where the log of a conversion run goes: plain text lines, kept where the front end chose (a
// file of its own for each run, or the file a user named).
class RunLogSink {
  public:
    virtual ~RunLogSink() = default;
    // Starts the log of a new run; false when it cannot be written (the run goes on unlogged).
    virtual bool open() = 0;
    // Adds one line (without its newline) and makes it reach the file.
    virtual void write(const std::string& line) = 0;
    virtual void close() = 0;
    // The file of the latest run's log; empty when no run has been logged yet.
    virtual std::string latestLog() const = 0;
    // Why the latest run's log is not kept whole, in words that name the file or folder: it
    // could not be started, or a line or its end could not be written. Empty when all went well
    // and before the first run.
    virtual std::string failure() const = 0;
};

// Facts about the system the program runs on.
class SystemInfo {
  public:
    virtual ~SystemInfo() = default;
    // The running program's folder with its trailing separator.
    virtual std::string programFolder() const = 0;
    // The user's locale decimal separator.
    virtual char decimalSeparator() const = 0;
    // Operating system major version on Windows; 0 elsewhere.
    virtual int windowsMajorVersion() const = 0;
    virtual bool hasScreenFont(const std::string& family) const = 0;
};

// Everything a front end hands to the program.
struct Platform {
    EventLoop& loop;
    Dialogs& dialogs;
    Shell& shell;
    SettingsBackend& settings;
    SystemInfo& system;
};

}  // namespace tavero::platform
