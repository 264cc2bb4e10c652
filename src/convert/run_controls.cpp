#include "convert/run_controls.h"

#include <algorithm>

namespace tavero::convert {

namespace {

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
    // A run is never paused when its controls lock or unlock.
    updateQueueMenuItems(form, false);
}

}  // namespace

void LockControls(window::TForm1& form) {
    setControlsUnlocked(form, false);
}

void UnlockControls(window::TForm1& form) {
    setControlsUnlocked(form, true);
}

void updateQueueMenuItems(window::TForm1& form, bool paused) {
    // The run's controls are locked from Convert Now ! until the run ends.
    const bool run = !form.ButtonConvert.enabled();
    const bool failedRow = anyRowFailed(form);
    form.SkipCurrentFile1.setVisible(run);
    form.PauseConversion1.setVisible(run && !paused);
    form.ResumeConversion1.setVisible(run && paused);
    form.TickFailedRowsOnly1.setVisible(!run && failedRow);
    form.N7.setVisible(run || failedRow);
}

}  // namespace tavero::convert
