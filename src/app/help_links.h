// The Help menu and the About box: the help file, the maker's web page and the support address.
#pragma once

#include <string>

#include "platform/platform.h"
#include "window/forms.h"

namespace tavero::app {

// Connects Help > Open Help File, Visit Marvex Website, About and the About box's links and OK.
void connectHelpHandlers(window::TForm1& form1, window::TFormAbout& about,
                         const std::string& helpFile, platform::Shell& shell);

}  // namespace tavero::app
