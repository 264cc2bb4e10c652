// Opening what a run made with the desktop's default opener: File > Open Output Folder opens the
// output folder, and a double click on a row that reads "Done" opens the file it was converted
// into. Neither waits for the opened program; when the desktop cannot open it, the user is told
// which folder or file it was. A double click on a row that reads "Fail" or "Error" says why.
#pragma once

#include "window/forms.h"

namespace tavero::app {

// File > Open Output Folder. Without a folder, or with one that no longer exists, the user is told
// as Convert Now ! tells and asked for a folder.
void OpenOutputFolder1Click(window::TForm1& form);

// Double click on a row of ListView1: opens the selected row's converted file when its "Status"
// reads "Done"; shows the row's reason in an "Information" box when it reads "Fail" or "Error";
// nothing for any other row.
void ListView1DblClick(window::TForm1& form);

// Connects both to the main window.
void connectOutputLinks(window::TForm1& form);

}  // namespace tavero::app
