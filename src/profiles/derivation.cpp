#include "profiles/derivation.h"

namespace tavero::profiles {

std::string GetFrameSize(const std::string& text) { return text; }
void DeriveProfileOptions(const window::TForm1&, engine::TOutputOptions&) {}

}  // namespace tavero::profiles
