#include "profiles/panels.h"

namespace tavero::profiles {

void ApplyProfilePanel(window::TForm1&, int32_t) {}

}  // namespace tavero::profiles
