// The conversion queue: Convert Now !, the row-to-row timer, progress, terminate and Stop; and
// the volume slider, whose setting the conversion reads.
//
// A run converts the ticked rows top to bottom, one task at a time, or with Simultaneous
// conversions above 1 up to that many rows at once in list order, each on an encoder of its own
// (the form's runSlots). Every handler runs on the user-interface thread; the run state lives in
// the form's run-state fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::convert {

// Connects Convert Now !, Stop, the queue's timer, the volume slider and the encoder's events.
void connectConvertHandlers(window::TForm1& form);

// One step of the volume slider: the label shown and the engine volume sent.
struct VolumeStep {
    const char* label;
    int value;
};
// Positions 0 to 10 of TrackBar1, "0%" to "200%". The values are not proportional: "0%" is 1,
// "100%" is 255 (the engine's "leave the level untouched") and "200%" is 600.
extern const std::array<VolumeStep, 11> kAudioVolumeSteps;

// Change event of TrackBar1: shows the step's label in LabelVolume and stores its value in
// form.AudioVolumeSetting.
void TrackBar1Change(window::TForm1& form);

// How many rows a run converts at once: "Simultaneous conversions" of the Additional Options
// dialog (1 when there is none), at most window::TForm4::kMaxSimultaneousConversions.
int simultaneousConversions(const window::TForm1& form);

// Click of ButtonConvert: checks the list and the output folder, locks the controls and starts
// the first row (the first rows, one per slot, when rows run side by side).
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
// Shows the context menu's run commands while they apply, hides them otherwise: outside a run
// with no failed row the menu is the list's own five items.
void updateQueueMenuItems(window::TForm1& form);
// Where the run stands, "File 3 of 7" ("File 3 of 7 (2 at once)" with rows side by side): the
// ticked rows taken up so far of those ticked at the start.
std::string runPositionText(const window::TForm1& form);
inline constexpr const char* kPausedText = "Paused";

void LockControls(window::TForm1& form);
void UnlockControls(window::TForm1& form);

// The status bar's size text: bytes in whole megabytes (10^6), halves rounded to even.
std::string fileSizeText(int64_t bytes);

// How a run's rows ended, "3 Done, 1 Fail" (", 1 Abort" when one was stopped): shown in the
// status bar's first panel when the run ends and in the desktop's notice.
std::string runSummaryText(const window::TForm1::RunTally& counts);
inline constexpr std::size_t kSummaryPanel = 0;
// The reason of a row the user stopped.
inline constexpr const char* kStoppedReason = "Stopped before the end";

// Messages of Convert Now !.
inline constexpr const char* kNoFilesMessage = "Please Add Files To Convert!";
inline constexpr const char* kNoFolderMessage = "Please select an output folder!";
inline constexpr const char* kCompletedMessage = "All Conversions Completed";
inline constexpr const char* kStopQuestion = "Stop all conversions?";
std::string missingFolderMessage(const std::string& folder);

}  // namespace tavero::convert
