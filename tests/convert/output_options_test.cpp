#include "convert/output_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "convert/device_fit.h"
#include "convert/record_json.h"
#include "convert_bench.h"

namespace tavero::testing {
namespace {

using convert::PrepareOutcome;
using convert::PrepareTask;

TEST(FrameRateChoice, WordsNumbersAndNoBlank) {
    ConvertBench b;
    const std::pair<const char*, const char*> cases[] = {
        {"Auto", "auto"},           {" pal ", "25"}, {"NTSC", "29.97"}, {"29.97 fps", "29.97"},
        {"25.0 fps [PAL]", "25.0"}, {"30fps", ""},   {"", ""},
    };
    for (const auto& [choice, expected] : cases) {
        ConvertBench::set(b.form.ComboVideoFramerate, choice);
        EXPECT_EQ(convert::FrameRateFromChoice(b.form), expected) << '"' << choice << '"';
    }
}

TEST(CodecNames, TableKeysAndPassThrough) {
    const struct {
        const char* choice;
        const char* codec;
        const char* tag;
    } video[] = {{"h264", "libx264", ""},         {" H264 ", "libx264", ""},
                 {"xvid", "mpeg4", "xvid"},       {"DivX", "mpeg4", "DIVX"},
                 {"uncompress", "rawvideo", ""},  {"wmv2", "wmv2", ""},
                 {"mpeg2video", "mpeg2video", ""}};
    for (const auto& v : video) {
        const auto mapped = convert::mapVideoCodec(v.choice);
        EXPECT_EQ(mapped.codec, v.codec) << v.choice;
        EXPECT_EQ(mapped.tag, v.tag) << v.choice;
    }
    const struct {
        const char* choice;
        const char* codec;
        bool experimental;
    } audio[] = {
        {"aac", "libfaac", true},          {"ac3", "ac3", false},
        {"MP3", "libmp3lame", false},      {"mp2", "mp2", false},
        {"mpeg4aac", "libfaac", false},    {"amr_nb", "libopencore_amrnb", false},
        {"vorbis", "libvorbis", true},     {"wmav2", "wmav2", false},
        {"pcm_s16le", "pcm_s16le", false}, {"libopencore_amrnb", "libopencore_amrnb", false}};
    for (const auto& a : audio) {
        const auto mapped = convert::mapAudioCodec(a.choice);
        EXPECT_EQ(mapped.codec, a.codec) << a.choice;
        EXPECT_EQ(mapped.experimental, a.experimental) << a.choice;
    }
}

// One row prepared after `arrange`; `verify` reads the record and the outcome.
struct AssemblyCase {
    const char* name;
    std::function<void(ConvertBench&)> arrange;
    std::function<void(const ConvertBench&, const engine::TOutputOptions&)> verify;
};

void setTag(ConvertBench& b, const char* profile, const char* tag) {
    b.selectProfile(profile, tag);
}

const AssemblyCase kAssemblyCases[] = {
    {"panel settings reach the record", [](ConvertBench&) {},
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.VideoCodec, "mpeg4");
         EXPECT_EQ(o.AudioCodec, "libmp3lame");
         EXPECT_EQ(o.FrameSize, "320x240");
         EXPECT_EQ(o.VideoBitrate, 512000);
         EXPECT_EQ(o.AudioBitrate, 128000);
         EXPECT_EQ(o.AudioSampleRate, 44100);
         EXPECT_EQ(o.AudioChannels, 2);
         EXPECT_EQ(o.AudioVolume, 255);
         EXPECT_EQ(o.FrameRate, "25.0");
         EXPECT_EQ(o.FrameAspectRatio, "");
         EXPECT_EQ(o.VideoTag, "");
         EXPECT_EQ(o.ExtOptions, "");
         EXPECT_EQ(o.VideoFilters, "");
         EXPECT_FALSE(o.DisableVideo);
         EXPECT_EQ(o.TargetType, engine::ttIgnore);
         EXPECT_EQ(o.NormType, engine::ntAuto);
         EXPECT_EQ(o.TimeStart, engine::kNotSetInt64);
     }},
    {"original size takes the source's size",
     [](ConvertBench& b) {
         ConvertBench::set(b.form.ComboVideoSize, "Original Video Size");
         b.decoder.files["/in/clip.avi"].video.Width = 1280;
         b.decoder.files["/in/clip.avi"].video.Height = 720;
     },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(b.form.ProbedFrameSize, "1280x720");
         EXPECT_EQ(o.FrameSize, "1280x720");
     }},
    {"the first video stream is probed",
     [](ConvertBench& b) {
         b.decoder.files["/in/clip.avi"].videoStreams = {false, false, true};
     },
     [](const ConvertBench& b, const engine::TOutputOptions&) {
         EXPECT_EQ(b.form.ProbedFrameSize, "320x240");
     }},
    {"audio-only source gets 640x480 whatever size was chosen",
     [](ConvertBench& b) { b.decoder.files["/in/clip.avi"].videoStreams = {false}; },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(b.form.ProbedFrameSize, "");
         EXPECT_EQ(o.FrameSize, "640x480");
     }},
    {"a source the decoder cannot open also gets 640x480",
     [](ConvertBench& b) { b.decoder.files.erase("/in/clip.avi"); },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.FrameSize, "640x480");
     }},
    {"3GP with Stereo: AAC, 2 channels, 12200 bit/s, 8000 Hz",
     [](ConvertBench& b) {
         setTag(b, "3GP - Mobile Video Format (*.3gp)", "3GP");
         ConvertBench::set(b.form.ComboAudioCodec, "aac");
         ConvertBench::set(b.form.ComboAudioBitrate, "32 Kbps");
         ConvertBench::set(b.form.ComboSamplingRate, "8000 bps");
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.AudioCodec, "libfaac");
         EXPECT_EQ(o.AudioChannels, 2);
         EXPECT_EQ(o.AudioBitrate, 12200);
         EXPECT_EQ(o.AudioSampleRate, 8000);
     }},
    {"3GP with Mono: AMR, 1 channel",
     [](ConvertBench& b) {
         setTag(b, "BlackBerry 3GP Video (*.3gp)", "3GP");
         b.form.ComboAudioChannels.setItemIndex(1);
         ConvertBench::set(b.form.ComboAudioCodec, "aac");
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.AudioCodec, "libopencore_amrnb");
         EXPECT_EQ(o.AudioChannels, 1);
         EXPECT_EQ(o.AudioBitrate, 12200);
         EXPECT_EQ(o.AudioSampleRate, 8000);
     }},
    {"3G2 gets no 3GP rule",
     [](ConvertBench& b) {
         setTag(b, "3G2 - Mobile Video Format (*.3g2)", "3G2");
         b.form.ComboAudioChannels.setItemIndex(1);
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.AudioCodec, "libmp3lame");
         EXPECT_EQ(o.AudioChannels, 1);
         EXPECT_EQ(o.AudioBitrate, 128000);
         EXPECT_EQ(o.AudioSampleRate, 44100);
     }},
    {"DVD with PAL",
     [](ConvertBench& b) {
         setTag(b, "DVD - DVD Mpeg2 Format (*.mpg)", "MPG");
         ConvertBench::set(b.form.ComboVideoFramerate, "PAL");
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.TargetType, engine::ttDVD);
         EXPECT_EQ(o.NormType, engine::ntPAL);
         EXPECT_EQ(o.FrameRate, "25");
     }},
    {"DVD with Auto",
     [](ConvertBench& b) {
         setTag(b, "DVD - DVD Mpeg2 Format (*.mpg)", "MPG");
         ConvertBench::set(b.form.ComboVideoFramerate, "Auto");
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.TargetType, engine::ttDVD);
         EXPECT_EQ(o.NormType, engine::ntPAL);
         EXPECT_EQ(o.FrameRate, "29.97");
     }},
    {"SVCD with Auto is PAL like its size",
     [](ConvertBench& b) {
         setTag(b, "SVCD (*.mpg)", "MPG");
         ConvertBench::set(b.form.ComboVideoFramerate, "Auto");
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.TargetType, engine::ttSVCD);
         EXPECT_EQ(o.NormType, engine::ntPAL);
     }},
    {"VCD with NTSC",
     [](ConvertBench& b) {
         setTag(b, "VCD (*.mpg)", "MPG");
         ConvertBench::set(b.form.ComboVideoFramerate, "NTSC");
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.TargetType, engine::ttVCD);
         EXPECT_EQ(o.NormType, engine::ntNTSC);
         EXPECT_EQ(o.FrameRate, "29.97");
     }},
    {"a disc with another frame-rate text keeps the automatic norm",
     [](ConvertBench& b) { setTag(b, "VCD (*.mpg)", "MPG"); },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.TargetType, engine::ttVCD);
         EXPECT_EQ(o.NormType, engine::ntAuto);
     }},
    {"MPEG-2 with PAL is no disc",
     [](ConvertBench& b) {
         setTag(b, "MPEG-2 Movie (*.mpg)", "MPG");
         ConvertBench::set(b.form.ComboVideoFramerate, "PAL");
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.TargetType, engine::ttIgnore);
         EXPECT_EQ(o.NormType, engine::ntAuto);
     }},
    {"xvid and aac",
     [](ConvertBench& b) {
         ConvertBench::set(b.form.ComboVideoCodec, "xvid");
         ConvertBench::set(b.form.ComboAudioCodec, "aac");
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.VideoCodec, "mpeg4");
         EXPECT_EQ(o.VideoTag, "xvid");
         EXPECT_EQ(o.AudioCodec, "libfaac");
         EXPECT_EQ(o.ExtOptions, "astrict=experimental\r\n");
     }},
    {"uncompress and vorbis",
     [](ConvertBench& b) {
         ConvertBench::set(b.form.ComboVideoCodec, "uncompress");
         ConvertBench::set(b.form.ComboAudioCodec, "vorbis");
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.VideoCodec, "rawvideo");
         EXPECT_EQ(o.AudioCodec, "libvorbis");
         EXPECT_EQ(o.ExtOptions, "astrict=experimental\r\n");
     }},
    {"slider at 0", [](ConvertBench& b) { b.form.TrackBar1.userSetPosition(0); },
     [](const ConvertBench&, const engine::TOutputOptions& o) { EXPECT_EQ(o.AudioVolume, 1); }},
    {"slider at 10", [](ConvertBench& b) { b.form.TrackBar1.userSetPosition(10); },
     [](const ConvertBench&, const engine::TOutputOptions& o) { EXPECT_EQ(o.AudioVolume, 600); }},
    {"aspect 4:3", [](ConvertBench& b) { b.form.ComboAspectRatio.setItemIndex(1); },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.FrameAspectRatio, "4:3");
     }},
    {"aspect 16:9", [](ConvertBench& b) { b.form.ComboAspectRatio.setItemIndex(2); },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.FrameAspectRatio, "16:9");
     }},
    {"no video codec and no size disable video",
     [](ConvertBench& b) {
         setTag(b, "MP3 - Mpeg Layer3 Audio (*.mp3)", "MP3");
         ConvertBench::set(b.form.ComboVideoCodec, "");
         ConvertBench::set(b.form.ComboVideoSize, "");
         ConvertBench::set(b.form.ComboVideoBitrate, "");
         ConvertBench::set(b.form.ComboVideoFramerate, "");
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_TRUE(o.DisableVideo);
         EXPECT_EQ(o.VideoBitrate, 0);
         EXPECT_EQ(o.VideoCodec, "");
         EXPECT_EQ(o.FrameRate, "");
     }},
    {"a codec without a size keeps video",
     [](ConvertBench& b) { ConvertBench::set(b.form.ComboVideoSize, ""); },
     [](const ConvertBench&, const engine::TOutputOptions& o) { EXPECT_FALSE(o.DisableVideo); }},
    // Device profiles: the device's limits for the chosen encoder, after the layer's own rules.
    {"iPod with H.264: Baseline 3.0 after the AAC line, the bitrate down to the iPod's",
     [](ConvertBench& b) {
         setTag(b, "iPod (*.mp4)", "MP4");
         ConvertBench::set(b.form.ComboVideoCodec, "h264");
         ConvertBench::set(b.form.ComboVideoSize, "640 x 480");
         ConvertBench::set(b.form.ComboVideoBitrate, "2500 Kbps");
         ConvertBench::set(b.form.ComboAudioCodec, "aac");
         b.encoder.notes = {"The AAC encoder cannot use 54000 Hz: 48000 Hz is used"};
     },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.VideoCodec, "libx264");
         EXPECT_EQ(o.FrameSize, "640x480");
         EXPECT_EQ(o.VideoBitrate, 1500000);
         EXPECT_EQ(o.ExtOptions,
                   "astrict=experimental\r\nprofile=baseline\r\nlevel=3.0\r\nrefs=1\r\n"
                   "maxrate=1500000\r\nbufsize=2000000\r\n");
         // The engine's note first, then the device's.
         EXPECT_EQ(b.form.ListView1.item(0).note,
                   "The AAC encoder cannot use 54000 Hz: 48000 Hz is used\n"
                   "The iPod plays H.264 video up to 1500 Kbps: 1500 Kbps is used instead of "
                   "2500 Kbps");
     }},
    {"iPod with MPEG-4 at 2500 Kbps: within the iPod's MPEG-4, Simple Profile lines, no note",
     [](ConvertBench& b) {
         setTag(b, "iPod (*.mp4)", "MP4");
         ConvertBench::set(b.form.ComboVideoBitrate, "2500 Kbps");
     },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.VideoBitrate, 2500000);
         EXPECT_EQ(o.ExtOptions,
                   "level=4\r\nbf=0\r\nflags=-qpel\r\nmaxrate=2500000\r\nbufsize=1310720\r\n");
         EXPECT_EQ(b.form.ListView1.item(0).note, "");
     }},
    {"iPod with AC-3: the choice stands, with a note that the iPod does not play it",
     [](ConvertBench& b) {
         setTag(b, "iPod (*.mp4)", "MP4");
         ConvertBench::set(b.form.ComboAudioCodec, "ac3");
     },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.AudioCodec, "ac3");
         EXPECT_EQ(b.form.ListView1.item(0).note,
                   "The iPod does not play AC3 sound: choose mpeg4aac for sound it plays");
     }},
    {"Original rate and channels leave the source's to the engine",
     [](ConvertBench& b) {
         ConvertBench::set(b.form.ComboSamplingRate, "Original");
         b.form.ComboAudioChannels.setItems({"Original", "Stereo", "Mono"});
         b.form.ComboAudioChannels.setItemIndex(0);
     },
     [](const ConvertBench&, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.AudioSampleRate, -1);
         EXPECT_EQ(o.AudioChannels, -1);
     }},
    {"iPhone with H.264 at 720x404: the picture's shape within 640x480, two notes",
     [](ConvertBench& b) {
         setTag(b, "iPhone (*.mp4)", "MP4");
         ConvertBench::set(b.form.ComboVideoCodec, "h264");
         ConvertBench::set(b.form.ComboVideoSize, "720 x 404");
         ConvertBench::set(b.form.ComboVideoBitrate, "1800 Kbps");
     },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.FrameSize, "640x360");
         EXPECT_EQ(o.VideoBitrate, 1500000);
         EXPECT_EQ(b.form.ListView1.item(0).note,
                   "The iPhone plays pictures up to 640x480: 640x360 is used instead of 720x404\n"
                   "The iPhone plays H.264 video up to 1500 Kbps: 1500 Kbps is used instead of "
                   "1800 Kbps");
     }},
    {"Samsung with MPEG-4 at 1920x1080: Simple Profile ends at 1280x720",
     [](ConvertBench& b) {
         setTag(b, "Samsung Galaxy Series (*.mp4)", "MP4");
         ConvertBench::set(b.form.ComboVideoSize, "1920x1080");
     },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.FrameSize, "1280x720");
         EXPECT_EQ(o.ExtOptions,
                   "level=6\r\nbf=0\r\nflags=-qpel\r\nmaxrate=12000000\r\nbufsize=4063232\r\n");
         EXPECT_EQ(b.form.ListView1.item(0).note,
                   "The Samsung Galaxy plays pictures up to 1280x720: 1280x720 is used instead of "
                   "1920x1080");
     }},
    {"PSP with xvid: MPEG-4 with its tag, the PSP's MPEG-4 limits",
     [](ConvertBench& b) {
         setTag(b, "PSP Video (*.mp4)", "MP4");
         ConvertBench::set(b.form.ComboVideoCodec, "xvid");
         ConvertBench::set(b.form.ComboVideoBitrate, "768 Kbps");
     },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.VideoCodec, "mpeg4");
         EXPECT_EQ(o.VideoTag, "xvid");
         EXPECT_EQ(o.ExtOptions,
                   "level=4\r\nbf=0\r\nflags=-qpel\r\nmaxrate=768000\r\nbufsize=1310720\r\n");
         EXPECT_EQ(b.form.ListView1.item(0).note, "");
     }},
    {"3GP with H.263: no limits for that encoder",
     [](ConvertBench& b) {
         setTag(b, "3GP - Mobile Video Format (*.3gp)", "3GP");
         ConvertBench::set(b.form.ComboVideoCodec, "h263");
         ConvertBench::set(b.form.ComboVideoSize, "1408 x 1152");
     },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.FrameSize, "1408x1152");
         EXPECT_EQ(o.VideoBitrate, 512000);
         EXPECT_EQ(o.ExtOptions, "");
         EXPECT_EQ(b.form.ListView1.item(0).note, "");
     }},
    {"a device with a source without pictures: nothing to fit, no encoder lines, no note",
     [](ConvertBench& b) {
         setTag(b, "PS3 Video (*.mp4)", "MP4");
         ConvertBench::set(b.form.ComboVideoCodec, "h264");
         ConvertBench::set(b.form.ComboVideoSize, "1920 x 1080");
         b.decoder.files["/in/clip.avi"].videoStreams = {false};
     },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.FrameSize, "640x480");
         EXPECT_EQ(o.ExtOptions.find("profile="), std::string::npos) << o.ExtOptions;
         EXPECT_EQ(b.form.ListView1.item(0).note, "");
     }},
    {"MP4 with H.264 is no device: nothing added",
     [](ConvertBench& b) {
         ConvertBench::set(b.form.ComboVideoCodec, "h264");
         ConvertBench::set(b.form.ComboVideoSize, "1920 x 1080");
         ConvertBench::set(b.form.ComboVideoBitrate, "6000 Kbps");
     },
     [](const ConvertBench& b, const engine::TOutputOptions& o) {
         EXPECT_EQ(o.FrameSize, "1920x1080");
         EXPECT_EQ(o.VideoBitrate, 6000000);
         EXPECT_EQ(o.ExtOptions, "");
         EXPECT_EQ(b.form.ListView1.item(0).note, "");
     }},
};

TEST(DeviceFit, APictureTooLargeKeepsItsShapeInEvenSidesWithinTheLimit) {
    const struct {
        convert::PictureSize picture;
        int maxWidth;
        int maxHeight;
        convert::PictureSize expected;
    } cases[] = {
        {{320, 240}, 640, 480, {320, 240}},     // fits: as it is
        {{640, 480}, 640, 480, {640, 480}},     // exactly the limit
        {{1280, 720}, 640, 480, {640, 360}},    // the width decides
        {{720, 404}, 640, 480, {640, 360}},     // 359.1 rounds to the nearest even side
        {{704, 576}, 640, 480, {586, 480}},     // the height decides; 586.7 to 586
        {{1280, 752}, 1280, 720, {1226, 720}},  // only one side too large
        {{1408, 1152}, 352, 288, {352, 288}},   // the same shape as the limit
        {{480, 640}, 640, 480, {360, 480}},     // upright
        {{3000, 2}, 640, 480, {640, 2}},        // never a side of 0
        {{2000, 1000}, 2000, 481, {962, 480}},  // never past a limit, even an odd one
    };
    for (const auto& c : cases) {
        const convert::PictureSize fitted = convert::fitWithin(c.picture, c.maxWidth, c.maxHeight);
        EXPECT_EQ(fitted.width, c.expected.width) << c.picture.width << "x" << c.picture.height;
        EXPECT_EQ(fitted.height, c.expected.height) << c.picture.width << "x" << c.picture.height;
    }
}

TEST(PrepareTask, AssemblesTheRecordOverTheDerivation) {
    for (const AssemblyCase& c : kAssemblyCases) {
        SCOPED_TRACE(c.name);
        ConvertBench b;
        const int row = b.addRow("/in/clip.avi");
        c.arrange(b);
        b.form.ListView1.setSubItem(row, window::kOutput, b.form.CurrentOutputFormat);
        const convert::PreparedTask prepared = PrepareTask(b.form, row);
        ASSERT_EQ(prepared.outcome, PrepareOutcome::Ready);
        EXPECT_EQ(prepared.taskIndex, 0);
        ASSERT_EQ(b.encoder.outputOptions.size(), 1u);
        EXPECT_EQ(b.encoder.outputFiles[0], prepared.outputPath);
        // The task carries the very record the engine was given, for the log and the preview.
        EXPECT_EQ(convert::optionsJson(prepared.options, 0),
                  convert::optionsJson(b.encoder.outputOptions[0], 0));
        c.verify(b, b.encoder.outputOptions[0]);
    }
}

TEST(PrepareTask, TalksToTheEngineInOrder) {
    ConvertBench b;
    b.tp.system.folder = "/opt/tavero/";
    const int row = b.addRow("/in/clip.avi");
    // Where names may begin and end with blanks, the caption is the path as it stands; on
    // Windows, where they cannot, outer blanks are not part of it.
    window::TListItem padded = b.form.ListView1.item(row);
    b.form.ListView1.remove(row);
    padded.caption = "  /in/clip.avi ";
    b.form.ListView1.add(padded);
#ifdef _WIN32
    const std::string source = "/in/clip.avi";
#else
    const std::string source = "  /in/clip.avi ";
#endif
    const auto prepared = PrepareTask(b.form, 0);
    EXPECT_EQ(prepared.outcome, PrepareOutcome::Ready);
    EXPECT_EQ(prepared.outputPath, b.out.path().string() + "/clip.mp4");
    EXPECT_EQ(b.encoder.calls, (std::vector<std::string>{"ClearTasks", "AddTask " + source,
                                                         "SetOutputFile " + prepared.outputPath}));
    EXPECT_EQ(b.decoder.calls,
              (std::vector<std::string>{"LoadAVLib /opt/tavero/", "LoadFile " + source}));
    EXPECT_EQ(b.status(0), "");
}

TEST(PrepareTask, RecordIsResetForEveryRow) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    ConvertBench::set(b.form.ComboVideoCodec, "divx");
    ConvertBench::set(b.form.ComboAudioCodec, "aac");
    b.form.ComboAspectRatio.setItemIndex(2);
    ASSERT_EQ(PrepareTask(b.form, 0).outcome, PrepareOutcome::Ready);
    ConvertBench::set(b.form.ComboVideoCodec, "h264");
    ConvertBench::set(b.form.ComboAudioCodec, "aac");
    b.form.ComboAspectRatio.setItemIndex(0);
    ASSERT_EQ(PrepareTask(b.form, 1).outcome, PrepareOutcome::Ready);
    const engine::TOutputOptions& second = b.encoder.outputOptions.at(1);
    EXPECT_EQ(second.VideoCodec, "libx264");
    EXPECT_EQ(second.VideoTag, "");
    EXPECT_EQ(second.ExtOptions, "astrict=experimental\r\n");
    EXPECT_EQ(second.FrameAspectRatio, "");
}

TEST(PrepareTask, Outcomes) {
    {
        SCOPED_TRACE("source cannot be opened");
        ConvertBench b;
        b.addRow("/in/broken.avi");
        b.encoder.unopenable.insert("/in/broken.avi");
        EXPECT_EQ(PrepareTask(b.form, 0).outcome, PrepareOutcome::Failed);
        EXPECT_EQ(b.status(0), "Fail");
        EXPECT_EQ(b.count("SetOutputFile"), 0);
        EXPECT_TRUE(b.decoder.calls.empty());
    }
    {
        SCOPED_TRACE("engine refuses the options");
        ConvertBench b;
        b.addRow("/in/clip.avi");
        b.encoder.setOutputResult = false;
        EXPECT_EQ(PrepareTask(b.form, 0).outcome, PrepareOutcome::Failed);
        EXPECT_EQ(b.status(0), "Fail");
        EXPECT_EQ(b.encoder.calls.back(), "RemoveTask 0");
    }
    {
        SCOPED_TRACE("libraries missing");
        ConvertBench b;
        b.addRow("/in/clip.avi");
        b.decoder.loadResult = false;
        EXPECT_EQ(PrepareTask(b.form, 0).outcome, PrepareOutcome::LibrariesMissing);
        ASSERT_EQ(b.tp.dialogs.messages.size(), 1u);
        EXPECT_EQ(b.tp.dialogs.messages[0].text,
                  "Some files are missing. Please re-install this software");
        EXPECT_EQ(b.tp.dialogs.messages[0].caption, "Information");
        EXPECT_EQ(b.tp.dialogs.messages[0].icon, platform::MessageIcon::Information);
        EXPECT_EQ(b.count("SetOutputFile"), 0);
        EXPECT_EQ(b.status(0), "");
    }
    {
        SCOPED_TRACE("libraries there but not loadable");
        ConvertBench b;
        b.addRow("/in/clip.avi");
        b.decoder.loadResult = false;
        b.decoder.lastError = "the media engine could not start";
        EXPECT_EQ(PrepareTask(b.form, 0).outcome, PrepareOutcome::LibrariesMissing);
        ASSERT_EQ(b.tp.dialogs.messages.size(), 1u);
        EXPECT_EQ(b.tp.dialogs.messages[0].text,
                  "The media engine cannot be loaded: the media engine could not start");
    }
    {
        SCOPED_TRACE("derivation error: audio bitrate without a selection");
        ConvertBench b;
        b.addRow("/in/clip.avi");
        ConvertBench::set(b.form.ComboAudioBitrate, "");
        EXPECT_EQ(PrepareTask(b.form, 0).outcome, PrepareOutcome::Error);
        EXPECT_EQ(b.count("AddTask"), 1);
        EXPECT_EQ(b.count("SetOutputFile"), 0);
        EXPECT_EQ(b.status(0), "");
        EXPECT_TRUE(b.tp.dialogs.messages.empty());
    }
}

}  // namespace
}  // namespace tavero::testing
