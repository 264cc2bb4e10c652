#include "app/options_dialog.h"

namespace tavero::app {

void connectOptionsHandlers(window::TForm1&, window::TForm4&) {}

}  // namespace tavero::app
