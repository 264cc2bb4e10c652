// The Additional Options dialog's events and the output-folder picker behind the main window's
// browse button.
#pragma once

#include "platform/platform.h"
#include "window/forms.h"

namespace tavero::app {

// Connects Options > Set Additional Options, the dialog's controls and the browse button.
void connectOptionsHandlers(window::TForm1& form1, window::TForm4& form4);

// Options > Set Additional Options: shows the dialog without making it modal.
void SetGeneralOptions1Click(window::TForm4& form4);
// "Done": hides the dialog; it keeps its state for the next showing.
void Button1Click(window::TForm4& form4);
// The drop-down row count of the output-format list follows the spin value.
void SpinEdit1Change(window::TForm1& form1, const window::TForm4& form4);
// The browse button: does nothing while a row is being converted; otherwise asks for a folder
// and, when one is confirmed, shows it as the output folder and preselects it next time.
void ButtonBrowseForFolderClick(window::TForm1& form1, platform::Dialogs& dialogs);

}  // namespace tavero::app
