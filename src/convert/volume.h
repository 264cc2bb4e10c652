// The volume slider (TrackBar1) of the general settings: its eleven steps, the label each shows
// and the engine volume each sends.
#pragma once

#include <array>

#include "window/forms.h"

namespace tavero::convert {

// One step of the volume slider: the label shown and the engine volume sent.
struct VolumeStep {
    const char* label;
    int value;
};
// Positions 0 to 10 of TrackBar1, "0%" to "200%". The values are not proportional: "0%" is 1,
// "100%" is 255 (the engine's "leave the level untouched") and "200%" is 600.
extern const std::array<VolumeStep, 11> kAudioVolumeSteps;

// Change event of TrackBar1: shows the step's label in LabelVolume and stores its value in
// form.AudioVolumeSetting.
void TrackBar1Change(window::TForm1& form);

}  // namespace tavero::convert
