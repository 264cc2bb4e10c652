// The log of a conversion run, in plain text: when and with what the run began, the output
// options record of each task, the media libraries' warnings, each row's outcome and reason,
// and the run's summary. Written through the form's runLog sink, when it has one.
#pragma once

#include <string>
#include <vector>

#include "window/forms.h"

namespace tavero::convert {

// Starts the run's log. When it cannot be kept, the status bar's first panel says so, and why,
// the first time: kNoLogText and the log's failure.
void logRunStarted(window::TForm1& form);
inline constexpr const char* kNoLogText = "No log is kept: ";
// Row `row`'s task is about to start with form.OutputOptions.
void logTaskStarting(window::TForm1& form, int row, const std::string& output);
// Row `row` has ended: its status, reason and file are in the list; `messages` are the media
// libraries' own.
void logRowEnded(window::TForm1& form, int row, const std::vector<std::string>& messages);
// The run has ended (completed, or stopped when `stopped`).
void logRunEnded(window::TForm1& form, bool stopped);

}  // namespace tavero::convert
