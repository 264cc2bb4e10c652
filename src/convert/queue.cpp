#include "convert/queue.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "convert/output_names.h"
#include "convert/output_options.h"
#include "convert/pace.h"
#include "convert/run_log.h"
#include "sources/source_list.h"

namespace tavero::convert {

const std::array<VolumeStep, 11> AudioVolumeSteps{{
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

bool validRow(const window::TForm1& form, int row) {
    return row >= 0 && row < form.ListView1.count();
}

void setRowCell(window::TForm1& form, int row, window::SubItem cell, std::string text) {
    if (validRow(form, row)) {
        form.ListView1.setSubItem(row, cell, std::move(text));
    }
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
    for (window::TMenuItem* item : form.MainMenu1.items()) {
        item->setEnabled(unlocked);
    }
}

// Nothing is left to start once this row has been dealt with.
void markLastRow(window::TForm1& form) {
    if (form.ThisIsTheLastItem) {
        form.NoMoreFilesToConvert = true;
    }
}

}  // namespace

std::string MissingFolderMessage(const std::string& folder) {
    return "The output folder \"" + folder +
           "\"\n\rdoes not exist or has been deleted!\n\rPlease choose a new output folder.";
}

std::string FileSizeText(int64_t bytes) {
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

std::string RunSummaryText(const window::TForm1::RunTally& counts) {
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
    const std::string folder = PathFromText(form.EditOutputFolder.text());
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        information(form, MissingFolderMessage(folder));
        if (form.ButtonBrowseForFolder.OnClick) {
            form.ButtonBrowseForFolder.OnClick();
        }
        return;
    }

    form.StoppedByUser = false;
    form.RunOutputs.clear();
    form.RunCounts = {};
    // The summary of an earlier run is gone with its run.
    form.StatusBar1.setPanelText(kSummaryPanel, window::kReadyText);
    LockControls(form);
    LogRunStarted(form);
    try {
        form.FFVCL->ClearTasks();
    } catch (const std::exception&) {
        // Preparing the first row clears the tasks again and reports what goes wrong there.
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
    if (!validRow(form, row)) {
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

    // The row's file and reason of an earlier run are forgotten; the task's end names the file
    // it wrote.
    form.ListView1.setOutputFile(row, "");
    form.ListView1.setReason(row, "");
    form.ListView1.setNote(row, "");
    const PreparedTask prepared = PrepareTask(form, row);
    switch (prepared.outcome) {
        case PrepareOutcome::Failed:
            ++form.RunCounts.fail;
            LogRowEnded(form, row, {});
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
    LogTaskStarting(form, row, prepared.outputPath);
    try {
        form.FFVCL->Start(1);
        ++form.EndOfTasksOwed;
        StartConversionPace(form);
    } catch (const std::exception& e) {
        form.FFVCL->Stop(true);
        // Nothing was converted: a status left from an earlier run would claim otherwise.
        setRowCell(form, row, window::kStatus, "Fail");
        form.ListView1.setReason(row, e.what());
        ++form.RunCounts.fail;
        LogRowEnded(form, row, {});
        form.ProgressBar1.setPosition(0);
        form.ConversionRunning = false;
        markLastRow(form);
        form.TimerConvertAgain.setEnabled(true);
        return;
    }
    markLastRow(form);
}

void TimerConvertAgainTimer(window::TForm1& form) {
    if (form.ConversionRunning || form.EndOfTasksOwed > 0) {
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
    ClearConversionPace(form);
    const std::string summary = RunSummaryText(form.RunCounts);
    form.StatusBar1.setPanelText(kSummaryPanel, summary);
    LogRunEnded(form, false);
    // A user looking at another window learns of the end from the desktop as well.
    form.platform->shell.notify("Tavero", std::string(kCompletedMessage) + ": " + summary);
    information(form, kCompletedMessage);
    form.ProgressBar1.setPosition(0);
    UnlockControls(form);
    form.ConversionRunning = false;
}

void FFVCLProgress(window::TForm1& form, const engine::TProgressInfo& info) {
    const int row = form.ListviewItem;
    if (validRow(form, row)) {
        form.ListView1.makeVisible(row);
    }

    int64_t percent = 0;
    if (info.TotalDuration > 0) {
        percent = info.CurrentDuration * 100 / info.TotalDuration;
        setRowCell(form, row, window::kStatus,
                   std::to_string(std::min<int64_t>(percent, 100)) + "%");
    } else {
        // Without a length there is no percentage: show how much has been converted.
        setRowCell(form, row, window::kStatus, sources::FormatDuration(info.CurrentDuration));
    }

    try {
        form.StatusBar1.setPanelText(1, FileSizeText(info.CurrentSize));
    } catch (const std::exception&) {
        // The size text is only informative.
    }

    setRowCell(form, row, window::kFrames,
               info.FrameNumber == -1 ? std::string(" ") : std::to_string(info.FrameNumber));
    form.ProgressBar1.setPosition(percent);
    ShowConversionPace(form, info);
}

void FFVCLTerminate(window::TForm1& form, const engine::TTerminateInfo& info) {
    if (info.TaskIndex >= 0) {
        form.ConversionRunning = false;
        const int row = form.ListviewItem;
        const char* status = info.Exception ? "Fail" : form.StoppedByUser ? "Abort" : "Done";
        setRowCell(form, row, window::kStatus, status);
        ++(info.Exception       ? form.RunCounts.fail
           : form.StoppedByUser ? form.RunCounts.abort
                                : form.RunCounts.done);
        // The first reason found for the row stands.
        if (validRow(form, row) && form.ListView1.item(row).reason.empty()) {
            if (info.Exception) {
                form.ListView1.setReason(
                    row, info.ExceptionMsg.empty() ? "The conversion failed" : info.ExceptionMsg);
            } else if (form.StoppedByUser) {
                form.ListView1.setReason(row, kStoppedReason);
            }
        }
        // Remembered for opening the converted file from the list, and kept from being written
        // over by a later row of this run.
        if (!info.OutputFileName.empty()) {
            form.RunOutputs.push_back(info.OutputFileName);
            if (validRow(form, row)) {
                form.ListView1.setOutputFile(row, info.OutputFileName);
            }
        }
        LogRowEnded(form, row, info.Messages);
        form.TaskStartTime = -1;
        ClearConversionPace(form);
        return;
    }
    int& pending = form.EndOfTasksOwed;
    pending = std::max(0, pending - 1);
    if (form.NoMoreFilesToConvert) {
        form.ProgressBar1.setPosition(0);
        form.ConversionRunning = false;
    }
}

void ButtonStopConvertClick(window::TForm1& form) {
    if (form.ConversionRunning) {
        form.FFVCL->Pause();
        const int64_t pausedAt = form.platform->loop.now();
        if (!form.platform->dialogs.askYesNo(kStopQuestion, "Confirmation")) {
            form.FFVCL->Resume();
            // The time the question was open does not count against the task's pace.
            if (form.TaskStartTime >= 0) {
                form.TaskStartTime += form.platform->loop.now() - pausedAt;
            }
            return;
        }
        // The answer is the user's stop even when the task ended while the question was open.
        form.StoppedByUser = true;
    }
    StopAllConversions(form);
}

void StopAllConversions(window::TForm1& form) {
    if (form.ConversionRunning) {
        form.StoppedByUser = true;
    }
    form.NoMoreFilesToConvert = true;
    form.TimerConvertAgain.setEnabled(false);
    form.FFVCL->Stop(true);
    form.ProgressBar1.setPosition(0);
    UnlockControls(form);
    form.ConversionRunning = false;
    form.TaskStartTime = -1;
    ClearConversionPace(form);
    form.StatusBar1.setPanelText(kSummaryPanel, RunSummaryText(form.RunCounts));
    LogRunEnded(form, true);
}

bool RunInProgress(const window::TForm1& form) {
    return form.ConversionRunning || !form.ButtonConvert.enabled();
}

void TrackBar1Change(window::TForm1& form) {
    const int position =
        std::clamp(form.TrackBar1.position(), 0, static_cast<int>(AudioVolumeSteps.size()) - 1);
    const VolumeStep& step = AudioVolumeSteps[static_cast<std::size_t>(position)];
    form.LabelVolume.setCaption(step.label);
    form.AudioVolumeSetting = step.value;
}

void connectConvertHandlers(window::TForm1& form) {
    form.EndOfTasksOwed = 0;
    form.TrackBar1.OnChange = [&form] { TrackBar1Change(form); };
    form.ButtonConvert.OnClick = [&form] { ButtonConvertClick(form); };
    form.ButtonStopConvert.OnClick = [&form] { ButtonStopConvertClick(form); };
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
