// The conversion queue: Convert Now !, the row-to-row timer, progress, terminate and Stop.
#pragma once

#include "window/forms.h"

namespace tavero::convert {

// Connects Convert Now !, Stop, the queue's timer, the volume slider and the encoder's events.
void connectConvertHandlers(window::TForm1& form);

}  // namespace tavero::convert
