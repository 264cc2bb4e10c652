// Real conversions: a short clip through every profile with its default panel, with the FFmpeg
// engine, read back with ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "convert/queue.h"
#include "engine/ffmpeg/ffmpeg_engine.h"
#include "media.h"
#include "profiles/catalogue.h"
#include "test_platform.h"
#include "window/forms.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

// ffprobe's name of the container each output tag gives.
std::string probedFormat(const std::string& tag) {
    static const std::map<std::string, std::string> formats{
        {"AVI", "avi"},
        {"MPG", "mpeg"},
        {"FLV", "flv"},
        {"MKV", "matroska,webm"},
        {"SWF", "swf"},
        {"WMV", "asf"},
        {"WMA", "asf"},
        {"AAC", "aac"},
        {"MP3", "mp3"},
        {"OGG", "ogg"},
        {"WAV", "wav"},
        {"MOV", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"MP4", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"M4A", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"3GP", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"3G2", "mov,mp4,m4a,3gp,3g2,mj2"},
    };
    return formats.at(tag);
}

// ffprobe's name of the codec an encoder writes.
std::string probedCodec(const std::string& encoder) {
    static const std::map<std::string, std::string> codecs{
        {"libx264", "h264"},     {"libfaac", "aac"},
        {"libmp3lame", "mp3"},   {"libopencore_amrnb", "amr_nb"},
        {"libvorbis", "vorbis"}, {"flv", "flv1"},
    };
    auto it = codecs.find(encoder);
    return it == codecs.end() ? encoder : it->second;
}

double rate(const std::string& fraction) {
    const std::size_t slash = fraction.find('/');
    if (slash == std::string::npos) {
        return std::stod(fraction);
    }
    return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

class EveryProfile : public ::testing::TestWithParam<int> {};

TEST_P(EveryProfile, ConvertsTheClipWithTheDefaultPanel) {
    TestPlatform tp;
    auto encoder = engine::ffmpeg::createEncoder(tp.loop);
    auto decoder = engine::ffmpeg::createDecoder();
    if (!encoder || !decoder) {
        GTEST_SKIP() << "the FFmpeg engine is not built in";
    }
    TempDir in;
    TempDir out;
    const std::string source = makeClip(in.path().string(), "clip.avi");

    window::TForm4 form4;
    window::TForm1 form;
    form.platform = &tp.platform;
    form.FFVCL = encoder.get();
    form.FFDecoder = decoder.get();
    form.Form4 = &form4;
    form.TimerConvertAgain.attach(&tp.loop);
    profiles::connectProfileHandlers(form);
    convert::connectConvertHandlers(form);
    form.TrackBar1.setPosition(5);
    profiles::FillComboOutputFormat(form);
    form.ComboAspectRatio.setItems({"Original", "4:3 (Standard", "16:9 (Wide Screen)"});
    form.ComboAspectRatio.setItemIndex(0);
    form.ComboLetterBox.setItems({"None", "LetterBox"});
    form.ComboLetterBox.setItemIndex(0);
    form.EditOutputFolder.setText(out.path().string());

    window::TListItem row;
    row.caption = source;
    row.checked = true;
    form.ListView1.add(row);

    const profiles::TheAVCodec& profile = profiles::OutputFormatTable[GetParam()];
    const auto& entries = form.ComboOutputFormat.items();
    const int index = static_cast<int>(
        std::find(entries.begin(), entries.end(), profile.ComboText) - entries.begin());
    form.ComboOutputFormat.userSelect(index);
    ASSERT_EQ(form.CurrentOutputFormat, profile.OutFormat);
    SCOPED_TRACE(profile.ComboText);

    form.ButtonConvert.click();
    ASSERT_TRUE(tp.loop.runUntil([&] { return !tp.dialogs.messages.empty(); }));
    ASSERT_EQ(tp.dialogs.messages.back().text, "All Conversions Completed");

    const std::string status = form.ListView1.item(0).subItems[window::kStatus];
    ASSERT_EQ(status, "Done");
    const engine::TOutputOptions& o = form.OutputOptions;
    std::string extension = profile.OutFormat;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string output = out.file("clip." + extension);
    ASSERT_TRUE(fs::exists(output));

    const Probe p = probe(output);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.format.at("format_name"), probedFormat(profile.OutFormat));
    // The SWF reader gives no duration, not even for FFmpeg's own SWF files.
    if (p.format.at("duration") != "N/A") {
        EXPECT_GT(p.duration(), 0.5);
    }

    const ProbedStream* video = p.firstOfType("video");
    if (o.DisableVideo) {
        EXPECT_EQ(video, nullptr);
    } else {
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->get("codec_name"), probedCodec(o.VideoCodec));
        EXPECT_EQ(video->get("width") + "x" + video->get("height"), o.FrameSize);
        if (!o.VideoTag.empty()) {
            EXPECT_EQ(video->get("codec_tag_string"), o.VideoTag);
        }
        double expectedRate = std::stod(o.FrameRate);
        if (o.TargetType != engine::ttIgnore) {
            expectedRate = o.NormType == engine::ntNTSC ? 30000.0 / 1001 : 25.0;
        }
        EXPECT_NEAR(rate(video->get("r_frame_rate")), expectedRate, 0.01) << o.FrameRate;
    }

    const ProbedStream* audio = p.firstOfType("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->get("codec_name"), probedCodec(o.AudioCodec));
    EXPECT_EQ(audio->get("sample_rate"), std::to_string(o.AudioSampleRate));
    EXPECT_EQ(audio->get("channels"), std::to_string(o.AudioChannels));
}

INSTANTIATE_TEST_SUITE_P(Profiles, EveryProfile, ::testing::Range(0, profiles::kProfileCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name;
                             for (const char c :
                                  std::string(profiles::OutputFormatTable[info.param].ComboText)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += c;
                                 } else if (c == '(') {
                                     break;
                                 }
                             }
                             return std::to_string(info.param) + "_" + name;
                         });

}  // namespace
}  // namespace tavero::testing
