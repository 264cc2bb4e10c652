// Holds a real conversion at its progress events, so that a test acts while the task is surely
// still running, however fast the machine converts.
#pragma once

#include <string>

#include "engine/engine.h"

namespace tavero::testing {

// Wraps the encoder's progress handler: after the program's own handler has shown the event, the
// task is paused while `hold` is true. The program's Stop then resumes it or ends it.
void holdAtEachProgress(engine::TFFEncoder& encoder, const bool& hold);

// 120 s of 640x480 25 fps MPEG-4 with stereo MP2 sound in AVI, made in about a second: a
// conversion that lasts a few seconds, long enough for several progress events.
std::string makeLongClip(const std::string& path);

}  // namespace tavero::testing
