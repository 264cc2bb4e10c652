// How fast the running row converts: the speed against real time in the status bar's third panel
// ("3.2x") and the row's time left in the fourth ("Time Left : 00:01:23"), from the engine's
// progress figures and the event loop's clock. Both panels are empty while no task runs.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::convert {

// Media time converted per wall time, with one decimal and an "x" ("3.2x"); empty when either
// is not positive.
std::string speedText(int64_t convertedUs, int64_t elapsedMs);

// "Time Left : hh:mm:ss" for the rest of the row at the pace so far; empty without a positive
// total or before anything has been converted.
std::string timeLeftText(int64_t convertedUs, int64_t totalUs, int64_t elapsedMs);

// The row's task has started: the pace is measured from now.
void startConversionPace(window::TForm1& form);
// Shows speed and time left for a progress event of the running task.
void showConversionPace(window::TForm1& form, const engine::TProgressInfo& info);
// The task or the run has ended: empties both panels.
void clearConversionPace(window::TForm1& form);

inline constexpr std::size_t kSpeedPanel = 2;
inline constexpr std::size_t kTimeLeftPanel = window::kTimeLeftPanel;

}  // namespace tavero::convert
