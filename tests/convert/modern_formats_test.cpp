// Real conversions into the modern output formats, read back with ffprobe. The source is a
// 10-bit 4:2:2 clip, which every lossy output must bring to the 8-bit 4:2:0 that players take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "app/application.h"
#include "engine/ffmpeg/ffmpeg_engine.h"
#include "media.h"
#include "profile_names.h"
#include "profiles/catalogue.h"
#include "test_platform.h"
#include "window/forms.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

struct ModernCase {
    const char* profile;
    const char* file;        // the output's file name
    const char* format;      // ffprobe's format_name
    const char* videoCodec;  // nullptr: sound only
    const char* videoTag;    // codec_tag_string
    const char* audioCodec;
    const char* sampleRate;
};

const ModernCase kCases[] = {
    {"MP4 - H.265/HEVC Video (*.mp4)", "clip.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "hevc", "hvc1", "aac",
     "44100"},
    {"MKV - H.265/HEVC Video (*.mkv)", "clip.mkv", "matroska,webm", "hevc", nullptr, "opus",
     "48000"},
    {"WebM - VP9 Video (*.webm)", "clip.webm", "matroska,webm", "vp9", nullptr, "opus", "48000"},
    {"WebM - AV1 Video (*.webm)", "clip.webm", "matroska,webm", "av1", nullptr, "opus", "48000"},
    {"Opus Audio (*.opus)", "clip.opus", "ogg", nullptr, nullptr, "opus", "48000"},
    {"FLAC - Free Lossless Audio (*.flac)", "clip.flac", "flac", nullptr, nullptr, "flac", "44100"},
};

double rate(const std::string& fraction) {
    const std::size_t slash = fraction.find('/');
    return slash == std::string::npos
               ? std::stod(fraction)
               : std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

class ModernProfile : public ::testing::TestWithParam<ModernCase> {};

TEST_P(ModernProfile, ConvertsAClipToWhatPlayersTake) {
    const ModernCase& c = GetParam();
    TestPlatform tp;
    std::unique_ptr<engine::TFFEncoder> encoder = engine::ffmpeg::createEncoder(tp.loop);
    std::unique_ptr<engine::TFFDecoder> decoder = engine::ffmpeg::createDecoder();
    if (!encoder || !decoder) {
        GTEST_SKIP() << "the FFmpeg engine is not built in";
    }
    TempDir in;
    TempDir out;
    const std::string source =
        makeMedia((in.path() / "clip.mkv").string(),
                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 "
                  "-c:v ffv1 -pix_fmt yuv422p10le -c:a flac -shortest");
    app::Application app{tp.platform, *encoder, *decoder,
                         app::Application::Options{.useSettings = false}};
    ASSERT_TRUE(app.Initialize());
    window::TForm1& form = app.form1();
    form.EditOutputFolder.setText(out.path().string());

    // The user ticks the option and chooses the profile; video profiles get a size and a rate of
    // the lists' new entries.
    app.form4().CheckBoxModernFormats.userSetChecked(true);
    const auto& entries = form.ComboOutputFormat.items();
    const auto entry = std::find(entries.begin(), entries.end(), std::string(c.profile));
    ASSERT_NE(entry, entries.end());
    form.ComboOutputFormat.userSelect(static_cast<int>(entry - entries.begin()));
    if (c.videoCodec) {
        for (auto [combo, text] : {std::pair{&form.ComboVideoSize, "176 x 144 (QCIF)"},
                                   std::pair{&form.ComboVideoFramerate, "50.0 fps"}}) {
            const auto& items = combo->items();
            const auto it = std::find(items.begin(), items.end(), std::string(text));
            ASSERT_NE(it, items.end()) << text;
            combo->userSelect(static_cast<int>(it - items.begin()));
        }
    }
    window::TListItem row;
    row.caption = source;
    row.checked = true;
    row.subItems[window::kOutput] = form.CurrentOutputFormat;
    form.ListView1.add(row);

    form.ButtonConvert.userClick();
    ASSERT_TRUE(tp.loop.runUntil([&] { return !tp.dialogs.messages.empty(); }));
    ASSERT_EQ(form.ListView1.item(0).subItems[window::kStatus], "Done")
        << form.ListView1.item(0).reason;

    const std::string output = (out.path() / c.file).string();
    const Probe p = probe(output);
    ASSERT_TRUE(p.ok) << output;
    EXPECT_EQ(p.format.at("format_name"), c.format);
    EXPECT_NEAR(p.duration(), 1.0, 0.1);

    const ProbedStream* video = p.firstOfType("video");
    if (c.videoCodec) {
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->get("codec_name"), c.videoCodec);
        EXPECT_EQ(video->get("pix_fmt"), "yuv420p");
        EXPECT_EQ(video->get("width") + "x" + video->get("height"), "176x144");
        EXPECT_NEAR(rate(video->get("avg_frame_rate")), 50.0, 0.5);
        if (c.videoTag) {
            EXPECT_EQ(video->get("codec_tag_string"), c.videoTag);
        }
    } else {
        EXPECT_EQ(video, nullptr);
    }
    if (p.format.at("format_name").find("mp4") != std::string::npos) {
        // Fast start: the index (moov) before the media (mdat).
        EXPECT_TRUE(indexBeforeMedia(output));
    }

    const ProbedStream* audio = p.firstOfType("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->get("codec_name"), c.audioCodec);
    EXPECT_EQ(audio->get("sample_rate"), c.sampleRate);
    EXPECT_EQ(audio->get("channels"), "2");
}

INSTANTIATE_TEST_SUITE_P(Modern, ModernProfile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModernCase>& info) {
                             return profileTestName(info.param.profile);
                         });

}  // namespace
}  // namespace tavero::testing
