// The entry point of the loadable engine module.
#include "engine/ffmpeg/ffmpeg_engine.h"
#include "engine/module.h"

namespace {

tavero::engine::TFFEncoder* createEncoder(tavero::platform::EventLoop* loop) {
    return loop ? tavero::engine::ffmpeg::createEncoder(*loop).release() : nullptr;
}

tavero::engine::TFFDecoder* createDecoder() {
    return tavero::engine::ffmpeg::createDecoder().release();
}

const tavero::engine::EngineModule kModule{tavero::engine::kEngineModuleAbi, &createEncoder,
                                           &createDecoder};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tavero::engine::EngineModule*
tavero_engine_module() {
    return &kModule;
}
