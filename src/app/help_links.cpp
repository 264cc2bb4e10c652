#include "app/help_links.h"

namespace tavero::app {

void connectHelpHandlers(window::TForm1&, window::TFormAbout&, const std::string&,
                         platform::Shell&) {}

}  // namespace tavero::app
