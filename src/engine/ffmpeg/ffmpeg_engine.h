// The engine implemented on FFmpeg's libraries. The loadable module hands these out; tests link
// them directly.
#pragma once

#include <memory>

#include "engine/engine.h"
#include "platform/platform.h"

namespace tavero::engine::ffmpeg {

// The encoder delivers its events on `loop`'s user-interface thread.
std::unique_ptr<TFFEncoder> createEncoder(platform::EventLoop& loop);
std::unique_ptr<TFFDecoder> createDecoder();

}  // namespace tavero::engine::ffmpeg
