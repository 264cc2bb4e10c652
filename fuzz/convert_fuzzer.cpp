// Converts the input bytes as the queue does: one task, started, and its events awaited on the
// interface thread. The output is small (a 64x48 AVI with MPEG-4 video and MP2 audio) so that
// most of the time goes into reading the input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/ffmpeg/ffmpeg_engine.h"
#include "fuzz_loop.h"
#include "scratch_folder.h"

namespace {

using namespace tavero;

// Inputs are a second or two long, but a timestamp the fuzzer changed may legitimately ask for
// hours of repeated pictures. Past this much output the task is stopped, so each input costs
// little and stopping is exercised too.
constexpr int64_t kLongestOutputUs = 60'000'000;

struct Converting {
    fuzz::FuzzLoop loop;
    fuzz::ScratchFolder scratch;
    std::unique_ptr<engine::TFFEncoder> encoder = engine::ffmpeg::createEncoder(loop);
    int taskEvents = 0;
    bool ended = false;
    bool tooLong = false;

    Converting() {
        encoder->OnProgress = [this](engine::TFFEncoder*, const engine::TProgressInfo* info) {
            tooLong = tooLong || info->CurrentDuration > kLongestOutputUs;
        };
        encoder->OnTerminate = [this](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
            if (info.TaskIndex < 0) {
                ended = true;
            } else {
                ++taskEvents;
            }
        };
    }
};

Converting& converting() {
    static Converting c;
    return c;
}

engine::TOutputOptions smallOutput() {
    engine::TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.AudioCodec = "mp2";
    o.FrameSize = "64x48";
    o.FrameRate = "10";
    o.VideoBitrate = 100000;
    o.AudioBitrate = 64000;
    o.AudioSampleRate = 22050;
    o.AudioChannels = 1;
    o.AudioVolume = 255;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Converting& c = converting();
    c.scratch.clear();
    const std::string source = c.scratch.write("input", data, size);

    engine::TInputOptions input;
    input.FileName = source;
    c.encoder->ClearTasks();
    const int task = c.encoder->AddTask(source, input);
    if (task < 0) {
        return 0;
    }
    if (!c.encoder->SetOutputFile(task, c.scratch.file("output.avi"), smallOutput())) {
        c.encoder->RemoveTask(task);
        return 0;
    }
    c.taskEvents = 0;
    c.ended = false;
    c.tooLong = false;
    c.encoder->Start(1);
    bool stopped = false;
    while (!c.ended) {
        c.loop.waitForEvents(50);
        if (c.tooLong && !stopped) {
            stopped = true;
            c.encoder->Stop(true);
        }
    }
    if (c.taskEvents != 1) {
        __builtin_trap();  // every started task ends with exactly one event of its own
    }
    c.encoder->ClearTasks();
    return 0;
}
