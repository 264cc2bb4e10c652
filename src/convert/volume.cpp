/*
 * Turns the slider's position into an index of the step table and passes on that step's label and
 * value together: position 5 gives "100%" and 255.
 */
#include "convert/volume.h"

#include <algorithm>

namespace tavero::convert {

const std::array<VolumeStep, 11> kAudioVolumeSteps{{
    {"0%", 1},
    {"20%", 50},
    {"40%", 100},
    {"60%", 150},
    {"80%", 200},
    {"100%", 255},
    {"120%", 300},
    {"140%", 350},
    {"160%", 400},
    {"180%", 450},
    {"200%", 600},
}};

void TrackBar1Change(window::TForm1& form) {
    // Position 12 would take step 10, so the lookup stays inside the table.
    const int position =
        std::clamp(form.TrackBar1.position(), 0, static_cast<int>(kAudioVolumeSteps.size()) - 1);
    const VolumeStep& step = kAudioVolumeSteps[static_cast<std::size_t>(position)];
    form.LabelVolume.setCaption(step.label);
    form.AudioVolumeSetting = step.value;
}

}  // namespace tavero::convert
