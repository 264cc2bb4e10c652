// The main window's keyboard shortcuts:
//
//   Ctrl+O                    Add Files
//   Delete                    Remove, while the list has the focus
//   Ctrl+Up, Ctrl+Down        move the selected row up or down, while the list has the focus
//                             (not during a run)
//   Ctrl+Return, Ctrl+Enter   Convert Now !
//   F1                        Help > Open Help File
//
// They act through the model's controls, so a key does nothing while its button is disabled or
// its menu command cannot be reached (a run locks the buttons and the menus), just as a click
// would. They are shortcuts of the window, not of menu entries: no caption or menu entry shows
// them.
#pragma once

#include <QWidget>

#include "window/controls.h"
#include "window/forms.h"

namespace tavero::desktop {

// Clicks a command of `menu` as the user reaches it: only while it and every menu on the way to
// it are enabled and visible. Nothing when the command is not in `menu`.
void clickMenuCommand(window::TMenu& menu, window::TMenuItem& command);

// Adds the shortcuts to `window`, the main window of `form`; `list` is the widget of its list,
// where Delete applies (no Delete shortcut when null). The shortcuts belong to their widgets and
// use `form`, which must outlive them.
void addMainWindowShortcuts(QWidget& window, QWidget* list, window::TForm1& form);

}  // namespace tavero::desktop
