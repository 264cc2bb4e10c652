// Placeholder until the FFmpeg engine lands; replaced by the real implementation.
#include "engine/ffmpeg/ffmpeg_engine.h"

namespace tavero::engine::ffmpeg {

std::unique_ptr<TFFEncoder> createEncoder(platform::EventLoop&) { return nullptr; }
std::unique_ptr<TFFDecoder> createDecoder() { return nullptr; }

}  // namespace tavero::engine::ffmpeg
