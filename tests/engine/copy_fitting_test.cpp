// Copying the source's streams that already are what the options ask for: each rule that keeps
// a stream from being copied, checked by whether the output's packets are the source's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/ffmpeg/ffmpeg_engine.h"
#include "engine_support.h"

namespace tavero::testing {
namespace {

using engine::TOutputOptions;

// 2 s of 320x240 25 fps H.264 (Main, level 3.0, about 300 kbit/s) with 44.1 kHz stereo AAC at
// 96 kbit/s, in `extension`'s container. MP4 says each stream's bitrate; Matroska does not.
std::string h264Clip(const std::string& extension) {
    return fixture("copy_h264" + extension, [](const std::string& path) {
        makeMedia(path,
                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 "
                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 "
                  "-c:v libx264 -profile:v main -level 3.0 -pix_fmt yuv420p -b:v 300k "
                  "-c:a aac -b:a 96k");
    });
}

// What the MP4 panel with H.264 sends for that clip, with copying on.
TOutputOptions fittingOptions() {
    TOutputOptions o;
    o.VideoCodec = "libx264";
    o.AudioCodec = "aac";
    o.FrameSize = "320x240";
    o.FrameRate = engine::kSourceFrameRate;
    o.VideoBitrate = 1000000;
    o.AudioBitrate = 128000;
    o.AudioSampleRate = 44100;
    o.AudioChannels = 2;
    o.AudioVolume = 256;
    o.copyFittingStreams = true;
    return o;
}

// The checksum of a file's picture (`v`) or sound (`a`) packets, the pictures in Annex B form
// whatever the container stores them in.
std::string packetsMd5(const std::string& path, char stream) {
    const std::string filter = stream == 'v' ? " -bsf:v h264_mp4toannexb" : "";
    return commandOutput("ffmpeg -v error -i " + shellQuote(path) + " -map 0:" + stream +
                         " -c copy" + filter + " -f md5 -");
}

bool hasNote(const std::vector<std::string>& notes, const std::string& note) {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
}

struct Case {
    const char* name;
    std::function<std::string()> source;
    std::string output;
    std::function<void(TOutputOptions&)> change;
    bool pictureCopied;
    bool soundCopied;
};

TEST(CopyFitting, StreamsAreCopiedExactlyWhenEveryRuleHolds) {
    const auto mp4 = [] { return h264Clip(".mp4"); };
    const auto none = [](TOutputOptions&) {};
    const Case cases[] = {
        {"fits MP4", mp4, "out.mp4", none, true, true},
        {"fits Matroska", mp4, "out.mkv", none, true, true},
        {"copying off: today's conversion", mp4, "out.mp4",
         [](TOutputOptions& o) { o.copyFittingStreams = false; }, false, false},
        {"another video codec", mp4, "out.mp4", [](TOutputOptions& o) { o.VideoCodec = "mpeg4"; },
         false, true},
        {"another audio codec", mp4, "out.mkv", [](TOutputOptions& o) { o.AudioCodec = "ac3"; },
         true, false},
        {"another size", mp4, "out.mp4", [](TOutputOptions& o) { o.FrameSize = "160x120"; }, false,
         true},
        {"the source's rate chosen", mp4, "out.mp4", [](TOutputOptions& o) { o.FrameRate = "25"; },
         true, true},
        {"another rate", mp4, "out.mp4", [](TOutputOptions& o) { o.FrameRate = "15"; }, false,
         true},
        {"video bitrate below the source's", mp4, "out.mp4",
         [](TOutputOptions& o) { o.VideoBitrate = 200000; }, false, true},
        {"bitrate not known (Matroska source)", [] { return h264Clip(".mkv"); }, "out.mp4", none,
         false, false},
        {"an aspect asked", mp4, "out.mp4", [](TOutputOptions& o) { o.FrameAspectRatio = "16:9"; },
         false, true},
        {"volume changed", mp4, "out.mp4", [](TOutputOptions& o) { o.AudioVolume = 128; }, true,
         false},
        {"another sampling rate", mp4, "out.mp4",
         [](TOutputOptions& o) { o.AudioSampleRate = 48000; }, true, false},
        {"mono asked", mp4, "out.mp4", [](TOutputOptions& o) { o.AudioChannels = 1; }, true, false},
        {"audio bitrate below the source's", mp4, "out.mp4",
         [](TOutputOptions& o) { o.AudioBitrate = 64000; }, true, false},
        {"within the device", mp4, "out.mp4",
         [](TOutputOptions& o) {
             o.ExtOptions = "profile=main\r\nlevel=3.1\r\nmaxrate=2500000\r\nbufsize=2500000\r\n";
         },
         true, true},
        {"above the device's profile", mp4, "out.mp4",
         [](TOutputOptions& o) {
             o.ExtOptions =
                 "profile=baseline\r\nlevel=3.0\r\nmaxrate=2500000\r\nbufsize=2500000\r\n";
         },
         false, true},
        {"above the device's bitrate", mp4, "out.mp4",
         [](TOutputOptions& o) {
             o.ExtOptions = "profile=high\r\nlevel=3.1\r\nmaxrate=100000\r\nbufsize=100000\r\n";
         },
         false, true},
        // Shown 240x320: it fits every choice, but is converted upright; its sound fits.
        {"turned picture", [] { return turnedClip(90); }, "out.mp4",
         [](TOutputOptions& o) {
             o.FrameSize = "240x320";
             o.VideoBitrate = 6000000;
         },
         false, true},
    };
    TestEventLoop loop;
    auto encoder = engine::ffmpeg::createEncoder(loop);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = c.source();
        TOutputOptions options = fittingOptions();
        c.change(options);
        TempDir out;
        const std::string output = out.file(c.output);
        const auto events = convert(loop, *encoder, source, output, options);
        ASSERT_EQ(events.terminates.size(), 2u);
        ASSERT_TRUE(events.terminates[0].Finished) << events.terminates[0].ExceptionMsg;
        const std::vector<std::string> notes = encoder->lastNotes();

        EXPECT_EQ(packetsMd5(output, 'v') == packetsMd5(source, 'v'), c.pictureCopied);
        EXPECT_EQ(hasNote(notes, "The picture was copied without re-encoding"), c.pictureCopied);
        EXPECT_EQ(packetsMd5(output, 'a') == packetsMd5(source, 'a'), c.soundCopied);
        EXPECT_EQ(hasNote(notes, "The sound was copied without re-encoding"), c.soundCopied);

        // A copied row reports like a converted one: its whole length, every picture counted.
        const Probe p = probe(output);
        ASSERT_TRUE(p.ok);
        EXPECT_NEAR(p.duration(), probe(source).duration(), 0.1);
        ASSERT_FALSE(events.progress.empty());
        EXPECT_GT(events.progress.back().CurrentSize, 0);
        if (c.pictureCopied) {
            EXPECT_EQ(events.progress.back().FrameNumber, 50);
        }
        if (c.pictureCopied && c.soundCopied) {
            // Both copied: the output plays, and is the source's streams.
            EXPECT_EQ(commandOutput("ffmpeg -v error -i " + shellQuote(output) + " -f null -"), "");
        }
    }
}

}  // namespace
}  // namespace tavero::testing
