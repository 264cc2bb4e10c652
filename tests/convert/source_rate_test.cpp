// The frame rate "Auto" and the lossless profile's "Original" sound through the program's own
// profiles, as a user chooses them: real conversions read back with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "engine/ffmpeg/ffmpeg_engine.h"
#include "media.h"
#include "profile_names.h"
#include "test_platform.h"
#include "window/forms.h"

namespace tavero::testing {
namespace {

double rate(const std::string& fraction) {
    const std::size_t slash = fraction.find('/');
    return slash == std::string::npos
               ? std::stod(fraction)
               : std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// The pictures of `path` as ffprobe counts their packets.
int pictureCount(const std::string& path) {
    const std::string out = commandOutput(
        "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
        "stream=nb_read_packets -of csv=p=0 " +
        shellQuote(path));
    return std::atoi(out.c_str());
}

// How long the pictures of `path` last, as ffprobe reads their packets: from the earliest one's
// start to the latest one's end.
double pictureSpan(const std::string& path) {
    std::istringstream lines(commandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,duration_time -of "
        "csv=p=0 " +
        shellQuote(path)));
    double first = 1e9;
    double last = -1e9;
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) {
            continue;
        }
        const double start = std::atof(line.c_str());
        const double duration = std::atof(line.c_str() + comma + 1);
        first = std::min(first, start);
        last = std::max(last, start + duration);
    }
    return last - first;
}

struct RateSource {
    const char* name;  // the source's file name
    const char* pictures;
    double rate;   // what a viewer sees: the rate its pictures are made at
    bool varying;  // its pictures come at a varying rate
};

// 1 s of pictures at each rate (the varying one: 1 s at 25 fps, then 1 s of every third
// picture), with sound, in MP4 as cameras and phones write them.
const RateSource kSources[] = {
    {"r25.mp4", "rate=25:duration=1", 25, false},
    {"r24.mp4", "rate=24:duration=1", 24, false},
    {"r23976.mp4", "rate=24000/1001:duration=1", 24000.0 / 1001, false},
    {"r50.mp4", "rate=50:duration=1", 50, false},
    {"r12.mp4", "rate=12:duration=1", 12, false},
    {"r60.mp4", "rate=60:duration=1", 60, false},
    {"varying.mp4", "rate=25:duration=2,select='lt(n,25)+not(mod(n,3))'", 25, true},
};

enum class Rates {
    Any,       // the source's
    Mpeg,      // the nearest of MPEG video's eight
    DiscNorm,  // the DVD's "Auto" norm: PAL's 25
};

struct RateProfile {
    const char* profile;
    const char* extension;
    Rates rates;
    bool keepsTimestamps;   // a varying source keeps its own timestamps
    const char* size = "";  // the panel's picture size; "" for its default
    // The most pictures a second the level the device's stream is signalled at allows at that
    // size; 0 for none. A rate above it is divided by the smallest whole number that fits.
    double levelRate = 0;
};

const RateProfile kProfiles[] = {
    {"MP4 - MPEG4 Video (*.mp4)", ".mp4", Rates::Any, true},
    {"MKV - Matroska Video (*.mkv)", ".mkv", Rates::Any, true},
    {"AVI - Audio Video Interleave (*.avi)", ".avi", Rates::Any, false},
    {"MPEG-1 Movie (*.mpg)", ".mpg", Rates::Mpeg, false},
    {"MPEG-2 Movie (*.mpg)", ".mpg", Rates::Mpeg, false},
    {"FLV - Flash Video (*.flv)", ".flv", Rates::Any, false},
    {"3GP - Mobile Video Format (*.3gp)", ".3gp", Rates::Any, false},
    // At 320x240 every rate here fits the iPod's MPEG-4 level (Simple Profile 4a); at 640x480
    // the level allows 30 pictures a second.
    {"iPod (*.mp4)", ".mp4", Rates::Any, true},
    {"iPod (*.mp4)", ".mp4", Rates::Any, true, "640 x 480", 30},
    {"DVD - DVD Mpeg2 Format (*.mpg)", ".mpg", Rates::DiscNorm, false},
};

double expectedRate(Rates rates, double source, double levelRate) {
    if (levelRate > 0 && source > levelRate) {
        return source / std::ceil(source / levelRate);
    }
    switch (rates) {
        case Rates::Any:
            return source;
        case Rates::Mpeg: {
            const double mpeg[] = {24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50,
                                   60000.0 / 1001, 60};
            return *std::min_element(std::begin(mpeg), std::end(mpeg), [&](double a, double b) {
                return std::fabs(a - source) < std::fabs(b - source);
            });
        }
        case Rates::DiscNorm:
            return 25;
    }
    return source;
}

struct Conversion {
    TestPlatform tp;
    std::unique_ptr<engine::TFFEncoder> encoder = engine::ffmpeg::createEncoder(tp.loop);
    std::unique_ptr<engine::TFFDecoder> decoder = engine::ffmpeg::createDecoder();
    std::unique_ptr<app::Application> app;

    bool ready() {
        if (!encoder || !decoder) {
            return false;
        }
        app = std::make_unique<app::Application>(tp.platform, *encoder, *decoder,
                                                 app::Application::Options{.useSettings = false});
        return app->Initialize();
    }
    window::TForm1& form() { return app->form1(); }

    static void choose(window::TComboBox& combo, const std::string& text) {
        const auto& items = combo.items();
        const auto it = std::find(items.begin(), items.end(), text);
        ASSERT_NE(it, items.end()) << combo.name() << ": " << text;
        combo.userSelect(static_cast<int>(it - items.begin()));
    }

    // Converts every source into `folder`; true when the run ended.
    bool run(const std::vector<std::string>& sources, const std::string& folder) {
        form().EditOutputFolder.setText(folder);
        for (const std::string& source : sources) {
            window::TListItem row;
            row.caption = source;
            row.checked = true;
            row.subItems[window::kOutput] = form().CurrentOutputFormat;
            form().ListView1.add(row);
        }
        form().ButtonConvert.userClick();
        return tp.loop.runUntil([&] { return !tp.dialogs.messages.empty(); });
    }
};

class AutoFrameRate : public ::testing::TestWithParam<RateProfile> {};

// Every source reads back at its own rate, or the nearest the profile's encoder takes, with as
// many pictures as that rate gives for its length: none doubled where the rate is the source's.
TEST_P(AutoFrameRate, KeepsTheSourcesRateWithoutDoubledPictures) {
    const RateProfile& p = GetParam();
    Conversion c;
    if (!c.ready()) {
        GTEST_SKIP() << "the FFmpeg engine is not built in";
    }
    TempDir in;
    TempDir out;
    std::vector<std::string> sources;
    for (const RateSource& s : kSources) {
        const std::string args =
            std::string("-f lavfi -i \"testsrc2=size=320x240:") + s.pictures +
            "\" -f lavfi -i sine=sample_rate=44100:duration=" + (s.varying ? "2" : "1") +
            " -c:v libx264 -c:a aac -vsync vfr -shortest";
        sources.push_back(makeMedia(in.file(s.name), args));
    }
    Conversion::choose(c.form().ComboOutputFormat, p.profile);
    Conversion::choose(c.form().ComboVideoFramerate, "Auto");
    if (*p.size) {
        Conversion::choose(c.form().ComboVideoSize, p.size);
    }
    ASSERT_TRUE(c.run(sources, out.path().string()));

    for (std::size_t i = 0; i < sources.size(); ++i) {
        const RateSource& s = kSources[i];
        SCOPED_TRACE(s.name);
        const window::TListItem& row = c.form().ListView1.item(static_cast<int>(i));
        ASSERT_EQ(row.subItems[window::kStatus], "Done") << row.reason;
        const std::string stem = std::string(s.name).substr(0, std::string(s.name).find('.'));
        const std::string output = out.file(stem + p.extension);
        const Probe read = probe(output);
        ASSERT_TRUE(read.ok) << output;
        const ProbedStream* video = read.firstOfType("video");
        ASSERT_NE(video, nullptr);
        const int sourcePictures = pictureCount(sources[i]);
        const int pictures = pictureCount(output);

        if (s.varying && p.keepsTimestamps) {
            // Each picture once, at its own time.
            EXPECT_EQ(pictures, sourcePictures);
            EXPECT_NEAR(pictureSpan(output), pictureSpan(sources[i]), 0.05);
            continue;
        }
        const double expected = expectedRate(p.rates, s.rate, p.levelRate);
        EXPECT_NEAR(rate(video->get("r_frame_rate")), expected, expected * 0.002)
            << video->get("r_frame_rate");
        const double seconds = s.varying ? 2.0 : 1.0;
        EXPECT_NEAR(pictures, seconds * expected, 2) << "pictures for the rate";
        if (!s.varying && std::fabs(expected - s.rate) < 0.001) {
            EXPECT_NEAR(pictures, sourcePictures, 1) << "no picture doubled or left out";
        }
        const bool moved =
            std::fabs(expected - s.rate) > 0.001 && (p.rates == Rates::Mpeg || p.levelRate > 0);
        EXPECT_EQ(row.note.find("frames per second") != std::string::npos, moved) << row.note;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, AutoFrameRate, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<RateProfile>& info) {
                             std::string name = profileTestName(info.param.profile);
                             for (const char ch : std::string(info.param.size)) {
                                 if (std::isdigit(static_cast<unsigned char>(ch))) {
                                     name += ch;
                                 }
                             }
                             return name;
                         });

// A 96 kHz mono 24-bit recording stays so through the lossless profile's defaults; a rate or a
// channel count chosen by the user still applies.
TEST(LosslessProfile, KeepsTheSourcesRateChannelsAndDepthUnlessChosen) {
    Conversion c;
    if (!c.ready()) {
        GTEST_SKIP() << "the FFmpeg engine is not built in";
    }
    TempDir in;
    const std::string source =
        makeMedia(in.file("studio.wav"),
                  "-f lavfi -i sine=frequency=440:sample_rate=96000:duration=1 "
                  "-ac 1 -c:a pcm_s24le");
    struct Case {
        const char* sampling;  // nullptr: the default
        const char* channels;
        const char* sampleRate;
        const char* channelCount;
    };
    const Case cases[] = {
        {nullptr, nullptr, "96000", "1"},
        {"44100 Hz", "Stereo", "44100", "2"},
    };
    c.app->form4().CheckBoxModernFormats.userSetChecked(true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sampling ? k.sampling : "defaults");
        TempDir out;
        c.form().ListView1.clear();
        c.tp.dialogs.messages.clear();
        Conversion::choose(c.form().ComboOutputFormat, "FLAC - Free Lossless Audio (*.flac)");
        if (k.sampling) {
            Conversion::choose(c.form().ComboSamplingRate, k.sampling);
            Conversion::choose(c.form().ComboAudioChannels, k.channels);
        }
        ASSERT_TRUE(c.run({source}, out.path().string()));
        const window::TListItem& row = c.form().ListView1.item(0);
        ASSERT_EQ(row.subItems[window::kStatus], "Done") << row.reason;
        const Probe read = probe(out.file("studio.flac"));
        const ProbedStream* audio = read.firstOfType("audio");
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->get("sample_rate"), k.sampleRate);
        EXPECT_EQ(audio->get("channels"), k.channelCount);
        EXPECT_EQ(audio->get("sample_fmt"), "s32");
        EXPECT_EQ(audio->get("bits_per_raw_sample"), "24");
    }
}

}  // namespace
}  // namespace tavero::testing
