// The Additional Options dialog's events and the output-folder picker.
#pragma once

#include "platform/platform.h"
#include "window/forms.h"

namespace tavero::app {

// Connects Options > Set Additional Options, the dialog's controls and the browse button.
void connectOptionsHandlers(window::TForm1& form1, window::TForm4& form4);

}  // namespace tavero::app
