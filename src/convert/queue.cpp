#include "convert/queue.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "convert/output_names.h"
#include "convert/output_options.h"
#include "convert/pace.h"
#include "convert/run_log.h"
#include "sources/source_list.h"

namespace tavero::convert {

const std::array<VolumeStep, 11> kAudioVolumeSteps{{
    {"0%", 1},
    {"20%", 50},
    {"40%", 100},
    {"60%", 150},
    {"80%", 200},
    {"100%", 255},
    {"120%", 300},
    {"140%", 350},
    {"160%", 400},
    {"180%", 450},
    {"200%", 600},
}};

namespace {

void information(window::TForm1& form, const std::string& text) {
    form.platform->dialogs.messageBox(text, "Information", platform::MessageIcon::Information);
}

void setRowCell(window::TForm1& form, int row, window::SubItem cell, std::string text) {
    if (form.ListView1.validRow(row)) {
        form.ListView1.setSubItem(row, cell, std::move(text));
    }
}

void setRowStatus(window::TForm1& form, int row, window::RowStatus status,
                  std::string progress = {}) {
    if (form.ListView1.validRow(row)) {
        form.ListView1.setStatus(row, status, std::move(progress));
    }
}

bool anyRowFailed(const window::TForm1& form) {
    return std::any_of(form.ListView1.items().begin(), form.ListView1.items().end(),
                       [](const window::TListItem& item) { return item.status.failed(); });
}

// Enables or disables what could change the list or the settings during a run.
void setControlsUnlocked(window::TForm1& form, bool unlocked) {
    window::Control* controls[] = {
        &form.ButtonAddFile,      &form.ButtonClear,         &form.ButtonRemove,
        &form.ButtonConvert,      &form.ComboOutputFormat,   &form.ComboVideoSize,
        &form.ComboVideoBitrate,  &form.ComboVideoFramerate, &form.ComboAudioBitrate,
        &form.ComboAudioChannels, &form.ComboVideoCodec,     &form.ComboSamplingRate,
        &form.ComboAudioCodec,    &form.TrackBar1,           &form.ComboAspectRatio,
        &form.ComboLetterBox,
    };
    for (window::Control* control : controls) {
        control->setEnabled(unlocked);
    }
    form.PopupListView1.setAutoPopup(unlocked);
    // The context menu opens during a run only for its run commands; the list's own commands
    // stay out of reach.
    for (window::TMenuItem* item : {&form.CheckAllItems1, &form.UncheckAllItems1,
                                    &form.DeleteSelectedItem1, &form.ClearAllItems1}) {
        item->setEnabled(unlocked);
    }
    for (window::TMenuItem* item : form.MainMenu1.items()) {
        item->setEnabled(unlocked);
    }
    updateQueueMenuItems(form);
}

// The time since the run started that it was not paused, on the event loop's clock (ms).
int64_t runElapsedMs(const window::TForm1& form) {
    int64_t now = form.platform->loop.now();
    if (form.runPaused && form.pausedAt >= 0) {
        now = form.pausedAt;
    }
    return now - form.runStartTime;
}

// Another ticked row has been taken up: "File 3 of 7" in the status bar's first panel.
void rowTaken(window::TForm1& form) {
    ++form.runFilesTaken;
}

// Whether the first panel shows what the run put there (or "Ready" from its start), not a
// message for the user such as why the window did not close: that one stays up.
bool runOwnsFirstPanel(const window::TForm1& form) {
    const std::string& text = form.StatusBar1.panelText(kSummaryPanel);
    return text == window::kReadyText || text == kPausedText || text.rfind("File ", 0) == 0;
}

// The first panel follows the run's position, except while it is paused.
void showRunPosition(window::TForm1& form) {
    if (!form.runPaused && form.runFilesTaken > 0 && runOwnsFirstPanel(form)) {
        form.StatusBar1.setPanelText(kSummaryPanel, runPositionText(form));
    }
}

// Nothing is left to start once this row has been dealt with.
void markLastRow(window::TForm1& form) {
    if (form.ThisIsTheLastItem) {
        form.NoMoreFilesToConvert = true;
    }
}

// Rows side by side.

using RunSlot = window::TForm1::RunSlot;

// End-of-tasks events a slot's encoder still owes. FFVCL's are the queue's endOfTasksOwed, so
// that a run of one row at a time after this one waits for them as well.
int& owedBy(window::TForm1& form, RunSlot& slot) {
    return slot.encoder == form.FFVCL ? form.endOfTasksOwed : slot.endOwed;
}

RunSlot* slotOf(window::TForm1& form, const engine::TFFEncoder* encoder) {
    for (RunSlot& slot : form.runSlots) {
        if (slot.encoder == encoder) {
            return &slot;
        }
    }
    return nullptr;
}

// True while an encoder of the run still owes the end-of-tasks event of its last row. FFVCL's
// are counted in endOfTasksOwed (see owedBy), so its slot's own count stays 0.
bool anyEndOfTasksOwed(const window::TForm1& form) {
    return form.endOfTasksOwed > 0 ||
           std::any_of(form.runSlots.begin(), form.runSlots.end(),
                       [](const RunSlot& slot) { return slot.endOwed > 0; });
}

bool anySlotRunning(const window::TForm1& form) {
    return std::any_of(form.runSlots.begin(), form.runSlots.end(),
                       [](const RunSlot& slot) { return slot.running; });
}

// "00:01:30" as the list's Duration cell shows it, in microseconds; 0 when it is not one.
int64_t durationCellUs(const std::string& text) {
    int64_t h = 0;
    int64_t m = 0;
    int64_t s = 0;
    char sep1 = 0;
    char sep2 = 0;
    std::istringstream in(text);
    if (!(in >> h >> sep1 >> m >> sep2 >> s) || sep1 != ':' || sep2 != ':') {
        return 0;
    }
    return ((h * 60 + m) * 60 + s) * 1000000;
}

void sideProgress(window::TForm1& form, RunSlot& slot, const engine::TProgressInfo& info);
void sideTerminate(window::TForm1& form, RunSlot& slot, const engine::TTerminateInfo& info);

// Makes the slots of a run of `wanted` rows at once; fewer when no further encoder can be made.
void makeSlots(window::TForm1& form, int wanted) {
    if (form.runSlots.empty()) {
        form.runSlots.emplace_back();
        form.runSlots.front().encoder = form.FFVCL;
    }
    while (static_cast<int>(form.runSlots.size()) < wanted && form.createEncoder) {
        std::unique_ptr<engine::TFFEncoder> encoder = form.createEncoder();
        if (!encoder) {
            break;
        }
        engine::TFFEncoder* raw = encoder.get();
        encoder->OnProgress = [&form, raw](engine::TFFEncoder*, const engine::TProgressInfo* info) {
            if (RunSlot* slot = slotOf(form, raw); slot != nullptr && info != nullptr) {
                sideProgress(form, *slot, *info);
            }
        };
        encoder->OnTerminate = [&form, raw](engine::TFFEncoder*,
                                            const engine::TTerminateInfo& info) {
            if (RunSlot* slot = slotOf(form, raw)) {
                sideTerminate(form, *slot, info);
            }
        };
        RunSlot& slot = form.runSlots.emplace_back();
        slot.encoder = raw;
        slot.owned = std::move(encoder);
    }
}

// Shows the whole run in the progress bar and the status bar: what its rows have converted
// against their total length, the bytes written, the speed and the time left of the run.
void showRunProgress(window::TForm1& form) {
    int64_t total = 0;
    for (int64_t us : form.runRowUs) {
        total += std::max<int64_t>(us, 0);
    }
    int64_t converted = form.runEndedUs;
    int64_t bytes = form.runEndedBytes;
    for (const RunSlot& slot : form.runSlots) {
        if (slot.running) {
            converted += slot.convertedUs;
            bytes += slot.sizeBytes;
        }
    }
    form.ProgressBar1.setPosition(total > 0 ? std::min<int64_t>(converted * 100 / total, 100) : 0);
    form.StatusBar1.setPanelText(1, fileSizeText(bytes));
    const int64_t elapsedMs = runElapsedMs(form);
    form.StatusBar1.setPanelText(kSpeedPanel, speedText(converted, elapsedMs));
    form.StatusBar1.setPanelText(kTimeLeftPanel, timeLeftText(converted, total, elapsedMs));
}

// The row ended before its task could start: it counts as reached in the run's progress.
void rowLeftRun(window::TForm1& form, int row) {
    if (row >= 0 && static_cast<std::size_t>(row) < form.runRowUs.size()) {
        form.runEndedUs += std::max<int64_t>(form.runRowUs[static_cast<std::size_t>(row)], 0);
    }
}

// The end of a run that was not stopped: the summary, the log, the desktop's notice and the
// "All Conversions Completed" message, then the controls are free again.
void completeRun(window::TForm1& form) {
    clearConversionPace(form);
    form.runPaused = false;
    const std::string summary = runSummaryText(form.runCounts);
    form.StatusBar1.setPanelText(kSummaryPanel, summary);
    logRunEnded(form, false);
    // A user looking at another window learns of the end from the desktop as well.
    form.platform->shell.notify("Tavero", std::string(kCompletedMessage) + ": " + summary);
    information(form, kCompletedMessage);
    form.ProgressBar1.setPosition(0);
    UnlockControls(form);
    form.ConversionRunning = false;
}

// What a row's end leaves on the row and in the run: its status, the run's counts, why it did
// not finish and the file it wrote.
void recordRowEnd(window::TForm1& form, int row, const engine::TTerminateInfo& info, bool stopped) {
    using window::RowStatus;
    setRowStatus(form, row,
                 info.Exception ? RowStatus::Fail
                 : stopped      ? RowStatus::Abort
                                : RowStatus::Done);
    ++(info.Exception ? form.runCounts.fail : stopped ? form.runCounts.abort : form.runCounts.done);
    rowLeftRun(form, row);
    // The first reason found for the row stands.
    if (form.ListView1.validRow(row) && form.ListView1.item(row).reason.empty()) {
        if (info.Exception) {
            form.ListView1.setReason(
                row, info.ExceptionMsg.empty() ? "The conversion failed" : info.ExceptionMsg);
        } else if (stopped) {
            form.ListView1.setReason(row, kStoppedReason);
        }
    }
    // What the task changed while it read the source goes after what was changed before it.
    if (form.ListView1.validRow(row) && !info.Exception && !info.notes.empty()) {
        std::string note = form.ListView1.item(row).note;
        for (const std::string& line : info.notes) {
            note += (note.empty() ? "" : "\n") + line;
        }
        form.ListView1.setNote(row, std::move(note));
    }
    // Remembered for opening the converted file from the list, and kept from being written over
    // by a later row of this run.
    if (!info.outputFileName.empty()) {
        form.runOutputs.push_back(info.outputFileName);
        if (form.ListView1.validRow(row)) {
            form.ListView1.setOutputFile(row, info.outputFileName);
        }
    }
}

// Takes the next ticked row for `slot` and starts it; rows that cannot be prepared or started
// read "Fail" and the next one is taken. False when no row was started.
bool startNextRowOn(window::TForm1& form, RunSlot& slot) {
    while (!form.NoMoreFilesToConvert) {
        form.ListviewItem += 1;
        const int row = form.ListviewItem;
        if (!form.ListView1.validRow(row)) {
            form.NoMoreFilesToConvert = true;
            return false;
        }
        if (row == form.ListView1.count() - 1) {
            form.NoMoreFilesToConvert = true;
        }
        if (!form.ListView1.item(row).checked) {
            continue;
        }
        rowTaken(form);
        form.ListView1.setOutputFile(row, "");
        form.ListView1.setReason(row, "");
        form.ListView1.setNote(row, "");
        const PreparedTask prepared = PrepareTask(form, row, *slot.encoder);
        if (prepared.outcome == PrepareOutcome::Failed) {
            setRowStatus(form, row, window::RowStatus::Fail);
            ++form.runCounts.fail;
            logRowEnded(form, row, prepared.errorDetails);
            rowLeftRun(form, row);
            continue;
        }
        if (prepared.outcome == PrepareOutcome::LibrariesMissing) {
            // The rows running go on; then the run rests until the user presses Stop.
            form.runResting = true;
            form.NoMoreFilesToConvert = true;
            return false;
        }
        logTaskStarting(form, row, prepared.outputPath);
        // Known before the start, for those who follow the encoder's start.
        slot.row = row;
        try {
            slot.encoder->Start(1);
        } catch (const std::exception& e) {
            slot.row = -1;
            slot.encoder->Stop(true);
            setRowStatus(form, row, window::RowStatus::Fail);
            form.ListView1.setReason(row, e.what());
            ++form.runCounts.fail;
            logRowEnded(form, row, {});
            rowLeftRun(form, row);
            continue;
        }
        ++owedBy(form, slot);
        slot.running = true;
        slot.skipped = false;
        slot.startTime = form.platform->loop.now();
        slot.convertedUs = 0;
        slot.sizeBytes = 0;
        slot.outputPath = prepared.outputPath;
        form.ConversionRunning = true;
        return true;
    }
    return false;
}

void endSideBySideRun(window::TForm1& form) {
    form.TimerConvertAgain.setEnabled(false);
    for (RunSlot& slot : form.runSlots) {
        slot.encoder->Stop(true);
        try {
            slot.encoder->ClearTasks();
        } catch (const std::exception&) {
            // The next run clears them again.
        }
    }
    form.sideBySide = false;
    completeRun(form);
}

// Every free slot (its encoder done with its last row) takes the next row.
void fillFreeSlots(window::TForm1& form) {
    for (RunSlot& slot : form.runSlots) {
        if (form.NoMoreFilesToConvert) {
            break;
        }
        if (!slot.running && owedBy(form, slot) == 0) {
            startNextRowOn(form, slot);
        }
    }
    form.ConversionRunning = anySlotRunning(form);
    showRunPosition(form);
}

// Tick of the queue's timer in a run of rows side by side: every free slot takes the next row;
// once no row is left and every encoder is done, the run ends (or rests).
void sideBySideTick(window::TForm1& form) {
    if (form.runPaused) {
        return;
    }
    fillFreeSlots(form);
    if (!form.NoMoreFilesToConvert || form.ConversionRunning || anyEndOfTasksOwed(form)) {
        return;
    }
    if (form.runResting) {
        // As after the libraries message of a run of one row at a time: controls stay locked
        // until Stop.
        form.TimerConvertAgain.setEnabled(false);
        clearConversionPace(form);
        form.ProgressBar1.setPosition(0);
        return;
    }
    endSideBySideRun(form);
}

// The run's figures at its start: each ticked row's length, nothing converted yet.
void beginRunFigures(window::TForm1& form) {
    form.runRowUs.assign(static_cast<std::size_t>(form.ListView1.count()), -1);
    form.runFileCount = 0;
    for (int row = 0; row < form.ListView1.count(); ++row) {
        if (form.ListView1.item(row).checked) {
            form.runRowUs[static_cast<std::size_t>(row)] =
                durationCellUs(form.ListView1.item(row).subItems[window::kDuration]);
            ++form.runFileCount;
        }
    }
    form.runFilesTaken = 0;
    form.runEndedUs = 0;
    form.runEndedBytes = 0;
    form.runStartTime = form.platform->loop.now();
    form.runPaused = false;
    form.pausedAt = -1;
    form.skippedRow = -1;
}

void startSideBySide(window::TForm1& form, int slots) {
    form.sideBySide = true;
    form.runResting = false;
    form.ListviewItem = -1;
    form.NoMoreFilesToConvert = false;
    form.ThisIsTheLastItem = false;
    form.ConversionRunning = false;
    form.ProgressBar1.setPosition(0);
    for (int i = 0; i < slots; ++i) {
        form.runSlots[static_cast<std::size_t>(i)].running = false;
    }
    clearConversionPace(form);
    form.TimerConvertAgain.setEnabled(true);
    sideBySideTick(form);
}

// A run of one row at a time: the time left of the whole run in the fourth panel, from the
// running row's own figures and the listed lengths of the ticked rows after it.
void showSingleRunTimeLeft(window::TForm1& form, int row, const engine::TProgressInfo& info) {
    if (form.taskStartTime < 0 || !form.ConversionRunning || form.runStartTime < 0 ||
        info.TotalDuration <= 0) {
        return;
    }
    // The engine's length of the row is better than the listed one, rounded to the second.
    if (row >= 0 && static_cast<std::size_t>(row) < form.runRowUs.size()) {
        form.runRowUs[static_cast<std::size_t>(row)] = info.TotalDuration;
    }
    int64_t restUs = std::max<int64_t>(info.TotalDuration - info.CurrentDuration, 0);
    for (std::size_t r = static_cast<std::size_t>(std::max(row + 1, 0)); r < form.runRowUs.size();
         ++r) {
        restUs += std::max<int64_t>(form.runRowUs[r], 0);
    }
    const int64_t converted = form.runEndedUs + info.CurrentDuration;
    form.StatusBar1.setPanelText(kTimeLeftPanel,
                                 timeLeftText(converted, converted + restUs, runElapsedMs(form)));
}

void sideProgress(window::TForm1& form, RunSlot& slot, const engine::TProgressInfo& info) {
    if (!slot.running) {
        return;
    }
    const int row = slot.row;
    if (form.ListView1.validRow(row)) {
        form.ListView1.makeVisible(row);
    }
    slot.convertedUs = info.CurrentDuration;
    slot.sizeBytes = info.CurrentSize;
    // The row's own percentage and size in its cell, since the status bar shows the run.
    std::string cell;
    if (info.TotalDuration > 0) {
        cell = std::to_string(
                   std::min<int64_t>(info.CurrentDuration * 100 / info.TotalDuration, 100)) +
               "%";
        if (row >= 0 && static_cast<std::size_t>(row) < form.runRowUs.size()) {
            form.runRowUs[static_cast<std::size_t>(row)] = info.TotalDuration;
        }
    } else {
        cell = sources::FormatDuration(info.CurrentDuration);
    }
    const std::string size = fileSizeText(info.CurrentSize);
    cell += "  " + size.substr(size.find(':') + 2);
    setRowStatus(form, row, window::RowStatus::Running, std::move(cell));
    setRowCell(form, row, window::kFrames,
               info.FrameNumber == -1 ? std::string(" ") : std::to_string(info.FrameNumber));
    showRunProgress(form);
}

void sideTerminate(window::TForm1& form, RunSlot& slot, const engine::TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
        int& owed = owedBy(form, slot);
        owed = std::max(0, owed - 1);
        // The encoder is done with the slot's row: the slot takes the next row now rather than
        // at the timer's next tick, so that no processor idles between rows. The timer still
        // ends the run. A disabled timer means a run stopped, resting or asking whether to stop.
        if (owed == 0 && !form.runPaused && form.TimerConvertAgain.enabled()) {
            fillFreeSlots(form);
        }
        return;
    }
    if (!slot.running) {
        return;
    }
    slot.running = false;
    form.ConversionRunning = anySlotRunning(form);
    const int row = slot.row;
    const bool stopped = form.StoppedByUser || slot.skipped;
    slot.skipped = false;
    recordRowEnd(form, row, info, stopped);
    slot.outputPath.clear();
    form.runEndedBytes += slot.sizeBytes;
    slot.convertedUs = 0;
    slot.sizeBytes = 0;
    logRowEnded(form, row, info.messages);
    if (form.runStartTime >= 0 && form.ConversionRunning) {
        showRunProgress(form);
    }
}

}  // namespace

std::string runPositionText(const window::TForm1& form) {
    std::string text =
        "File " + std::to_string(form.runFilesTaken) + " of " + std::to_string(form.runFileCount);
    if (form.sideBySide) {
        const auto running = std::count_if(form.runSlots.begin(), form.runSlots.end(),
                                           [](const RunSlot& slot) { return slot.running; });
        if (running > 1) {
            text += " (" + std::to_string(running) + " at once)";
        }
    }
    return text;
}

void updateQueueMenuItems(window::TForm1& form) {
    // The run's controls are locked from Convert Now ! until the run ends.
    const bool run = !form.ButtonConvert.enabled();
    const bool failedRow = anyRowFailed(form);
    form.SkipCurrentFile1.setVisible(run);
    form.PauseConversion1.setVisible(run && !form.runPaused);
    form.ResumeConversion1.setVisible(run && form.runPaused);
    form.TickFailedRowsOnly1.setVisible(!run && failedRow);
    form.N7.setVisible(run || failedRow);
}

void SkipCurrentFile1Click(window::TForm1& form) {
    if (!runInProgress(form) || !form.ConversionRunning) {
        return;
    }
    if (form.sideBySide) {
        // The selected row when it is one of those running, else the topmost running row.
        RunSlot* chosen = nullptr;
        for (RunSlot& slot : form.runSlots) {
            if (!slot.running) {
                continue;
            }
            if (slot.row == form.ListView1.selectedIndex()) {
                chosen = &slot;
                break;
            }
            if (chosen == nullptr || slot.row < chosen->row) {
                chosen = &slot;
            }
        }
        if (chosen != nullptr) {
            chosen->skipped = true;
            chosen->encoder->Stop(true);
        }
        return;
    }
    form.skippedRow = form.ListviewItem;
    form.FFVCL->Stop(true);
}

void PauseConversion1Click(window::TForm1& form) {
    if (!runInProgress(form) || form.runPaused) {
        return;
    }
    form.runPaused = true;
    form.pausedAt = form.platform->loop.now();
    if (form.sideBySide) {
        for (RunSlot& slot : form.runSlots) {
            if (slot.running) {
                slot.encoder->Pause();
            }
        }
    } else if (form.ConversionRunning) {
        form.FFVCL->Pause();
    }
    form.StatusBar1.setPanelText(kSummaryPanel, kPausedText);
    updateQueueMenuItems(form);
}

void ResumeConversion1Click(window::TForm1& form) {
    if (!form.runPaused) {
        return;
    }
    // The pause does not count against the run's pace.
    const int64_t paused = form.platform->loop.now() - form.pausedAt;
    form.runPaused = false;
    form.pausedAt = -1;
    form.runStartTime += paused;
    if (form.taskStartTime >= 0) {
        form.taskStartTime += paused;
    }
    if (form.sideBySide) {
        for (RunSlot& slot : form.runSlots) {
            if (slot.running) {
                slot.startTime += paused;
                slot.encoder->Resume();
            }
        }
    } else if (form.ConversionRunning) {
        form.FFVCL->Resume();
    }
    showRunPosition(form);
    updateQueueMenuItems(form);
}

void TickFailedRowsOnly1Click(window::TForm1& form) {
    if (runInProgress(form)) {
        return;
    }
    for (int row = 0; row < form.ListView1.count(); ++row) {
        form.ListView1.setChecked(row, form.ListView1.item(row).status.failed());
    }
}

int simultaneousConversions(const window::TForm1& form) {
    if (form.Form4 == nullptr) {
        return 1;
    }
    return std::clamp(form.Form4->SpinEditSimultaneous.value(), 1,
                      window::TForm4::kMaxSimultaneousConversions);
}

std::string missingFolderMessage(const std::string& folder) {
    return "The output folder \"" + folder +
           "\"\n\rdoes not exist or has been deleted!\n\rPlease choose a new output folder.";
}

std::string fileSizeText(int64_t bytes) {
    constexpr int64_t kMega = 1000000;
    int64_t whole = bytes / kMega;
    int64_t rest = bytes % kMega;
    if (rest < 0) {
        whole -= 1;
        rest += kMega;
    }
    if (rest * 2 > kMega || (rest * 2 == kMega && whole % 2 != 0)) {
        ++whole;
    }
    return "File Size : " + std::to_string(whole) + " MBytes";
}

std::string runSummaryText(const window::TForm1::RunTally& counts) {
    std::string text =
        std::to_string(counts.done) + " Done, " + std::to_string(counts.fail) + " Fail";
    if (counts.abort > 0) {
        text += ", " + std::to_string(counts.abort) + " Abort";
    }
    return text;
}

void LockControls(window::TForm1& form) {
    setControlsUnlocked(form, false);
}

void UnlockControls(window::TForm1& form) {
    setControlsUnlocked(form, true);
}

void ButtonConvertClick(window::TForm1& form) {
    if (form.AddFileInProgress) {
        return;
    }
    for (int row = 0; row < form.ListView1.count(); ++row) {
        form.ListView1.setSubItem(row, window::kFrames, "");
    }
    if (form.ListView1.count() == 0) {
        information(form, kNoFilesMessage);
        return;
    }
    if (form.EditOutputFolder.text().empty()) {
        information(form, kNoFolderMessage);
        form.ButtonBrowseForFolder.userClick();
        return;
    }
    const std::string folder = pathFromText(form.EditOutputFolder.text());
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        information(form, missingFolderMessage(folder));
        if (form.ButtonBrowseForFolder.OnClick) {
            form.ButtonBrowseForFolder.OnClick();
        }
        return;
    }

    form.StoppedByUser = false;
    form.runOutputs.clear();
    form.runCounts = {};
    // The summary of an earlier run is gone with its run.
    form.StatusBar1.setPanelText(kSummaryPanel, window::kReadyText);
    beginRunFigures(form);
    LockControls(form);
    logRunStarted(form);
    try {
        form.FFVCL->ClearTasks();
    } catch (const std::exception&) {
        // Preparing the first row clears the tasks again and reports what goes wrong there.
    }
    const int wanted = simultaneousConversions(form);
    if (wanted > 1) {
        makeSlots(form, wanted);
        const int slots = std::min(wanted, static_cast<int>(form.runSlots.size()));
        if (slots > 1) {
            for (int i = 1; i < slots; ++i) {
                try {
                    form.runSlots[static_cast<std::size_t>(i)].encoder->ClearTasks();
                } catch (const std::exception&) {
                    // Preparing its first row clears them again.
                }
            }
            startSideBySide(form, slots);
            return;
        }
    }
    form.ListviewItem = -1;
    ConvertNextItem(form);
}

void ConvertNextItem(window::TForm1& form) {
    form.ProgressBar1.setPosition(0);
    form.ThisIsTheLastItem = false;
    form.NoMoreFilesToConvert = false;
    form.ConversionRunning = false;
    form.TimerConvertAgain.setEnabled(false);

    form.ListviewItem += 1;
    const int row = form.ListviewItem;
    if (row == form.ListView1.count() - 1) {
        form.ThisIsTheLastItem = true;
    }
    if (!form.ListView1.validRow(row)) {
        // The list has no row left: finish at the next tick.
        form.NoMoreFilesToConvert = true;
        form.TimerConvertAgain.setEnabled(true);
        return;
    }
    if (!form.ListView1.item(row).checked) {
        form.TimerConvertAgain.setEnabled(true);
        markLastRow(form);
        return;
    }

    rowTaken(form);
    showRunPosition(form);
    // The row's file and reason of an earlier run are forgotten; the task's end names the file
    // it wrote.
    form.ListView1.setOutputFile(row, "");
    form.ListView1.setReason(row, "");
    form.ListView1.setNote(row, "");
    const PreparedTask prepared = PrepareTask(form, row);
    switch (prepared.outcome) {
        case PrepareOutcome::Failed:
            setRowStatus(form, row, window::RowStatus::Fail);
            ++form.runCounts.fail;
            logRowEnded(form, row, prepared.errorDetails);
            rowLeftRun(form, row);
            form.ProgressBar1.setPosition(0);
            markLastRow(form);
            form.TimerConvertAgain.setEnabled(true);
            return;
        case PrepareOutcome::LibrariesMissing:
            // The run rests, controls locked, until the user presses Stop.
            return;
        case PrepareOutcome::Ready:
        case PrepareOutcome::Error:
            break;
    }

    form.ConversionRunning = true;
    form.TimerConvertAgain.setEnabled(true);
    logTaskStarting(form, row, prepared.outputPath);
    try {
        form.FFVCL->Start(1);
        ++form.endOfTasksOwed;
        startConversionPace(form);
    } catch (const std::exception& e) {
        form.FFVCL->Stop(true);
        // Nothing was converted: a status left from an earlier run would claim otherwise.
        setRowStatus(form, row, window::RowStatus::Fail);
        form.ListView1.setReason(row, e.what());
        ++form.runCounts.fail;
        logRowEnded(form, row, {});
        rowLeftRun(form, row);
        form.ProgressBar1.setPosition(0);
        form.ConversionRunning = false;
        markLastRow(form);
        form.TimerConvertAgain.setEnabled(true);
        return;
    }
    markLastRow(form);
}

void TimerConvertAgainTimer(window::TForm1& form) {
    if (form.sideBySide) {
        sideBySideTick(form);
        return;
    }
    if (form.ConversionRunning || form.endOfTasksOwed > 0 || form.runPaused) {
        return;
    }
    if (!form.NoMoreFilesToConvert) {
        ConvertNextItem(form);
        return;
    }
    form.TimerConvertAgain.setEnabled(false);
    form.FFVCL->Stop(true);
    try {
        form.FFVCL->ClearTasks();
    } catch (const std::exception&) {
        // The next run clears them again.
    }
    completeRun(form);
}

bool runWaitsOnlyForTick(const window::TForm1& form) {
    if (!form.TimerConvertAgain.enabled() || form.ConversionRunning || form.runPaused ||
        form.endOfTasksOwed > 0) {
        return false;
    }
    return !form.sideBySide || (!anySlotRunning(form) && !anyEndOfTasksOwed(form));
}

void FFVCLProgress(window::TForm1& form, const engine::TProgressInfo& info) {
    if (form.sideBySide && !form.runSlots.empty()) {
        sideProgress(form, form.runSlots.front(), info);
        return;
    }
    const int row = form.ListviewItem;
    if (form.ListView1.validRow(row)) {
        form.ListView1.makeVisible(row);
    }

    int64_t percent = 0;
    if (info.TotalDuration > 0) {
        percent = info.CurrentDuration * 100 / info.TotalDuration;
        setRowStatus(form, row, window::RowStatus::Running,
                     std::to_string(std::min<int64_t>(percent, 100)) + "%");
    } else {
        // Without a length there is no percentage: show how much has been converted.
        setRowStatus(form, row, window::RowStatus::Running,
                     sources::FormatDuration(info.CurrentDuration));
    }

    try {
        form.StatusBar1.setPanelText(1, fileSizeText(info.CurrentSize));
    } catch (const std::exception&) {
        // The size text is only informative.
    }

    setRowCell(form, row, window::kFrames,
               info.FrameNumber == -1 ? std::string(" ") : std::to_string(info.FrameNumber));
    form.ProgressBar1.setPosition(percent);
    showConversionPace(form, info);
    showSingleRunTimeLeft(form, row, info);
}

void FFVCLTerminate(window::TForm1& form, const engine::TTerminateInfo& info) {
    if (form.sideBySide && !form.runSlots.empty()) {
        sideTerminate(form, form.runSlots.front(), info);
        return;
    }
    if (info.TaskIndex >= 0) {
        form.ConversionRunning = false;
        const int row = form.ListviewItem;
        const bool stopped = form.StoppedByUser || (row >= 0 && row == form.skippedRow);
        form.skippedRow = -1;
        recordRowEnd(form, row, info, stopped);
        logRowEnded(form, row, info.messages);
        form.taskStartTime = -1;
        clearConversionPace(form);
        return;
    }
    int& pending = form.endOfTasksOwed;
    pending = std::max(0, pending - 1);
    if (form.NoMoreFilesToConvert) {
        form.ProgressBar1.setPosition(0);
        form.ConversionRunning = false;
    }
}

void ButtonStopConvertClick(window::TForm1& form) {
    if (form.sideBySide && form.ConversionRunning) {
        // One question for every running row; none of them converts while it is open, and no
        // free slot takes a row.
        for (RunSlot& slot : form.runSlots) {
            if (slot.running) {
                slot.encoder->Pause();
            }
        }
        form.TimerConvertAgain.setEnabled(false);
        const int64_t pausedAt = form.platform->loop.now();
        if (!form.platform->dialogs.askYesNo(kStopQuestion, "Confirmation")) {
            form.TimerConvertAgain.setEnabled(true);
            if (form.runPaused) {
                return;  // paused by the user: it stays so until Resume
            }
            const int64_t paused = form.platform->loop.now() - pausedAt;
            for (RunSlot& slot : form.runSlots) {
                if (slot.running) {
                    slot.encoder->Resume();
                    slot.startTime += paused;
                }
            }
            form.runStartTime += paused;
            return;
        }
        form.StoppedByUser = true;
        stopAllConversions(form);
        return;
    }
    if (form.ConversionRunning) {
        form.FFVCL->Pause();
        const int64_t pausedAt = form.platform->loop.now();
        if (!form.platform->dialogs.askYesNo(kStopQuestion, "Confirmation")) {
            if (form.runPaused) {
                return;  // paused by the user: it stays so until Resume
            }
            form.FFVCL->Resume();
            // The time the question was open does not count against the task's pace.
            const int64_t paused = form.platform->loop.now() - pausedAt;
            if (form.taskStartTime >= 0) {
                form.taskStartTime += paused;
            }
            form.runStartTime += paused;
            return;
        }
        // The answer is the user's stop even when the task ended while the question was open.
        form.StoppedByUser = true;
    }
    stopAllConversions(form);
}

void stopAllConversions(window::TForm1& form) {
    if (form.ConversionRunning) {
        form.StoppedByUser = true;
    }
    form.NoMoreFilesToConvert = true;
    form.TimerConvertAgain.setEnabled(false);
    form.runPaused = false;
    form.pausedAt = -1;
    if (form.sideBySide) {
        // Each running row ends as "Abort"; waiting for one lets the others' ends come in.
        for (RunSlot& slot : form.runSlots) {
            slot.encoder->Stop(true);
        }
        form.sideBySide = false;
        form.runResting = false;
    } else {
        form.FFVCL->Stop(true);
    }
    form.ProgressBar1.setPosition(0);
    UnlockControls(form);
    form.ConversionRunning = false;
    form.taskStartTime = -1;
    clearConversionPace(form);
    form.StatusBar1.setPanelText(kSummaryPanel, runSummaryText(form.runCounts));
    logRunEnded(form, true);
}

bool runInProgress(const window::TForm1& form) {
    return form.ConversionRunning || !form.ButtonConvert.enabled();
}

void TrackBar1Change(window::TForm1& form) {
    const int position =
        std::clamp(form.TrackBar1.position(), 0, static_cast<int>(kAudioVolumeSteps.size()) - 1);
    const VolumeStep& step = kAudioVolumeSteps[static_cast<std::size_t>(position)];
    form.LabelVolume.setCaption(step.label);
    form.AudioVolumeSetting = step.value;
}

void connectConvertHandlers(window::TForm1& form) {
    form.endOfTasksOwed = 0;
    form.TrackBar1.OnChange = [&form] { TrackBar1Change(form); };
    form.ButtonConvert.OnClick = [&form] { ButtonConvertClick(form); };
    form.ButtonStopConvert.OnClick = [&form] { ButtonStopConvertClick(form); };
    form.SkipCurrentFile1.OnClick = [&form] { SkipCurrentFile1Click(form); };
    form.PauseConversion1.OnClick = [&form] { PauseConversion1Click(form); };
    form.ResumeConversion1.OnClick = [&form] { ResumeConversion1Click(form); };
    form.TickFailedRowsOnly1.OnClick = [&form] { TickFailedRowsOnly1Click(form); };
    form.PopupListView1.OnPopup = [&form] { updateQueueMenuItems(form); };
    // Hidden from the start: no run goes on and no row has failed yet.
    updateQueueMenuItems(form);
    // The run takes the rows in the list's order: no reordering while it goes on.
    form.ListView1.canReorder = [&form] { return !runInProgress(form) && !form.AddFileInProgress; };
    form.TimerConvertAgain.OnTimer = [&form] { TimerConvertAgainTimer(form); };
    if (form.FFVCL != nullptr) {
        form.FFVCL->OnProgress = [&form](engine::TFFEncoder*, const engine::TProgressInfo* info) {
            if (info != nullptr) {
                FFVCLProgress(form, *info);
            }
        };
        form.FFVCL->OnTerminate = [&form](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
            FFVCLTerminate(form, info);
        };
    }
}

}  // namespace tavero::convert
