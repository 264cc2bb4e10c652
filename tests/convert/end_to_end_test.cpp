// Real conversions: a short clip through every profile with its default panel, with the FFmpeg
// engine, read back with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "app/application.h"
#include "convert/queue.h"
#include "engine/ffmpeg/ffmpeg_engine.h"
#include "media.h"
#include "profile_names.h"
#include "profiles/catalogue.h"
#include "profiles/device_limits.h"
#include "progress_hold.h"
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

// The video stream `video`, written by the record `o`'s encoder, plays on `device`: its picture
// within the device's, and the device's H.264 profile and level, or MPEG-4 Simple Profile at the
// device's level without B-frames.
void expectDevicePlays(const ProbedStream& video, const engine::TOutputOptions& o,
                       const profiles::DeviceLimits& device) {
    const bool h264 = o.VideoCodec == "libx264";
    if (!h264 && o.VideoCodec != "mpeg4") {
        return;  // an encoder the device sets no limits for (H.263)
    }
    const std::optional<profiles::CodecLimits>& limits = h264 ? device.h264 : device.mpeg4;
    ASSERT_TRUE(limits.has_value());
    SCOPED_TRACE(device.device);
    EXPECT_LE(std::stoi(video.get("width")), limits->maxWidth);
    EXPECT_LE(std::stoi(video.get("height")), limits->maxHeight);
    EXPECT_EQ(video.get("pix_fmt"), "yuv420p");
    if (!h264 || std::string(limits->profile) == "baseline") {
        EXPECT_EQ(video.get("has_b_frames"), "0");  // neither profile has B-frames
    }
    if (h264) {
        // ffprobe: "Constrained Baseline" or "Baseline", "Main", "High"; level 30 for 3.0.
        const std::map<std::string, std::string> names{
            {"baseline", "Baseline"}, {"main", "Main"}, {"high", "High"}};
        const std::string profile = video.get("profile");
        EXPECT_TRUE(profile == names.at(limits->profile) ||
                    profile == "Constrained " + names.at(limits->profile))
            << profile;
        std::string level = limits->level;
        level.erase(std::remove(level.begin(), level.end(), '.'), level.end());
        EXPECT_EQ(video.get("level"), level);
    } else {
        EXPECT_EQ(video.get("profile"), "Simple Profile");
        EXPECT_EQ(video.get("level"), limits->level);
    }
}

// A main window started as the application starts it, with the FFmpeg engine.
struct RealBench {
    TestPlatform tp;
    std::unique_ptr<engine::TFFEncoder> encoder = engine::ffmpeg::createEncoder(tp.loop);
    std::unique_ptr<engine::TFFDecoder> decoder = engine::ffmpeg::createDecoder();
    TempDir in;
    TempDir out;
    app::Application app{tp.platform, *encoder, *decoder,
                         app::Application::Options{.useSettings = false}};
    window::TForm1& form = startUp();

    RealBench() { form.EditOutputFolder.setText(out.path().string()); }
    window::TForm1& startUp() {
        EXPECT_TRUE(app.Initialize());
        return app.form1();
    }
    bool ready() const { return encoder && decoder; }

    void addRow(const std::string& source) {
        window::TListItem row;
        row.caption = source;
        row.checked = true;
        row.subItems[window::kOutput] = form.CurrentOutputFormat;
        form.ListView1.add(row);
    }
    // The user's choice of a profile, which applies its panel.
    void chooseProfile(const std::string& text) {
        const auto& entries = form.ComboOutputFormat.items();
        form.ComboOutputFormat.userSelect(
            static_cast<int>(std::find(entries.begin(), entries.end(), text) - entries.begin()));
    }
    // Selects `text` in `combo` from code, as a stored setting is: no change event.
    static void select(window::TComboBox& combo, const std::string& text) {
        const auto& entries = combo.items();
        const auto it = std::find(entries.begin(), entries.end(), text);
        ASSERT_NE(it, entries.end()) << text;
        combo.setItemIndex(static_cast<int>(it - entries.begin()));
    }
    std::string status(int row) const { return form.ListView1.item(row).subItems[window::kStatus]; }
};

class EveryProfile : public ::testing::TestWithParam<int> {};

TEST_P(EveryProfile, ConvertsTheClipWithTheDefaultPanel) {
    RealBench b;
    if (!b.ready()) {
        GTEST_SKIP() << "the FFmpeg engine is not built in";
    }
    const std::string source = makeClip(b.in.path().string(), "clip.avi");
    b.addRow(source);
    auto& form = b.form;
    auto& tp = b.tp;
    const auto& out = b.out;

    const profiles::TheAVCodec& profile = profiles::OutputFormatTable[GetParam()];
    b.chooseProfile(profile.ComboText);
    ASSERT_EQ(form.CurrentOutputFormat, profile.OutFormat);
    SCOPED_TRACE(profile.ComboText);

    form.ButtonConvert.userClick();
    ASSERT_TRUE(tp.loop.runUntil([&] { return !tp.dialogs.messages.empty(); }));
    ASSERT_EQ(tp.dialogs.messages.back().text, "All Conversions Completed");

    ASSERT_EQ(b.status(0), "Done");
    const engine::TOutputOptions& o = form.OutputOptions;
    std::string extension = profile.OutFormat;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string output = out.file("clip." + extension);
    ASSERT_TRUE(fs::exists(output));

    const Probe p = probe(output);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.format.at("format_name"), probedFormat(profile.OutFormat));
    // The MP4 family carries its index (moov) before the media (mdat).
    if (p.format.at("format_name").find("mp4") != std::string::npos) {
        EXPECT_TRUE(indexBeforeMedia(output));
    }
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
        // "Auto" keeps the clip's own 25 fps.
        double expectedRate =
            o.FrameRate == engine::kSourceFrameRate ? 25.0 : std::stod(o.FrameRate);
        if (o.TargetType != engine::ttIgnore) {
            expectedRate = o.NormType == engine::ntNTSC ? 30000.0 / 1001 : 25.0;
        }
        EXPECT_NEAR(rate(video->get("r_frame_rate")), expectedRate, 0.01) << o.FrameRate;
        if (const profiles::DeviceLimits* device = profiles::findDeviceLimits(profile.ComboText)) {
            expectDevicePlays(*video, o, *device);
        }
    }

    const ProbedStream* audio = p.firstOfType("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->get("codec_name"), probedCodec(o.AudioCodec));
    EXPECT_EQ(audio->get("sample_rate"), std::to_string(o.AudioSampleRate));
    EXPECT_EQ(audio->get("channels"), std::to_string(o.AudioChannels));
}

INSTANTIATE_TEST_SUITE_P(Profiles, EveryProfile, ::testing::Range(0, profiles::kProfileCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name =
                                 profileTestName(profiles::OutputFormatTable[info.param].ComboText);
                             return std::to_string(info.param) + "_" + name;
                         });

// What each profile keeps of a film with two sound tracks and a subtitle track: every sound
// track where the container and the player take several, else the default one; subtitles in
// the container's own text form where it has one. What is left out is a note on the row.
struct TracksCase {
    const char* profile;
    int soundTracks;
    const char* subtitles;  // the subtitle codec ffprobe reads; empty: none kept
    bool flags;             // the container keeps the default flag and the languages
};
// QuickTime files (MOV) name languages by Apple's list, which has French as "fra" (the source's
// "fre" is the other spelling of the same code).
const std::string kQuickTime = "MOV - QuickTime Video (*.mov)";

const TracksCase kTracksCases[] = {
    {"MKV - Matroska Video (*.mkv)", 2, "subrip", true},
    {"MKV - H.265/HEVC Video (*.mkv)", 2, "subrip", true},
    {"MP4 - MPEG4 Video (*.mp4)", 2, "mov_text", true},
    {"MP4 - H.265/HEVC Video (*.mp4)", 2, "mov_text", true},
    {"MOV - QuickTime Video (*.mov)", 2, "mov_text", true},
    {"WebM - VP9 Video (*.webm)", 2, "webvtt", true},
    {"WebM - AV1 Video (*.webm)", 2, "webvtt", true},
    {"AVI - Audio Video Interleave (*.avi)", 2, "", false},
    {"WMV - Windows Media Video (*.wmv)", 2, "", false},
    {"MPEG-1 Movie (*.mpg)", 2, "", false},
    {"MPEG-2 Movie (*.mpg)", 2, "", false},
    {"DVD - DVD Mpeg2 Format (*.mpg)", 2, "", false},
    {"VCD (*.mpg)", 1, "", false},
    {"SVCD (*.mpg)", 1, "", false},
    {"FLV - Flash Video (*.flv)", 1, "", false},
    {"SWF - Flash Swf (*.swf)", 1, "", false},
    {"3GP - Mobile Video Format (*.3gp)", 1, "mov_text", true},
    {"3G2 - Mobile Video Format (*.3g2)", 1, "mov_text", true},
    {"BlackBerry 3GP Video (*.3gp)", 1, "mov_text", true},
    {"BlackBerry MPEG-4 Video (*.mp4)", 1, "mov_text", true},
    {"Apple TV (*.mp4)", 1, "mov_text", true},
    {"iPad (*.mp4)", 1, "mov_text", true},
    {"iPhone (*.mp4)", 1, "mov_text", true},
    {"iPod (*.mp4)", 1, "mov_text", true},
    {"MP4 for Android (*.mp4)", 1, "mov_text", true},
    {"Samsung Galaxy Series (*.mp4)", 1, "mov_text", true},
    {"PSP Video (*.mp4)", 1, "mov_text", true},
    {"PS3 Video (*.mp4)", 1, "mov_text", true},
    {"MP3 - Mpeg Layer3 Audio (*.mp3)", 1, "", false},
    {"M4A - Mpeg4 Audio File (*.m4a)", 1, "", true},
    {"AAC - Advance Audio Coding (*.aac)", 1, "", false},
    {"OGG - Ogg Vorbis Audio (*.ogg)", 1, "", false},
    {"Opus Audio (*.opus)", 1, "", false},
    {"FLAC - Free Lossless Audio (*.flac)", 1, "", false},
    {"WAV - Waveform Audio (*.wav)", 1, "", false},
    {"WMA - Windows Media Audio (*.wma)", 1, "", false},
};

// The streams of `type` of a probed file, in its order.
std::vector<const ProbedStream*> streamsOf(const Probe& p, const std::string& type) {
    std::vector<const ProbedStream*> found;
    for (const ProbedStream& stream : p.streams) {
        if (stream.get("codec_type") == type) {
            found.push_back(&stream);
        }
    }
    return found;
}

// The first subtitle track's lines of `path`, as the ffmpeg command reads them out as SubRip:
// when each starts (seconds) and its text.
std::vector<std::pair<double, std::string>> subtitleLines(const std::string& path) {
    std::istringstream text(
        commandOutput("ffmpeg -nostdin -v error -i " + shellQuote(path) + " -map 0:s:0 -f srt -"));
    std::vector<std::pair<double, std::string>> lines;
    std::string line;
    while (std::getline(text, line)) {
        int h = 0;
        int m = 0;
        int sec = 0;
        int ms = 0;
        if (std::sscanf(line.c_str(), "%d:%d:%d,%d -->", &h, &m, &sec, &ms) == 4 &&
            line.find("-->") != std::string::npos) {
            std::string words;
            std::getline(text, words);
            lines.emplace_back(h * 3600 + m * 60 + sec + ms / 1000.0, words);
        }
    }
    return lines;
}

class EveryProfileTracks : public ::testing::TestWithParam<TracksCase> {};

TEST_P(EveryProfileTracks, KeepWhatTheContainerHoldsAndSayWhatNot) {
    const TracksCase& c = GetParam();
    SCOPED_TRACE(c.profile);
    RealBench b;
    if (!b.ready()) {
        GTEST_SKIP() << "the FFmpeg engine is not built in";
    }
    profiles::showModernFormats(b.form, true);
    b.addRow(makeRichSource(b.in.path().string(), "film.mkv"));
    b.chooseProfile(c.profile);
    ASSERT_EQ(b.form.ComboOutputFormat.text(), c.profile);
    b.form.ButtonConvert.userClick();
    ASSERT_TRUE(b.tp.loop.runUntil([&] { return !b.tp.dialogs.messages.empty(); }));
    ASSERT_EQ(b.status(0), "Done") << b.form.ListView1.item(0).reason;
    const std::string note = b.form.ListView1.item(0).note;

    std::string output;
    for (const auto& entry : fs::directory_iterator(b.out.path())) {
        output = entry.path().string();
    }
    const Probe p = probe(output);
    ASSERT_TRUE(p.ok) << output;

    const auto sound = streamsOf(p, "audio");
    ASSERT_EQ(sound.size(), static_cast<std::size_t>(c.soundTracks)) << output;
    // The source's default track ("eng") first and marked default, the other after it.
    const char* languages[] = {"eng", "fre"};
    const char* titles[] = {"English", "Français"};
    for (std::size_t i = 0; i < sound.size() && c.flags; ++i) {
        EXPECT_EQ(sound[i]->get("tags.language"),
                  c.profile == kQuickTime && i == 1 ? "fra" : languages[i]);
        // The MP4 family keeps a track's name as its handler's name.
        const std::string title = sound[i]->get("tags.title");
        EXPECT_EQ(title.empty() ? sound[i]->get("tags.handler_name") : title, titles[i]);
        EXPECT_EQ(sound[i]->get("disposition.default"), i == 0 ? "1" : "0");
    }
    // Every track decodes, the second as well as the first.
    EXPECT_EQ(
        commandOutput("ffmpeg -nostdin -v error -i " + shellQuote(output) + " -map 0:a -f null -"),
        "");
    EXPECT_EQ(note.find("one sound track: the first of 2 was kept") != std::string::npos,
              c.soundTracks == 1)
        << note;

    const auto subtitles = streamsOf(p, "subtitle");
    if (*c.subtitles == '\0') {
        EXPECT_TRUE(subtitles.empty());
        EXPECT_NE(note.find("format has no place for subtitles: 1 subtitle track was not kept"),
                  std::string::npos)
            << note;
        return;
    }
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(subtitles[0]->get("codec_name"), c.subtitles);
    EXPECT_EQ(subtitles[0]->get("tags.language"), "eng");
    EXPECT_EQ(note.find("subtitle"), std::string::npos) << note;
    // Each line reads back with its words at its time (give or take the frame or two the
    // encoders' and the muxers' start shifts every stream by).
    const auto lines = subtitleLines(output);
    ASSERT_EQ(lines.size(), 2u);
    const std::pair<double, std::string> expected[] = {{0.221, "Hello there"},
                                                       {1.121, "Good night"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].first, expected[i].first, 0.05) << expected[i].second;
        EXPECT_EQ(lines[i].second, expected[i].second);
    }
    // Matroska's own tools read what we wrote.
    if (p.format.at("format_name").find("matroska") != std::string::npos &&
        runCommand("command -v mkvmerge >/dev/null") == 0) {
        const std::string identified = commandOutput("mkvmerge --identify " + shellQuote(output));
        std::size_t audio = 0;
        for (std::size_t at = identified.find(": audio"); at != std::string::npos;
             at = identified.find(": audio", at + 1)) {
            ++audio;
        }
        EXPECT_EQ(audio, 2u) << identified;
        EXPECT_NE(identified.find(": subtitles"), std::string::npos) << identified;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, EveryProfileTracks, ::testing::ValuesIn(kTracksCases),
                         [](const ::testing::TestParamInfo<TracksCase>& info) {
                             return profileTestName(info.param.profile);
                         });

// A device profile with its H.264 entry (and one MPEG-4 case) from a 4:4:4 source: the file
// plays on the device, a panel value above the device's limit is brought within it and the row
// says so.
struct DeviceCase {
    const char* profile;
    const char* codec;
    const char* size;      // the panel's entry; empty: the panel's default
    const char* expected;  // the frame size written
    const char* note;      // the row's note
};

const DeviceCase kDeviceCases[] = {
    {"3GP - Mobile Video Format (*.3gp)", "h264", "1408 x 1152", "704x576",
     "The mobile phone plays pictures up to 720x576: 704x576 is used instead of 1408x1152"},
    {"iPad (*.mp4)", "h264", "", "640x480", ""},
    {"iPhone (*.mp4)", "h264", "720 x 404", "640x360",
     "The iPhone plays pictures up to 640x480: 640x360 is used instead of 720x404\n"
     "The iPhone plays H.264 video up to 1500 Kbps: 1500 Kbps is used instead of 2500 Kbps"},
    {"iPod (*.mp4)", "h264", "", "320x240",
     "The iPod plays H.264 video up to 1500 Kbps: 1500 Kbps is used instead of 2500 Kbps"},
    {"MP4 for Android (*.mp4)", "h264", "", "640x480", ""},
    {"Samsung Galaxy Series (*.mp4)", "h264", "", "640x480", ""},
    {"PSP Video (*.mp4)", "h264", "", "368x208", ""},
    {"PS3 Video (*.mp4)", "h264", "", "720x480", ""},
    {"Samsung Galaxy Series (*.mp4)", "mpeg4", "1920x1080", "1280x720",
     "The Samsung Galaxy plays pictures up to 1280x720: 1280x720 is used instead of 1920x1080"},
};

TEST(DeviceProfiles, ConvertWithinTheDevicesLimits) {
    TempDir sources;
    const std::string source =
        makeMedia(sources.file("chroma444.mkv"),
                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=0.4 "
                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.4 "
                  "-c:v ffv1 -pix_fmt yuv444p -c:a pcm_s16le -shortest");
    for (const DeviceCase& c : kDeviceCases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.codec);
        RealBench b;
        if (!b.ready()) {
            GTEST_SKIP() << "the FFmpeg engine is not built in";
        }
        b.addRow(source);
        b.chooseProfile(c.profile);
        RealBench::select(b.form.ComboVideoCodec, c.codec);
        if (*c.size != '\0') {
            RealBench::select(b.form.ComboVideoSize, c.size);
        }
        b.form.ButtonConvert.userClick();
        ASSERT_TRUE(b.tp.loop.runUntil([&] { return !b.tp.dialogs.messages.empty(); }));
        ASSERT_EQ(b.status(0), "Done") << b.form.ListView1.item(0).reason;
        EXPECT_EQ(b.form.ListView1.item(0).note, c.note);

        const engine::TOutputOptions& o = b.form.OutputOptions;
        EXPECT_EQ(o.FrameSize, c.expected);
        const std::string output = b.form.ListView1.item(0).outputFile;
        const Probe p = probe(output);
        ASSERT_TRUE(p.ok) << output;
        const ProbedStream* video = p.firstOfType("video");
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->get("width") + "x" + video->get("height"), c.expected);
        const profiles::DeviceLimits* device = profiles::findDeviceLimits(c.profile);
        ASSERT_NE(device, nullptr);
        expectDevicePlays(*video, o, *device);
        if (o.VideoCodec == "libx264") {
            // The encoder's own record of its settings, in the stream: the device's VBV and
            // reference frames (ffprobe does not read the latter).
            std::ifstream file(output, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
            const std::string vbv =
                "vbv_maxrate=" + std::to_string(device->h264->maxBitrate / 1000) +
                " vbv_bufsize=" + std::to_string(device->h264->bufferSize / 1000);
            EXPECT_NE(bytes.find(vbv), std::string::npos) << vbv;
            if (device->h264->referenceFrames > 0) {
                const std::string refs =
                    " ref=" + std::to_string(device->h264->referenceFrames) + " ";
                EXPECT_NE(bytes.find(refs), std::string::npos) << refs;
            }
        }
    }
}

// A source whose sound timestamps jump ahead and back (makeDamagedSoundClip) through the
// profiles that made broken files of such sources: the sound is re-timed by its sample count
// from the first picture, so the file decodes without fault, lasts as long as the source and
// its sound runs without a break; a DVD passes dvdauthor; and the row says what was done.
class DamagedSound : public ::testing::TestWithParam<const char*> {};

// Converts `source` alone with `profile` and checks what every re-timed output shows: "Done"
// with the row's note, a decode without a complaint and sound without a break. Returns the
// output, or "" (a failure recorded) when the row did not end "Done".
std::string convertRetimed(RealBench& b, const std::string& source, const std::string& profile) {
    b.addRow(source);
    b.chooseProfile(profile);
    if (b.form.ComboOutputFormat.text() != profile) {
        ADD_FAILURE() << profile << " is not in the drop-down";
        return "";
    }
    b.form.ButtonConvert.userClick();
    if (!b.tp.loop.runUntil([&] { return !b.tp.dialogs.messages.empty(); }) ||
        b.status(0) != "Done") {
        ADD_FAILURE() << "the row reads \"" << b.status(0)
                      << "\": " << b.form.ListView1.item(0).reason;
        return "";
    }
    EXPECT_EQ(b.form.ListView1.item(0).note,
              "The source's sound timing is damaged: it was re-timed");
    const std::string output = b.form.ListView1.item(0).outputFile;
    EXPECT_EQ(decodeComplaints(output), "");
    EXPECT_EQ(soundBreak(output, 0.1), "");
    return output;
}

TEST_P(DamagedSound, IsRetimedByItsSampleCount) {
    RealBench b;
    if (!b.ready()) {
        GTEST_SKIP() << "the FFmpeg engine is not built in";
    }
    const std::string profile = GetParam();
    b.app.form4().CheckBoxModernFormats.userSetChecked(true);
    const std::string output =
        convertRetimed(b, makeDamagedSoundClip(b.in.path().string(), "damaged.flv"), profile);
    ASSERT_FALSE(output.empty());
    // As long as the source, give or take a frame or two and the sound encoder's padding. (The
    // pictures keep their place after the source's start, which its damaged sound put half a
    // second before them: Matroska and MP4 count their duration from 0.)
    EXPECT_NEAR(playingSpan(output), 2.0, 0.12);
    if (profile.rfind("DVD", 0) == 0) {
        if (runCommand("command -v dvdauthor >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "dvdauthor is not installed (scripts/install-deps.sh installs it)";
        }
        // dvdauthor writes into the current folder: a scratch one.
        TempDir scratch;
        const std::string said = commandOutput("(cd " + shellQuote(scratch.path().string()) +
                                               " && VIDEO_FORMAT=PAL dvdauthor -o dvd -t " +
                                               shellQuote(output) + "; echo exit $?)");
        EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
        EXPECT_EQ(said.find("ERR"), std::string::npos) << said;
        EXPECT_EQ(said.find("WARN"), std::string::npos) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, DamagedSound,
                         ::testing::Values("DVD - DVD Mpeg2 Format (*.mpg)",
                                           "FLV - Flash Video (*.flv)",
                                           "MKV - Matroska Video (*.mkv)", "MPEG-1 Movie (*.mpg)",
                                           "MPEG-2 Movie (*.mpg)", "WebM - VP9 Video (*.webm)",
                                           "iPod (*.mp4)", "MP3 - Mpeg Layer3 Audio (*.mp3)"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return profileTestName(info.param);
                         });

// Sound that runs in step for a second and a half and is damaged from there on keeps its place
// up to there and is counted on from there.
TEST(SoundDamagedMidway, IsRetimedFromWhereItWas) {
    RealBench b;
    if (!b.ready()) {
        GTEST_SKIP() << "the FFmpeg engine is not built in";
    }
    const std::string output =
        convertRetimed(b, makeDamagedSoundClip(b.in.path().string(), "midway.flv", 1.5),
                       "MKV - Matroska Video (*.mkv)");
    ASSERT_FALSE(output.empty());
    EXPECT_NEAR(playingSpan(output), 3.5, 0.12);
}

TEST(RealEngineQueue, StopInTheMiddleThenAnotherRun) {
    RealBench b;
    if (!b.ready()) {
        GTEST_SKIP() << "the FFmpeg engine is not built in";
    }
    const std::string longSource = makeLongClip(b.in.file("long.avi"));
    const std::string shortSource = makeClip(b.in.path().string(), "clip.avi");
    // Each progress event holds the task until the Stop below decides.
    bool hold = true;
    holdAtEachProgress(*b.encoder, hold);
    b.chooseProfile("MP4 - MPEG4 Video (*.mp4)");
    b.addRow(longSource);
    b.addRow(shortSource);
    auto percentShown = [&] {
        const std::string s = b.status(0);
        return !s.empty() && s.back() == '%';
    };

    b.form.ButtonConvert.userClick();
    ASSERT_TRUE(b.tp.loop.runUntil(percentShown));
    b.tp.dialogs.yesNoAnswers = {false};
    b.form.ButtonStopConvert.userClick();
    EXPECT_TRUE(b.form.ConversionRunning);
    b.form.ListView1.setSubItem(0, window::kStatus, "");
    ASSERT_TRUE(b.tp.loop.runUntil(percentShown));  // resumed

    b.tp.dialogs.yesNoAnswers = {true};
    b.form.ButtonStopConvert.userClick();
    hold = false;
    EXPECT_EQ(b.status(0), "Abort");
    EXPECT_EQ(b.status(1), "");
    EXPECT_FALSE(b.form.ConversionRunning);
    EXPECT_TRUE(b.form.ButtonConvert.enabled());
    b.tp.loop.advance(1000);
    EXPECT_TRUE(b.tp.dialogs.messages.empty());

    // At once a second run, of the short clip only.
    b.form.ListView1.userSetChecked(0, false);
    b.form.ButtonConvert.userClick();
    ASSERT_TRUE(b.tp.loop.runUntil([&] { return !b.tp.dialogs.messages.empty(); }));
    EXPECT_EQ(b.tp.dialogs.messages.back().text, "All Conversions Completed");
    EXPECT_EQ(b.status(0), "Abort");
    EXPECT_EQ(b.status(1), "Done");
    const Probe p = probe(b.out.file("clip.mp4"));
    ASSERT_TRUE(p.ok);
    EXPECT_NE(p.firstOfType("video"), nullptr);
}

}  // namespace
}  // namespace tavero::testing
