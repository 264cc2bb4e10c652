// The source list: Add Files with its add run, and the list commands.
//
// Every function here runs on the user-interface thread and takes the main window whose list,
// run state, decoder and platform it uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::sources {

// A duration in microseconds as hh:mm:ss; hours do not wrap and fractions are dropped.
std::string FormatDuration(int64_t microseconds);

// num / den in general format: at most 15 significant digits, no trailing zeros, the given
// decimal separator; "INF", "-INF" or "NAN" when den is zero.
std::string frameRateText(const engine::TRational& rate, char decimalSeparator);

// The output-format tag of an output-format entry: the three characters after the first "*."
// of the trimmed text, in upper case ("MPEG-1 Movie (*.mpg)" gives "MPG"); empty without "*".
std::string outputFormatTag(const std::string& comboText);

// Add Files: does nothing during a conversion; clears Status and Frames of every row and starts
// the add run through BMDThread1 unless one is already under way. AddFileInProgress is true for
// the whole run and false afterwards, however the run ends.
void ButtonAddFileClick(window::TForm1& form);

// The add run: asks for files, then probes each in the chosen order and appends its row. Between
// files the list scrolls to its last row and pending events are processed, so the window stays
// live. A failure ends the run silently; rows already added stay. Ends with AddFileInProgress
// false.
void AddSourceFiles(window::TForm1& form);

// Files and folders dropped onto the list: the same add run as Add Files, with the dropped paths
// in place of the dialog's. Folders give their media files, found through every sub-folder, in
// name order, leaving out the output folder (expandDroppedPaths). A folder that could not be read
// is said in the status bar's fourth panel (kTimeLeftPanel); the next add run takes the notice
// away. Nothing while Add Files is locked or ignored (a conversion or another add run).
void ListView1DropFiles(window::TForm1& form, const std::vector<std::string>& paths);
// True when a drop would be taken now.
bool canAddDroppedFiles(const window::TForm1& form);

// A folder met while adding that could not be read (or not to its end).
struct UnreadFolder {
    std::string path;
    // The path from the added folder's own name down ("Videos/private"), short enough to show.
    std::string shownName;
    // Why, as part of a sentence: "permission denied".
    std::string reason;
};
struct AddedPaths {
    std::vector<std::string> files;
    std::vector<UnreadFolder> unreadFolders;
};
// The dropped paths as the files to add: files as they are; for a folder, the files whose
// extension is one of the source filter's patterns, through every sub-folder, in name order (case
// aside), leaving out hidden entries and not following linked folders. A folder met below a given
// one that is the output folder `outputFolder` (compared as files, so links and other spellings
// count) is left out with everything in it, so that converting a folder into a folder inside it
// never takes the outputs of an earlier run for sources; a folder given itself is taken as it is.
// Folders that cannot be read are passed over and listed in unreadFolders, in the order met.
AddedPaths expandDroppedPaths(const std::vector<std::string>& paths,
                              const std::string& outputFolder = {});
// The status bar's notice for folders an add run could not read; empty when there are none.
std::string unreadFoldersNotice(const std::vector<UnreadFolder>& folders);
// True when the name ends in one of the source filter's extensions, in any case.
bool isMediaFileName(const std::string& name);

// Remove: deletes the selected row; nothing during an add run.
void DeleteSelectedItem1Click(window::TForm1& form);
// Clear All: deletes every row; nothing during an add run or a conversion.
void ClearAllItems1Click(window::TForm1& form);
// Tick / untick every row.
void CheckAllItems1Click(window::TForm1& form);
void UncheckAllItems1Click(window::TForm1& form);

// Connects Add Files, Remove, Clear All, Check All, Uncheck All and the add run to their handlers.
void connectSourceHandlers(window::TForm1& form);

}  // namespace tavero::sources
