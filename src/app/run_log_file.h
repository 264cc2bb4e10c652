// The run log on disk. Either the one file a user named (each run writes it anew), or a folder
// where each run gets a file of its own, "run-YYYYMMDD-HHMMSS.log", of which only the newest few
// are kept.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace tavero::app {

// Where the desktop program keeps its run logs: $XDG_STATE_HOME/tavero, else
// ~/.local/state/tavero.
std::string defaultLogFolder();

class RunLogFile : public platform::RunLogSink {
  public:
    // How many runs' logs a folder keeps.
    static constexpr int kKeptRuns = 10;

    static RunLogFile namedFile(std::string path);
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

  private:
    RunLogFile(std::string file, std::string folder);
    // Removes the oldest logs of the folder beyond kKeptRuns.
    void removeOldRuns() const;

    std::string file_;    // the named file, or the current run's file in the folder
    std::string folder_;  // empty for a named file
    std::FILE* out_ = nullptr;
};

}  // namespace tavero::app
