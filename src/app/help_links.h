// The Help menu and the About box: the help file, the latest run's log, the maker's web page and
// the support address. Everything is handed to the desktop's default opener, which is not waited
// for. When the desktop reports that it could not open something, a message names the file or
// address.
#pragma once

#include <string>

#include "platform/platform.h"
#include "window/forms.h"

namespace tavero::app {

// The maker's web page and the support e-mail address, fixed when the program is built.
std::string websiteUrl();
std::string supportMailto();

// What Help > Open Log File says while there is no log to open; folder is where logs are kept.
std::string noRunLogMessage(const std::string& folder);

// Help > Open Log File: opens the latest run's log (form1.runLog); without one, says that no
// conversion has been logged yet and where the logs are kept.
void OpenLogFile1Click(window::TForm1& form1, platform::Platform& platform);

// Connects Help > Open Help File, Open Log File, Visit Marvex Website, About and the About box's
// links (the web page, the mail address, the help file) and OK. helpFile is the full path of the help file in the program folder.
void connectHelpHandlers(window::TForm1& form1, window::TFormAbout& about,
                         const std::string& helpFile, platform::Platform& platform);

}  // namespace tavero::app
