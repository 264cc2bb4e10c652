// Loading the engine the way the program does: the module from the program's folder, shared by
// the encoder and decoder components; a folder without it makes LoadAVLib fail.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/module.h"
#include "engine_support.h"

namespace tavero::testing {
namespace {

using engine::EngineLibrary;
using engine::ModuleDecoder;
using engine::ModuleEncoder;

// The encoder and decoder hold the same EngineLibrary, so one successful LoadAVLib on the encoder
// is enough for the decoder to open a file without a load of its own. A short conversion then
// shows that events and output also come through the loaded module.
TEST(EngineModule, LoadsFromTheProgramFolderAndServesBothComponents) {
    TestEventLoop loop;
    auto library = std::make_shared<EngineLibrary>();
    ModuleEncoder encoder(library, loop);
    ModuleDecoder decoder(library);
    ASSERT_TRUE(encoder.LoadAVLib(TAVERO_BIN_DIR));

    // The decoder works on the encoder's load.
    ASSERT_TRUE(decoder.LoadFile(clip(".mkv"), ""));
    engine::TVideoStreamInfo info;
    ASSERT_TRUE(decoder.VideoStreamInfo(0, info));
    EXPECT_EQ(info.Width, 320);
    EXPECT_EQ(info.FrameRate.num, 25);

    // Two events are expected for a single task, one for task 0 and one for the end of the tasks.
    // Both must name the ModuleEncoder the test holds as their sender.
    std::vector<engine::TFFEncoder*> senders;
    RecordedEvents events;
    recordEvents(encoder, events);
    // The recording handler is copied before it is replaced, and the new one calls it. Without
    // that call events.terminates would stay empty and allDone() would never turn true.
    auto record = encoder.OnTerminate;
    encoder.OnTerminate = [&](engine::TFFEncoder* sender, const engine::TTerminateInfo& info) {
        senders.push_back(sender);
        record(sender, info);
    };
    TempDir out;
    engine::TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.AudioCodec = "mp2";
    o.FrameRate = "25";
    engine::TInputOptions input;
    input.FileName = clip(".mkv");
    ASSERT_EQ(encoder.AddTask(input.FileName, input), 0);
    ASSERT_TRUE(encoder.SetOutputFile(0, out.file("a.mpg"), o));
    encoder.Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return events.allDone(); }));
    EXPECT_FALSE(events.terminates[0].Exception);
    EXPECT_EQ(senders, (std::vector<engine::TFFEncoder*>{&encoder, &encoder}));
    EXPECT_EQ(probe(out.file("a.mpg")).firstOfType("video")->get("codec_name"), "mpeg4");
}

TEST(EngineModule, FolderWithoutAWorkingModuleFailsToLoad) {
    TempDir empty;
    TempDir broken;
    std::ofstream(broken.file(engine::engineModuleFileName())) << "not a library";
    // Each folder gets its own EngineLibrary, so the two cases share no load state: one has no
    // module file, the other a text file under the module's name.
    for (const TempDir* folder : {&empty, &broken}) {
        TestEventLoop loop;
        auto library = std::make_shared<EngineLibrary>();
        ModuleEncoder encoder(library, loop);
        ModuleDecoder decoder(library);
        const std::string path = folder->path().string() + "/";
        EXPECT_FALSE(encoder.LoadAVLib(path));
        EXPECT_FALSE(decoder.LoadAVLib(path));
        // With nothing loaded, the calls report failure through their usual results, a negative
        // index and false.
        EXPECT_LT(encoder.AddTask(clip(".avi"), engine::TInputOptions{}), 0);
        EXPECT_FALSE(decoder.LoadFile(clip(".avi"), ""));
    }
}

}  // namespace
}  // namespace tavero::testing
