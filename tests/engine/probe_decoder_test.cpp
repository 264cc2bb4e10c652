// The decoder component: what it reports for each kind of source, and its failure values.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/ffmpeg/ffmpeg_engine.h"
#include "engine_support.h"

namespace tavero::testing {
namespace {

struct ProbeCase {
    std::string name;
    std::string path;
    int streams;
    int width;  // 0: no video stream
    int height;
    engine::TRational rate;
    double seconds;  // -1: no duration
};

std::vector<ProbeCase> probeCases() {
    return {
        {"avi", clip(".avi"), 2, 320, 240, {25, 1}, 1.0},
        {"mp4", clip(".mp4"), 2, 320, 240, {25, 1}, 1.0},
        {"mkv", clip(".mkv"), 2, 320, 240, {25, 1}, 1.0},
        {"mov", clip(".mov"), 2, 320, 240, {25, 1}, 1.0},
        {"mpg", clip(".mpg"), 2, 320, 240, {25, 1}, 1.0},
        {"flv", clip(".flv"), 2, 320, 240, {25, 1}, 1.0},
        {"ntsc", ntscClip(), 2, 320, 240, {30000, 1001}, 1.0},
        {"mp3", audioOnlyClip(".mp3"), 1, 0, 0, {-1, -1}, 1.0},
        {"wav", audioOnlyClip(".wav"), 1, 0, 0, {-1, -1}, 1.0},
        {"streamed", clipWithoutDuration(), 2, 320, 240, {25, 1}, -1},
        // Stored 320x240 with a display matrix: a quarter turn shows it 240x320.
        {"turned90", turnedClip(90), 2, 240, 320, {25, 1}, 1.0},
        {"turned180", turnedClip(180), 2, 320, 240, {25, 1}, 1.0},
        {"turned270", turnedClip(270), 2, 240, 320, {25, 1}, 1.0},
        // An MP3 with a cover picture: the picture is no video stream.
        {"cover",
         fixture("cover.mp3",
                 [](const std::string& path) {
                     makeMedia(path, "-i " + shellQuote(audioOnlyClip(".mp3")) +
                                         " -f lavfi -i color=c=red:size=64x64:duration=0.04 "
                                         "-frames:v 1 "
                                         "-map 0:a -map 1:v -c:a copy -c:v mjpeg "
                                         "-disposition:v attached_pic");
                 }),
         2,
         0,
         0,
         {-1, -1},
         1.0},
    };
}

TEST(ProbeDecoder, ReportsStreamsSizeRateAndDuration) {
    auto decoder = engine::ffmpeg::createDecoder();
    ASSERT_TRUE(decoder->LoadAVLib("/nowhere/"));
    for (const auto& c : probeCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(decoder->LoadFile(c.path, ""));
        EXPECT_EQ(decoder->StreamCount(), c.streams);
        int video = 0;
        while (video < decoder->StreamCount() && !decoder->IsVideoStream(video)) {
            ++video;
        }
        engine::TVideoStreamInfo info;
        EXPECT_EQ(decoder->VideoStreamInfo(video, info), c.width > 0);
        EXPECT_EQ(info.Width, c.width > 0 ? c.width : -1);
        EXPECT_EQ(info.Height, c.width > 0 ? c.height : -1);
        EXPECT_EQ(info.FrameRate.num, c.rate.num);
        EXPECT_EQ(info.FrameRate.den, c.rate.den);
        const int64_t duration = decoder->FileStreamInfo().Duration;
        if (c.seconds < 0) {
            EXPECT_EQ(duration, -1);
        } else {
            EXPECT_NEAR(static_cast<double>(duration), c.seconds * 1e6, 0.1e6);
        }
    }
}

TEST(ProbeDecoder, QueriesWithoutAFileOrOnABadIndexGiveFailureValues) {
    auto decoder = engine::ffmpeg::createDecoder();
    auto expectNothingLoaded = [&] {
        EXPECT_EQ(decoder->StreamCount(), 0);
        EXPECT_FALSE(decoder->IsVideoStream(0));
        engine::TVideoStreamInfo info;
        info.Width = 7;
        EXPECT_FALSE(decoder->VideoStreamInfo(0, info));
        EXPECT_EQ(info.Width, -1);
        EXPECT_EQ(info.FrameRate.num, -1);
        EXPECT_EQ(info.FrameRate.den, -1);
        EXPECT_EQ(decoder->FileStreamInfo().Duration, -1);
    };
    expectNothingLoaded();

    ASSERT_TRUE(decoder->LoadFile(clip(".avi"), ""));
    engine::TVideoStreamInfo info;
    for (int bad : {-1, 2, 1000}) {
        EXPECT_FALSE(decoder->IsVideoStream(bad));
        EXPECT_FALSE(decoder->VideoStreamInfo(bad, info));
        EXPECT_EQ(info.Height, -1);
    }

    // A failed load closes the file loaded before.
    TempDir dir;
    const std::string text = dir.file("notes.avi");
    std::ofstream(text) << "not media\n";
    for (const std::string& bad : {text, dir.file("missing.mp4"), dir.file("")}) {
        ASSERT_TRUE(decoder->LoadFile(clip(".avi"), ""));
        EXPECT_FALSE(decoder->LoadFile(bad, "")) << bad;
        expectNothingLoaded();
    }
    EXPECT_FALSE(decoder->LoadFile(clip(".avi"), "nosuchformat"));
}

}  // namespace
}  // namespace tavero::testing
