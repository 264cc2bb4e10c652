// What a run shows of its figures: the progress bar, the size, speed and time-left panels of the
// status bar, a converting row's Status and Frames cells, and the texts that say where the run
// stands and how it ended. The run (run.h) keeps the figures; this file only turns them into what
// the window shows, with one rule for every number of rows at once:
//
// - With one row at a time the bar, the size and the speed follow the converting row: the bar is
//   its percentage, the size what it has written, the speed its own. With rows side by side they
//   follow the whole run, and each converting row's cell adds its own size.
// - The time left always covers the run: the rest of the converting rows and the listed lengths
//   of the ticked rows not reached yet, at the run's pace so far.
// - Speed and time left show only while a row converts, and only once what they follow has
//   reported progress; the time left only while every converting row's length is known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::convert {

// The status bar's panels during a run: where it stands (then how it ended), the size written,
// the speed and the time left.
inline constexpr std::size_t kSummaryPanel = 0;
inline constexpr std::size_t kSizePanel = 1;
inline constexpr std::size_t kSpeedPanel = 2;
inline constexpr std::size_t kTimeLeftPanel = window::kTimeLeftPanel;
// The first panel while the run is paused.
inline constexpr const char* kPausedText = "Paused";

// One slot's row and what its task has reported of it.
struct RowFigures {
    int row = -1;             // the row it converts or last converted; -1 for none
    bool running = false;     // its task runs (until the task's own end)
    bool reported = false;    // a progress event has come for this row
    int64_t convertedUs = 0;  // media time converted
    int64_t totalUs = -1;     // the row's length as the engine knows it; not positive: unknown
    int64_t bytes = 0;        // written so far
    int64_t startTime = -1;   // when its task started, on the event loop's clock (ms)
};

// The whole run's figures.
struct RunFigures {
    int slotCount = 1;           // rows converting at once at most
    std::vector<int64_t> rowUs;  // each row's length (-1 for a row outside the run)
    int64_t endedUs = 0;         // the lengths of the rows that have ended
    int64_t endedBytes = 0;      // what the ended rows wrote
    int64_t startTime = -1;      // when the run started (ms); -1 before the first run
    int64_t pausedAt = -1;       // when Pause was chosen (ms); -1 while not paused
    int fileCount = 0;           // rows ticked when the run started
    int filesTaken = 0;          // of those, the rows taken up so far
};

// How the rows of a run ended.
struct RunTally {
    int done = 0;
    int fail = 0;
    int abort = 0;
};

// The time the run has gone on, pauses and the Stop question left out (ms).
int64_t runElapsedMs(const RunFigures& run, int64_t now);

// A progress event of a slot's row: its Status and Frames cells ("45%", "45%  12 MBytes" with
// rows side by side; the time converted when the source has no length).
void showRowProgress(window::TForm1& form, const RunFigures& run, const RowFigures& row,
                     const engine::TProgressInfo& info);
// The bar and the size, speed and time-left panels for the figures as they stand (see the rule
// above); `slotRows` are the rows of the run's slots.
void showRunFigures(window::TForm1& form, const RunFigures& run,
                    const std::vector<RowFigures>& slotRows, int64_t now);
// Empties the speed and time-left panels: no row converts.
void clearRunPace(window::TForm1& form);

// The size panel's text: bytes in whole megabytes (10^6), halves rounded to even.
std::string fileSizeText(int64_t bytes);
// Media time converted per wall time, with one decimal and an "x" ("3.2x"); empty when either
// is not positive.
std::string speedText(int64_t convertedUs, int64_t elapsedMs);
// "Time Left : hh:mm:ss" for the rest at the pace so far; empty without a positive total or
// before anything has been converted.
std::string timeLeftText(int64_t convertedUs, int64_t totalUs, int64_t elapsedMs);
// Where the run stands, "File 3 of 7" ("File 3 of 7 (2 at once)" while rows convert side by
// side): the ticked rows taken up so far of those ticked at the start.
std::string runPositionText(const RunFigures& run, int converting);
// How a run's rows ended, "3 Done, 1 Fail" (", 1 Abort" when one was stopped): shown in the
// first panel when the run ends and in the desktop's notice.
std::string runSummaryText(const RunTally& counts);

}  // namespace tavero::convert
