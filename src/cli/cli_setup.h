// Setting the program up from the command line as a user sets up the window: the controls from
// the options, the files added through the add run, the checks of --log, and the previews that
// show what a run would do without converting.
#pragma once

#include <string>
#include <vector>

#include "app/application.h"
#include "cli/arguments.h"
#include "cli/terminal_platform.h"
#include "window/forms.h"

namespace tavero::cli {

// A path as the file dialog and the folder picker give it: absolute, without a trailing
// separator.
std::string absolutePath(const std::string& path);

// Sets the controls as a user would: the format, then each panel option in window order (each a
// user's choice, so the frame-rate and codec handlers run), the volume and the ticks of the
// Additional Options. Throws UsageError for a value the window does not offer.
void setControls(app::Application& application, const Arguments& args);

// Adds the files as the add run does; a folder stands for the media files in it and its
// subfolders, as when dropped on the window, the output folder and what it holds left out.
// Folders that cannot be read or hold no media file are named on standard error.
void addFiles(window::TForm1& form, TerminalPlatform& platform,
              const std::vector<std::string>& files);

// Refuses --log with its reason on standard error; returns the exit status.
int refuseLog(const std::string& path, const std::string& why);
// Why the log may not be written at `log` because the run reads it (a row's source) or may
// write it (the output a ticked row would take); empty when neither.
std::string clashWithRun(const window::TForm1& form, const std::string& log);

// --print-options: each ticked row goes through the preparation a conversion takes and its
// output options record is printed as JSON; nothing is converted. Returns the exit status.
int printOptions(window::TForm1& form);
// The exit status of a preview: 1 when a ticked row failed ("Fail", "Abort" or "Error").
int previewExitStatus(const window::TForm1& form);

}  // namespace tavero::cli
