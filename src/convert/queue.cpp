/*
 * Ties the form's buttons, menu items, timer and encoder events to its Run. connectConvertHandlers
 * makes the Run and sets closures that hold the form by reference, so the form has to outlive
 * them. A click on the convert button passes the checks on the list and the output folder before
 * the Run begins; most other handlers hand straight over to the Run, which keeps the state between
 * events.
 */
#include "convert/queue.h"

#include <filesystem>
#include <system_error>

#include "convert/output_names.h"

namespace tavero::convert {

namespace {

void information(window::TForm1& form, const std::string& text) {
    form.platform->dialogs.messageBox(text, "Information", platform::MessageIcon::Information);
}

}  // namespace

std::string missingFolderMessage(const std::string& folder) {
    return "The output folder \"" + folder +
           "\"\n\rdoes not exist or has been deleted!\n\rPlease choose a new output folder.";
}

void ButtonConvertClick(window::TForm1& form) {
    if (form.AddFileInProgress) {
        return;
    }
    // Emptied ahead of the checks, so even a click that starts no run clears this column.
    for (int row = 0; row < form.ListView1.count(); ++row) {
        form.ListView1.setSubItem(row, window::kFrames, "");
    }
    if (form.ListView1.count() == 0) {
        information(form, kNoFilesMessage);
        return;
    }
    if (form.EditOutputFolder.text().empty()) {
        information(form, kNoFolderMessage);
        // The click ends here even when a folder gets chosen; the run does not begin by itself.
        form.ButtonBrowseForFolder.userClick();
        return;
    }
    const std::string folder = pathFromText(form.EditOutputFolder.text());
    std::error_code ec;
    // With the error code this does not throw: a folder that cannot be examined counts as missing,
    // and the user gets the message.
    if (!std::filesystem::is_directory(folder, ec)) {
        information(form, missingFolderMessage(folder));
        if (form.ButtonBrowseForFolder.OnClick) {
            form.ButtonBrowseForFolder.OnClick();
        }
        return;
    }
    runOf(form).begin();
}

void ConvertNextItem(window::TForm1& form) {
    runOf(form).takeNextRows();
}

void TimerConvertAgainTimer(window::TForm1& form) {
    runOf(form).tick();
}

bool runWaitsOnlyForTick(const window::TForm1& form) {
    return runOf(form).waitsOnlyForTick();
}

void FFVCLProgress(window::TForm1& form, const engine::TProgressInfo& info) {
    // Slot 0 is the one that holds the form's own encoder; the encoders Run makes for further
    // slots report to it directly with their own index.
    runOf(form).progress(0, info);
}

void FFVCLTerminate(window::TForm1& form, const engine::TTerminateInfo& info) {
    runOf(form).terminate(0, info);
}

void ButtonStopConvertClick(window::TForm1& form) {
    runOf(form).stop();
}

void stopAllConversions(window::TForm1& form) {
    runOf(form).stopAll();
}

bool runInProgress(const window::TForm1& form) {
    return runOf(form).inProgress();
}

void SkipCurrentFile1Click(window::TForm1& form) {
    runOf(form).skip();
}

void PauseConversion1Click(window::TForm1& form) {
    runOf(form).pause();
}

void ResumeConversion1Click(window::TForm1& form) {
    runOf(form).resume();
}

void TickFailedRowsOnly1Click(window::TForm1& form) {
    // A run looks at each row's tick when it reaches it, so changing ticks now would change which
    // rows it converts.
    if (runInProgress(form)) {
        return;
    }
    for (int row = 0; row < form.ListView1.count(); ++row) {
        form.ListView1.setChecked(row, form.ListView1.item(row).status.failed());
    }
}

void connectConvertHandlers(window::TForm1& form) {
    // The handlers below find the run through the form at each call and keep no pointer to it, so
    // they follow a run that is replaced here.
    form.run = std::make_unique<Run>(form);
    form.TrackBar1.OnChange = [&form] { TrackBar1Change(form); };
    form.ButtonConvert.OnClick = [&form] { ButtonConvertClick(form); };
    form.ButtonStopConvert.OnClick = [&form] { ButtonStopConvertClick(form); };
    form.SkipCurrentFile1.OnClick = [&form] { SkipCurrentFile1Click(form); };
    form.PauseConversion1.OnClick = [&form] { PauseConversion1Click(form); };
    form.ResumeConversion1.OnClick = [&form] { ResumeConversion1Click(form); };
    form.TickFailedRowsOnly1.OnClick = [&form] { TickFailedRowsOnly1Click(form); };
    // Brought up to date each time the menu opens, since rows may have failed or a run may have
    // started since.
    form.PopupListView1.OnPopup = [&form] { updateQueueMenuItems(form, runOf(form).paused()); };
    // Hidden from the start: no run goes on and no row has failed yet.
    updateQueueMenuItems(form, false);
    // The run takes the rows in the list's order: no reordering while it goes on.
    form.ListView1.canReorder = [&form] { return !runInProgress(form) && !form.AddFileInProgress; };
    form.TimerConvertAgain.OnTimer = [&form] { TimerConvertAgainTimer(form); };
    // A form without an encoder still gets its other handlers; only the encoder's events stay
    // unconnected.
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
