// The source list: Add Files with its add run, and the list commands.
#pragma once

#include <cstdint>
#include <string>

#include "window/forms.h"

namespace tavero::sources {

// A duration in microseconds as hh:mm:ss; hours do not wrap and fractions are dropped.
std::string FormatDuration(int64_t microseconds);

// Connects Add Files, Remove, Clear All, Check All and Uncheck All to their handlers.
void connectSourceHandlers(window::TForm1& form);

}  // namespace tavero::sources
