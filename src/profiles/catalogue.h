// The catalogue of output profiles, the output-format drop-down and its selection handlers, and
// the two small handlers of the settings panel that react to the frame-rate and codec choice.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "window/forms.h"

namespace tavero::profiles {

// One profile: the drop-down text, the output-format tag (also the file extension in lower case)
// and the number that selects the profile's panel.
struct TheAVCodec {
    const char* ComboText;
    const char* OutFormat;
    int32_t Number;
};

inline constexpr int kProfileCount = 30;
extern const std::array<TheAVCodec, kProfileCount> OutputFormatTable;

// The separator line between the drop-down's groups: 14 blanks and 41 dashes.
extern const char* const kSeparatorLine;
// What marks a separator line in the drop-down's text.
extern const char* const kSeparatorMark;
// The drop-down's entry count: the profiles and two separators.
inline constexpr int kOutputFormatEntryCount = kProfileCount + 2;
// The drop-down's visible row count after every change and before every opening.
inline constexpr int kOutputFormatDropDownRows = 28;

// The profile whose ComboText equals `text` exactly, or nullptr.
const TheAVCodec* findProfile(const std::string& text);

// What a disc profile writes, kept beside its catalogue row and keyed by its Number: the
// engine's disc target, the norm that "Auto" stands for, and where the PAL and NTSC frame sizes
// stand in the profile's size list (the frame-rate choice selects one of them).
struct DiscFormat {
    int32_t number;
    engine::TOptionTargetType target;
    engine::TOptionNormType autoNorm;
    int palSizeIndex;
    int ntscSizeIndex;
};
extern const std::array<DiscFormat, 3> kDiscFormats;
// The disc facts of the profile numbered `number`; nullptr for a profile that is not a disc.
const DiscFormat* findDiscFormat(int32_t number);
// The disc facts of the profile chosen in ComboOutputFormat; nullptr when it is not a disc.
const DiscFormat* chosenDiscFormat(const window::TForm1& form);

void FillComboOutputFormat(window::TForm1& form);
void ComboOutputFormatChange(window::TForm1& form);
void ComboOutputFormatDropDown(window::TForm1& form);
void ApplyOutputFormatPanel(window::TForm1& form);
// Runs the selected profile's derivation into form.OutputOptions; a conversion error of the
// derivation propagates to the caller.
void DeriveOutputOptions(window::TForm1& form);
void ComboVideoFramerateChange(window::TForm1& form);
void ComboVideoCodecChange(window::TForm1& form);

// Connects the handlers of this layer to the window's events.
void connectProfileHandlers(window::TForm1& form);

}  // namespace tavero::profiles
