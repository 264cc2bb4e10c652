// The stored choices: output folder, output format, overwrite flag, drop-down row count and
// letterbox choice, read into the controls at start-up and written from them at close; and a
// sixth, the number of simultaneous conversions, which stores written before it do not have.
#pragma once

#include "platform/platform.h"
#include "window/forms.h"

namespace tavero::app {

inline constexpr const char* kSettingsKey = "\\Software\\MARVEX\\Tavero\\";
inline constexpr const char* kSimultaneousValue = "SimultaneousConversions";
inline constexpr const char* kModernFormatsValue = "ModernFormats";
inline constexpr const char* kKeepDateValue = "KeepSourceDate";
inline constexpr const char* kCopyFittingValue = "CopyFittingStreams";

// Reads the store into the controls. At the first value that cannot be read (missing, of the wrong
// type, or an output-format position that is not a profile's entry) the rest is skipped and the
// whole store is written again from the controls. The sixth value is read after the five: missing,
// of the wrong type or out of range it reads as 1, and the store is left as it is. So is the choice
// to show the modern output formats, read as off when missing or of the wrong type; it is read
// before the output-format position when that position lies past the specified entries.
void LoadSettings(window::TForm1& form1, window::TForm4& form4,
                  platform::SettingsBackend& settings);
// Writes the five values from the controls; stops at the first failing write. The sixth follows
// them when it is not 1 or the store held it, so that a store of one conversion at a time stays
// exactly as it was; so does the modern-formats choice when it is on or the store held it.
void SaveSettings(const window::TForm1& form1, const window::TForm4& form4,
                  platform::SettingsBackend& settings);

}  // namespace tavero::app
