// What the source list tells about a row beyond its cells: a hint that names the row's source,
// the file its task wrote and why it failed; and, on a double click on a row that reads "Fail"
// or "Error", a message with that reason.
#pragma once

#include <string>

#include "window/forms.h"

namespace tavero::app {

// The row's hint, one line each and only the lines that apply: "Source: <path>", then
// "Output: <file>" once its task has written one, then "<status>: <reason>" when the row says
// why it failed ("Fail", "Error" or "Abort"; "Reason" under any other status).
std::string rowInfoTip(const window::TListItem& item);

// Whether a double click on the row explains why it failed: it failed ("Fail" or "Error"), and
// not by the user's own stop.
bool failureToExplain(const window::TListItem& item);

// What a double click on a failed row says: its reason, or a general text when it has none.
std::string failedRowMessage(const window::TListItem& item);

// Gives ListView1 its rows' hints.
void connectRowDetails(window::TForm1& form);

}  // namespace tavero::app
