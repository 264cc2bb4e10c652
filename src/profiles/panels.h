// The profiles' panels: the choice lists and default selections each profile puts into the
// settings combos, applied by one routine.
#pragma once

#include <cstdint>

#include "window/forms.h"

namespace tavero::profiles {

// Applies the panel of the profile numbered `number` to the settings combos, raising no change
// event. A number without a panel changes nothing.
void ApplyProfilePanel(window::TForm1& form, int32_t number);

}  // namespace tavero::profiles
