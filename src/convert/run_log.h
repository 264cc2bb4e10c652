// The log of a conversion run, in plain text: when and with what the run began, the output
// options record of each task, the media libraries' warnings, each row's outcome and reason,
// and the run's summary. Written through the form's runLog sink, when it has one.
#pragma once

#include <string>
#include <vector>

#include "convert/output_options.h"
#include "convert/run_figures.h"
#include "window/forms.h"

namespace tavero::convert {

// Starts the run's log. When it cannot be kept, the status bar's first panel says so, and why,
// the first time (`failureShown` then becomes true): kNoLogText and the log's failure.
void logRunStarted(window::TForm1& form, bool& failureShown);
inline constexpr const char* kNoLogText = "No log is kept: ";
// Row `row`'s task is about to start, as `task` prepared it: its output and its record.
void logTaskStarting(window::TForm1& form, int row, const PreparedTask& task);
// Row `row` has ended: its status, reason and file are in the list; `messages` are the media
// libraries' own.
void logRowEnded(window::TForm1& form, int row, const std::vector<std::string>& messages);
// The run has ended (completed, or stopped when `stopped`) with `counts`.
void logRunEnded(window::TForm1& form, const RunTally& counts, bool stopped);

}  // namespace tavero::convert
