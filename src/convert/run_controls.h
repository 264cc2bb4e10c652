// What a run locks and what the list's context menu offers around it: LockControls and
// UnlockControls, and the run commands shown only while they apply.
#pragma once

#include "window/forms.h"

namespace tavero::convert {

// Disable (and enable again) what could change the list or the settings during a run: the
// buttons, the settings combos, the volume slider, the list's own context-menu commands and every
// top-level item of the main menu. The list, its tick boxes, the folder button and both Stop
// buttons stay enabled.
void LockControls(window::TForm1& form);
void UnlockControls(window::TForm1& form);

// Shows the context menu's run commands while they apply, hides them otherwise: Skip Current
// File and Pause (or Resume) during a run, Tick Failed Rows Only outside a run while a row reads
// "Fail", "Abort" or "Error". Outside a run with no failed row the menu is the list's own five
// items.
void updateQueueMenuItems(window::TForm1& form, bool paused);

}  // namespace tavero::convert
