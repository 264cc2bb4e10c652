// Turning the panel's texts into the numeric settings of the output options record.
#pragma once

#include <string>

#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::profiles {

// A size text ("320 x 240 (VGA)") as the engine's frame size ("320x240").
std::string GetFrameSize(const std::string& text);

// Writes FrameSize, DisableVideo, VideoBitrate, AudioBitrate and AudioSampleRate into `options`
// from the panel's texts ("Original" leaves AudioSampleRate not set: the source's). Throws
// std::invalid_argument (a conversion error) when a number text is not a whole number; the fields
// written before it keep their new values.
void deriveProfileOptions(const window::TForm1& form, engine::TOutputOptions& options);

}  // namespace tavero::profiles
