// The entry point of the loadable engine module. No exception crosses it: an object that cannot
// be made comes out as a null pointer, which the program's side takes as an engine not loaded.
#include "engine/ffmpeg/ffmpeg_engine.h"
#include "engine/module.h"

namespace {

tavero::engine::TFFEncoder* createEncoder(tavero::platform::EventLoop* loop) {
    try {
        return loop ? tavero::engine::ffmpeg::createEncoder(*loop).release() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

tavero::engine::TFFDecoder* createDecoder() {
    try {
        return tavero::engine::ffmpeg::createDecoder().release();
    } catch (...) {
        return nullptr;
    }
}

const tavero::engine::EngineModule kModule{tavero::engine::kEngineModuleAbi, &createEncoder,
                                           &createDecoder};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tavero::engine::EngineModule*
tavero_engine_module() {
    return &kModule;
}
