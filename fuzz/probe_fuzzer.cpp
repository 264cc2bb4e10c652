// Probes the input bytes as the source list does (load, streams, video information, duration)
// and opens them as the encoder does when a task is added.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/ffmpeg/ffmpeg_engine.h"
#include "fuzz_loop.h"
#include "scratch_folder.h"

namespace {

using namespace tavero;

struct Probing {
    fuzz::FuzzLoop loop;
    fuzz::ScratchFolder scratch;
    std::unique_ptr<engine::TFFDecoder> decoder = engine::ffmpeg::createDecoder();
    std::unique_ptr<engine::TFFEncoder> encoder = engine::ffmpeg::createEncoder(loop);
};

Probing& probing() {
    static Probing p;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Probing& p = probing();
    const std::string source = p.scratch.write("input", data, size);

    engine::TFFDecoder& decoder = *p.decoder;
    if (decoder.LoadFile(source, "")) {
        const int streams = decoder.StreamCount();
        // One index either side of the streams as well: a caller's scan may run past the end.
        for (int i = -1; i <= streams; ++i) {
            engine::TVideoStreamInfo info;
            if (decoder.IsVideoStream(i) != decoder.VideoStreamInfo(i, info)) {
                __builtin_trap();  // a video stream must answer its query, and only a video stream
            }
        }
        if (decoder.FileStreamInfo().Duration < -1) {
            __builtin_trap();
        }
    } else if (decoder.StreamCount() != 0 || decoder.FileStreamInfo().Duration != -1) {
        __builtin_trap();  // a failed load leaves nothing loaded
    }

    engine::TInputOptions options;
    options.FileName = source;
    p.encoder->ClearTasks();
    p.encoder->AddTask(source, options);
    p.encoder->ClearTasks();
    return 0;
}
