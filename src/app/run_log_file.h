// The run log on disk. Either the one file a user named (each run writes it anew), or a folder
// where each run gets a file of its own, "run-YYYYMMDD-HHMMSS.log", of which only the newest few
// are kept.
//
// Every log this program writes starts with the line kRunLogFirstLine. It is how the program
// tells its own logs from a user's files: only such a file is ever written over or removed.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace tavero::app {

// The first line of every run log this program writes, and of nothing else it writes.
inline constexpr const char* kRunLogFirstLine = "Tavero run log, format 1";

// Where the desktop program keeps its run logs: $XDG_STATE_HOME/tavero, else
// ~/.local/state/tavero.
std::string defaultLogFolder();

// Whether `path` is a regular file (not a link to one) that starts with kRunLogFirstLine.
bool isRunLog(const std::string& path);

// Whether a named log may be written at `path` (absolute). It may be a new name in a folder that
// can be written into, or a log this program wrote; a link leads to the file it names.
struct NamedLogCheck {
    std::string path;     // where the log goes: `path`, or the file its link leads to
    std::string refusal;  // why no log may be written there ("it is a folder"); empty when one may
};
NamedLogCheck checkNamedLog(const std::string& path);

class RunLogFile : public platform::RunLogSink {
  public:
    // How many runs' logs a folder keeps.
    static constexpr int kKeptRuns = 10;

    // A named file: a new file is written as the run goes; an earlier log of this program is
    // replaced only once the new one is complete (written beside it, then renamed over it). Any
    // other file there is left as it is, and the run is not logged.
    static RunLogFile namedFile(std::string path);
    // A file of its own for each run in `folder` (made when missing). After each new log, the
    // oldest logs of this program beyond kKeptRuns are removed, unless the folder is a link or
    // another user's.
    static RunLogFile inFolder(std::string folder);
    ~RunLogFile() override;
    RunLogFile(RunLogFile&& other) noexcept;
    RunLogFile& operator=(RunLogFile&&) = delete;
    RunLogFile(const RunLogFile&) = delete;
    RunLogFile& operator=(const RunLogFile&) = delete;

    bool open() override;
    void write(const std::string& line) override;
    void close() override;
    std::string latestLog() const override;
    std::string failure() const override { return failure_; }

  private:
    RunLogFile(std::string file, std::string folder);
    bool openNamed();
    bool openInFolder();
    // Starts the log on an open descriptor with its first line.
    bool start(int fd);
    // Notes the first failure of the run's log.
    void fail(const std::string& what, int error);
    // Removes the oldest logs of the folder beyond kKeptRuns.
    void removeOldRuns() const;

    std::string file_;     // the named file, or the current run's file in the folder
    std::string folder_;   // empty for a named file
    std::string writing_;  // where a named log is written until it replaces an earlier one
    std::string failure_;
    std::FILE* out_ = nullptr;
};

}  // namespace tavero::app
