#include "cli/cli_run.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/interrupt.h"
#include "cli/progress_display.h"
#include "cli/report.h"
#include "convert/queue.h"

namespace tavero::cli {

namespace {

namespace fs = std::filesystem;
using window::TForm1;

// The file a row's task wrote, as its end named it; none for a row that failed.
std::string outputOf(const TForm1& form, int row) {
    std::string output = form.ListView1.item(row).outputFile;
    std::error_code ec;
    if (!output.empty() && !fs::is_regular_file(output, ec)) {
        output.clear();
    }
    return output;
}

// Follows the run for the terminal through its events: the progress display, and with --json
// each row as it ends, with the time its task took.
class RunFollower {
  public:
    RunFollower(TerminalPlatform& platform, TForm1& form, const Arguments& args)
        : form_(form),
          run_(convert::runOf(form)),
          args_(args),
          display_(platform.out, form, run_),
          started_(static_cast<std::size_t>(form.ListView1.count())),
          ended_(started_.size()),
          reported_(started_.size(), false) {
        convert::Run::Events& events = run_.events;
        events.rowStarted = [this](int row) { rowStarted(row); };
        events.rowProgress = [this](int row, const engine::TProgressInfo& info) {
            if (!args_.quiet) {
                display_.rowProgress(row, info);
            }
        };
        events.rowEnded = [this](int row, const engine::TTerminateInfo* info) {
            rowEnded(row, info);
        };
    }
    ~RunFollower() { run_.events = {}; }
    RunFollower(const RunFollower&) = delete;
    RunFollower& operator=(const RunFollower&) = delete;

    // With --json, the ticked rows that ended without the run's word (a source that could not be
    // read): once the run is over.
    void reportTheRest() {
        for (int row = 0; row < form_.ListView1.count(); ++row) {
            report(row);
        }
    }

  private:
    using Clock = std::chrono::steady_clock;

    bool known(int row) const {
        return row >= 0 && static_cast<std::size_t>(row) < started_.size();
    }

    void rowStarted(int row) {
        if (known(row)) {
            started_[static_cast<std::size_t>(row)] = Clock::now();
        }
        if (!args_.quiet) {
            display_.rowStarted(row);
        }
    }

    void rowEnded(int row, const engine::TTerminateInfo* info) {
        if (info != nullptr && known(row)) {
            ended_[static_cast<std::size_t>(row)] = Clock::now();
        }
        if (info != nullptr && !args_.quiet) {
            display_.rowEnded(row, *info);
        }
        report(row);
    }

    // Prints an ended ticked row as a JSON object, once.
    void report(int row) {
        if (!args_.json || !known(row)) {
            return;
        }
        const auto r = static_cast<std::size_t>(row);
        const window::TListItem& item = form_.ListView1.item(row);
        if (reported_[r] || item.status == window::RowStatus::None || item.status.running() ||
            !item.checked) {
            return;
        }
        reported_[r] = true;
        const double seconds = ended_[r] > started_[r]
                                   ? std::chrono::duration<double>(ended_[r] - started_[r]).count()
                                   : 0.0;
        printOut(endedRowJson(
            {item.status.caption(), item.caption, outputOf(form_, row), item.reason, seconds}));
    }

    const TForm1& form_;
    convert::Run& run_;
    const Arguments& args_;
    ProgressDisplay display_;
    std::vector<Clock::time_point> started_;
    std::vector<Clock::time_point> ended_;
    std::vector<bool> reported_;
};

// Runs the event loop until the run is over. Stop is pressed once: on Ctrl-C (the question is
// then answered Yes), or when the run rests after the libraries message, where the window waits
// for the user's Stop.
void waitForTheRun(TerminalPlatform& platform, TForm1& form) {
    const convert::Run& run = convert::runOf(form);
    bool stopPressed = false;
    while (!form.ButtonConvert.enabled()) {
        if (!stopPressed && (interruptRequested() || run.resting())) {
            stopPressed = true;
            form.ButtonStopSmall.userClick();
            continue;
        }
        if (convert::runWaitsOnlyForTick(form)) {
            // Nobody watches a terminal between rows: the tick the run waits for comes now.
            convert::TimerConvertAgainTimer(form);
        } else {
            platform.loop.waitForEvents(100);
        }
    }
}

// Every row's line on standard output (unless --json printed them as they ended), the reasons
// and notes on standard error, then the run's summary. Returns the exit status.
int reportRows(const TForm1& form, const Arguments& args, RunFollower& follower) {
    int status = kExitDone;
    std::string lines;
    std::string reasons;
    for (int row = 0; row < form.ListView1.count(); ++row) {
        const window::TListItem& item = form.ListView1.item(row);
        const std::string& cell = item.subItems[window::kStatus];
        const bool done = item.status == window::RowStatus::Done;
        if (item.checked && !done) {
            status = kExitRowFailed;
        }
        lines += reportLine({cell, item.caption, outputOf(form, row)});
        if (item.status != window::RowStatus::None && !done) {
            reasons += reportLine({cell, item.caption, item.reason});
        } else if (done && !item.note.empty()) {
            // What was changed to fit the encoder or the device, in the same place.
            reasons += reportLine({cell, item.caption, item.note});
        }
    }
    if (args.json) {
        follower.reportTheRest();
    } else {
        printOut(lines);
    }
    std::fputs(reasons.c_str(), stderr);
    std::fprintf(stderr, "%s\n", convert::runSummaryText(convert::runOf(form).counts()).c_str());
    return status;
}

}  // namespace

int convertRows(TerminalPlatform& platform, TForm1& form, const Arguments& args,
                std::function<std::unique_ptr<engine::TFFEncoder>()> makeEngine) {
    form.createEncoder = std::move(makeEngine);
    RunFollower follower(platform, form, args);
    installInterruptHandler();
    platform.dialogs.setStopAnswer([] { return interruptRequested(); });

    form.ButtonConvert.userClick();
    int status = kExitUsage;
    // A run that did not begin: the window has said why (no files, or the output folder). A run
    // that began may also have ended already, when every row failed before a conversion began;
    // its rows are reported.
    if (convert::runOf(form).begun()) {
        waitForTheRun(platform, form);
        status = reportRows(form, args, follower);
    }
    form.createEncoder = nullptr;
    return status;
}

}  // namespace tavero::cli
