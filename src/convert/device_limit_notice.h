// Saying at once what a choice in the settings panel will come to on the chosen profile's
// device. A conversion brings a size or a video bitrate above the device's limits within them
// and notes it on the row (device_fit.h); the status bar's first panel says the same as soon as
// the value is chosen, from the same fitting.
#pragma once

#include <string>

#include "window/forms.h"

namespace tavero::convert {

// The first panel's sentence for the panel's present choices: one fitNotice for each value the
// device's limits would change ("The iPod plays H.264 video up to 1500 Kbps: 1500 Kbps will be
// used"), joined by ". ". Empty for a profile made for no particular device, for choices within
// the limits and for a panel whose numbers cannot be read. A size of "Original Video Size"
// depends on each source and is not judged.
std::string deviceLimitNotice(const window::TForm1& form);

// Connects the notice to the user's choices of the profile, the video codec, the size and the
// bitrate, after the handlers those combos already have (connect it after them). The first
// panel takes the notice only while it reads "Ready" or an earlier notice; an earlier notice
// goes back to "Ready" once the choices are within the limits. Any other text of the panel (a
// run's summary, where a run stands, why the window did not close) stays, and nothing changes
// while a run goes on.
void connectDeviceLimitNotice(window::TForm1& form);

}  // namespace tavero::convert
