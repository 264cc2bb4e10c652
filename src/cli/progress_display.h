// The progress of the running row on standard error: on a terminal one line per row, redrawn in
// place, with where the run stands ("3/7"), percent, frames, size so far, speed and time left;
// elsewhere plain lines, at most one a second, so that logs stay readable.
#pragma once

#include <chrono>
#include <string>

#include "cli/terminal_platform.h"
#include "convert/run.h"
#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::cli {

class ProgressDisplay {
  public:
    ProgressDisplay(TerminalOutput& out, const window::TForm1& form, const convert::Run& run)
        : out_(out), form_(form), run_(run) {}

    // The run's events. One row at a time: a line for the converting row, redrawn, and its end.
    // Rows side by side: one line for the whole run (as the window's bars show it) and a line
    // for each row as it ends.
    void rowStarted(int row);
    void rowProgress(int row, const engine::TProgressInfo& info);
    void rowEnded(int row, const engine::TTerminateInfo& info);

    // The progress line of one event; `elapsed` is the time since the task started.
    static std::string describe(const std::string& name, const engine::TProgressInfo& info,
                                std::chrono::milliseconds elapsed);

  private:
    using Clock = std::chrono::steady_clock;
    bool sideBySide() const { return run_.slotCount() > 1; }
    void progress(const engine::TProgressInfo& info);
    void terminated(const engine::TTerminateInfo& info);
    void runProgress();
    void sideRowEnded(int row, const engine::TTerminateInfo& info);
    std::string rowName() const;
    // "3/7  ": the ticked rows the run has taken up of those it converts; empty outside a run.
    std::string position() const;

    TerminalOutput& out_;
    const window::TForm1& form_;
    const convert::Run& run_;
    int row_ = -1;  // the converting row, one row at a time
    Clock::time_point started_ = Clock::now();
    Clock::time_point lastPlainLine_{};
    bool shownForRow_ = false;
    engine::TProgressInfo last_;
    bool haveLast_ = false;
};

}  // namespace tavero::cli
