/*
 * Each factory constructs one concrete FFmpeg class and returns it behind its engine interface,
 * owned by the caller.
 */
#include "engine/ffmpeg/ffmpeg_engine.h"

#include "engine/ffmpeg/probe_decoder.h"
#include "engine/ffmpeg/task_encoder.h"

namespace tavero::engine::ffmpeg {

std::unique_ptr<TFFEncoder> createEncoder(platform::EventLoop& loop) {
    return std::make_unique<TaskEncoder>(loop);
}

std::unique_ptr<TFFDecoder> createDecoder() {
    return std::make_unique<ProbeDecoder>();
}

}  // namespace tavero::engine::ffmpeg
