// Loading the engine the way the program does: the module from the program's folder, shared by
// the encoder and decoder components; a folder without it makes LoadAVLib fail.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/module.h"
#include "engine_support.h"

namespace tavero::testing {
namespace {

using engine::EngineLibrary;
using engine::ModuleDecoder;
using engine::ModuleEncoder;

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

    std::vector<engine::TFFEncoder*> senders;
    RecordedEvents events;
    recordEvents(encoder, events);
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

// A module that is missing, or that needs a library that is missing, is reported without a reason
// (the program then says its files are missing); one that is there but cannot be loaded gives the
// loader's reason, naming the file.
TEST(EngineModule, FolderWithoutAWorkingModuleFailsToLoad) {
    const std::string name = engine::engineModuleFileName();
    TempDir empty;
    TempDir broken;
    std::ofstream(broken.file(name)) << "not a library";
    // The real module, but naming a library that no system has.
    TempDir orphan;
    {
        std::ifstream in(std::string(TAVERO_BIN_DIR) + name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t renamed = 0;
        for (std::size_t at = bytes.find("libavcodec.so."); at != std::string::npos;
             at = bytes.find("libavcodec.so.", at + 1)) {
            bytes[at + 9] = 'X';  // libavcodXc.so.
            ++renamed;
        }
        ASSERT_GT(renamed, 0u);
        std::ofstream(orphan.file(name), std::ios::binary) << bytes;
    }
    const struct {
        const TempDir* folder;
        bool reasonGiven;
    } cases[] = {{&empty, false}, {&orphan, false}, {&broken, true}};
    for (const auto& c : cases) {
        const std::string path = c.folder->path().string() + "/";
        SCOPED_TRACE(path);
        TestEventLoop loop;
        auto library = std::make_shared<EngineLibrary>();
        ModuleEncoder encoder(library, loop);
        ModuleDecoder decoder(library);
        EXPECT_FALSE(encoder.LoadAVLib(path));
        EXPECT_FALSE(decoder.LoadAVLib(path));
        for (const std::string& reason : {encoder.lastErrorMessage(), decoder.lastErrorMessage()}) {
            if (c.reasonGiven) {
                EXPECT_EQ(reason.rfind(path + name + ": ", 0), 0u) << reason;
            } else {
                EXPECT_EQ(reason, "");
            }
        }
        EXPECT_LT(encoder.AddTask(clip(".avi"), engine::TInputOptions{}), 0);
        EXPECT_FALSE(decoder.LoadFile(clip(".avi"), ""));
    }
}

}  // namespace
}  // namespace tavero::testing
