// The conversion queue's handlers: Convert Now !, the row-to-row timer, the encoder's progress
// and terminate events, Stop, and the list's run commands (Skip Current File, Pause, Resume,
// Tick Failed Rows Only).
//
// A run converts the ticked rows top to bottom, one at a time, or with Simultaneous conversions
// above 1 up to that many at once in list order. Convert Now ! checks the list and the output
// folder here; the run itself is the form's Run (run.h), to which every other handler forwards.
// What the run shows is in run_figures.h, what it locks in run_controls.h; the volume slider,
// whose setting the conversion reads, is in volume.h. Every handler runs on the user-interface
// thread.
#pragma once

#include <string>

#include "convert/run.h"
#include "convert/run_controls.h"
#include "convert/run_figures.h"
#include "convert/volume.h"
#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::convert {

// Makes the form's run and connects Convert Now !, Stop, the queue's timer, the run commands,
// the volume slider and the encoder's events.
void connectConvertHandlers(window::TForm1& form);

// Click of ButtonConvert: checks the list and the output folder, then begins the run: locks the
// controls and starts the first row (the first rows, one per slot, with rows side by side).
void ButtonConvertClick(window::TForm1& form);
// Moves to the next row and starts it (or passes it when it is not ticked or cannot be prepared).
void ConvertNextItem(window::TForm1& form);
// Tick of TimerConvertAgain: waits while a task runs or the engine has not yet finished with it,
// then takes the next row or ends the run.
void TimerConvertAgainTimer(window::TForm1& form);
// True when the run waits for nothing but the timer's next tick: the timer is on (it is off once
// the run rests, is stopped or is over), no row runs, every encoder has sent its end-of-tasks
// event, and the run is not paused. A front end that nobody watches between rows (the command
// line) takes that tick at once.
bool runWaitsOnlyForTick(const window::TForm1& form);
// The encoder's events.
void FFVCLProgress(window::TForm1& form, const engine::TProgressInfo& info);
void FFVCLTerminate(window::TForm1& form, const engine::TTerminateInfo& info);
// Click of ButtonStopConvert: asks while a task runs, then ends the run.
void ButtonStopConvertClick(window::TForm1& form);
// What Stop answered Yes does, without asking: the running row ends as "Abort", no further row
// starts, the controls unlock. Returns once the engine has stopped.
void stopAllConversions(window::TForm1& form);
// True from the start of a run by Convert Now ! until it ends, while its controls are locked
// (between rows and while it rests after the libraries message as well).
bool runInProgress(const window::TForm1& form);

// The context menu's run commands. Skip Current File ends the running row as "Abort" and the
// run goes on (with rows side by side: the selected row when it runs, else the topmost running
// row). Pause pauses the running rows and starts no further row until Resume; the first panel
// reads "Paused" meanwhile. Tick Failed Rows Only ticks the rows reading "Fail", "Abort" or
// "Error" and unticks every other row (outside a run).
void SkipCurrentFile1Click(window::TForm1& form);
void PauseConversion1Click(window::TForm1& form);
void ResumeConversion1Click(window::TForm1& form);
void TickFailedRowsOnly1Click(window::TForm1& form);

// The reason of a row the user stopped.
inline constexpr const char* kStoppedReason = "Stopped before the end";

// Messages of Convert Now !.
inline constexpr const char* kNoFilesMessage = "Please Add Files To Convert!";
inline constexpr const char* kNoFolderMessage = "Please select an output folder!";
inline constexpr const char* kCompletedMessage = "All Conversions Completed";
inline constexpr const char* kStopQuestion = "Stop all conversions?";
std::string missingFolderMessage(const std::string& folder);

}  // namespace tavero::convert
