#include "progress_hold.h"

#include "media.h"

namespace tavero::testing {

void holdAtEachProgress(engine::TFFEncoder& encoder, const bool& hold) {
    encoder.OnProgress = [shown = encoder.OnProgress, &hold](engine::TFFEncoder* sender,
                                                             const engine::TProgressInfo* info) {
        if (shown) {
            shown(sender, info);
        }
        if (hold) {
            sender->Pause();
        }
    };
}

std::string makeLongClip(const std::string& path) {
    // Quick to make: five new pictures a second, each repeated to 25 fps, no motion search and a
    // coarse quantiser. Converting it still decodes and encodes 3000 full pictures.
    return makeMedia(path,
                     "-f lavfi -i testsrc=size=640x480:rate=5:duration=120 "
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=120 "
                     "-ac 2 -c:v mpeg4 -q:v 31 -me_method zero -r 25 -c:a mp2 -shortest");
}

}  // namespace tavero::testing
