// The five stored choices: output folder, output format, overwrite flag, drop-down row count and
// letterbox choice, read into the controls at start-up and written from them at close.
#pragma once

#include "platform/platform.h"
#include "window/forms.h"

namespace tavero::app {

inline constexpr const char* kSettingsKey = "\\Software\\MARVEX\\Tavero\\";

// Reads the store into the controls. At the first value that cannot be read (missing, of the wrong
// type, or an output-format position that is not a profile's entry) the rest is skipped and the
// whole store is written again from the controls.
void LoadSettings(window::TForm1& form1, window::TForm4& form4,
                  platform::SettingsBackend& settings);
// Writes the five values from the controls; stops at the first failing write.
void SaveSettings(const window::TForm1& form1, const window::TForm4& form4,
                  platform::SettingsBackend& settings);

}  // namespace tavero::app
