// The mapping from TOutputOptions to encoders, parameters and container settings, without
// converting anything: encoder names, value parsing, the disc presets and their norms.
#include <gtest/gtest.h>

#include "engine/ffmpeg/output_plan.h"

#include <string>
#include <utility>
#include <vector>

namespace tavero::engine::ffmpeg {
namespace {

// The common starting point: a 4:3 picture with square pixels on stream 0 and stereo sound on
// stream 1. Tests change the fields their case is about. The average rate and the time base keep
// their defaults, so a test about varying rates must fill them in.
SourceSummary videoSource(AVRational rate = {25, 1}) {
    SourceSummary s;
    s.videoStream = 0;
    s.audioStream = 1;
    s.width = 320;
    s.height = 240;
    s.pixFmt = AV_PIX_FMT_YUV420P;
    s.sampleAspect = {1, 1};
    s.frameRate = rate;
    s.sampleRate = 44100;
    s.channels = 2;
    s.sampleFmt = AV_SAMPLE_FMT_FLTP;
    s.durationUs = 1000000;
    return s;
}

// Plans an output that is expected to succeed. A refusal becomes a test failure carrying its
// message, and an empty plan is returned so that the test can go on; callers with more to check
// assert that the plan has its streams before they read them. Tests that expect a refusal call
// planOutput directly.
OutputPlan planOf(const TOutputOptions& options, const std::string& file,
                  const SourceSummary& source = videoSource()) {
    try {
        return planOutput(source, file, options);
    } catch (const MediaError& e) {
        ADD_FAILURE() << e.what();
        return OutputPlan{};
    }
}

// Checks the names the program uses for encoders against the codec each must produce. Several
// names may lead to one codec, as libx264 and h264 do, so the codec's id is compared rather than
// the encoder's name.
TEST(EncoderNames, ProgramNamesMapToInstalledEncoders) {
    struct Name {
        const char* name;
        AVMediaType type;
        AVCodecID codec;
    };
    const Name names[] = {
        {"libx264", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264},
        {"h264", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264},
        {"mpeg4", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4},
        {"h263", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H263},
        {"rawvideo", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_RAWVIDEO},
        {"mpeg1video", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG1VIDEO},
        {"mpeg2video", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO},
        {"wmv2", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_WMV2},
        {"flv", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_FLV1},
        {"libfaac", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC},
        {"ac3", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AC3},
        {"libmp3lame", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3},
        {"mp2", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2},
        {"wmav2", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_WMAV2},
        {"pcm_s16le", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE},
        {"libopencore_amrnb", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AMR_NB},
        {"amr_nb", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AMR_NB},
        {"libvorbis", AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_VORBIS},
    };
    for (const auto& n : names) {
        const AVCodec* codec = findEncoder(n.name, n.type);
        // Stops at a missing encoder, since the next line reads through the pointer; the name
        // tells which row failed.
        ASSERT_NE(codec, nullptr) << n.name;
        EXPECT_EQ(codec->id, n.codec) << n.name;
    }
    // The old AAC encoder is gone; the native one takes its place.
    EXPECT_STREQ(findEncoder("libfaac", AVMEDIA_TYPE_AUDIO)->name, "aac");
    // An unknown or empty name gives null rather than an exception, so the caller decides how to
    // report it.
    EXPECT_EQ(findEncoder("nosuchcodec", AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(findEncoder("", AVMEDIA_TYPE_AUDIO), nullptr);
    // The encoder exists but makes the other kind of stream. The type passed in has to match, or a
    // sound encoder could end up in the picture's place.
    EXPECT_EQ(findEncoder("libmp3lame", AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(findEncoder("mpeg4", AVMEDIA_TYPE_AUDIO), nullptr);
}

// Covers the three text parsers. Each returns an optional that is empty for text it cannot use, so
// a caller has to test it before reading the value.
TEST(OptionValues, FrameRatesSizesAndAspects) {
    const std::pair<const char*, AVRational> rates[] = {
        {"29.97", {2997, 100}}, {"25", {25, 1}},         {"15.0", {15, 1}},
        {"25.0", {25, 1}},      {"14.985", {2997, 200}}, {"30000/1001", {30000, 1001}},
    };
    for (const auto& [text, rate] : rates) {
        auto parsed = parseFrameRate(text);
        ASSERT_TRUE(parsed) << text;
        // av_cmp_q compares values, not the way the fraction is written, so the parser may return
        // any equal ratio: 14.985 is 2997/200 whether or not it is reduced.
        EXPECT_EQ(av_cmp_q(*parsed, rate), 0) << text;
    }
    // Zero and negative rates are refused, and so is a valid number followed by other text: the
    // whole string has to be the rate.
    for (const char* bad : {"", "fast", "0", "-25", "29.97 fps"}) {
        EXPECT_FALSE(parseFrameRate(bad)) << bad;
    }

    EXPECT_EQ(parseFrameSize("640x480"), std::make_pair(640, 480));
    EXPECT_EQ(parseFrameSize("1920x1080"), std::make_pair(1920, 1080));
    // Both sides must be present and positive, with nothing after them. There is also an upper
    // limit, somewhere above 1920x1080 and below 99999x99999.
    for (const char* bad : {"", "640", "0x0", "640x-480", "99999x99999", "320 x 240 (VGA)"}) {
        EXPECT_FALSE(parseFrameSize(bad)) << bad;
    }

    EXPECT_EQ(av_cmp_q(*parseAspect("4:3"), AVRational{4, 3}), 0);
    EXPECT_EQ(av_cmp_q(*parseAspect("16:9"), AVRational{16, 9}), 0);
    EXPECT_FALSE(parseAspect("tall"));
    // Well formed as a ratio, but a zero side would give a picture without width.
    EXPECT_FALSE(parseAspect("0:1"));
}

// MPEG-1 and MPEG-2 video can signal only a short list of rates, so the asked rate moves to the
// closest entry. 2997/100 becomes the exact 30000/1001; 15 lies below the list and gets its lowest
// entry, 24000/1001; 120 lies above it and gets 60.
TEST(OptionValues, MpegVideoTakesTheNearestStandardRate) {
    const AVCodec* mpeg1 = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    const AVCodec* mpeg2 = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    const std::pair<AVRational, AVRational> cases[] = {
        {{2997, 100}, {30000, 1001}},   {{25, 1}, {25, 1}},  {{15, 1}, {24000, 1001}},
        {{23975, 1000}, {24000, 1001}}, {{120, 1}, {60, 1}}, {{2997, 200}, {24000, 1001}},
    };
    for (const auto& [asked, expected] : cases) {
        EXPECT_EQ(av_cmp_q(nearestFrameRate(mpeg1, asked), expected), 0) << av_q2d(asked);
        EXPECT_EQ(av_cmp_q(nearestFrameRate(mpeg2, asked), expected), 0) << av_q2d(asked);
    }
    const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    // The MPEG-4 encoder publishes no list of rates, so the asked rate comes back unchanged, even
    // one that the MPEG-1 encoder would have moved.
    EXPECT_EQ(av_cmp_q(nearestFrameRate(mpeg4, {15, 1}), AVRational{15, 1}), 0);
}

// "As the source": its real rate, else (a field rate, a clock) its average, else 29.97; the
// nearest an encoder with a fixed list takes, noted; a varying rate keeps its timestamps where
// the container and the encoder can hold them.
TEST(SourceFrameRate, KeptMovedToTheEncodersListOrKeptAsTimestamps) {
    // 90000/2999 is about 30.01 frames per second while the average below is about 27.02. That gap
    // is what makes the source count as varying in the rows that use the pair.
    const AVRational phoneReal{90000, 2999};
    const AVRational phoneAverage{369000, 13657};
    // The value a plan's time base has when the frames are evenly spaced and the source's
    // timestamps are not carried over.
    const AVRational constant{0, 1};
    // One source and output setting with the rate, time base and note expected. The real rate, the
    // average and the time base are given apart because the choice depends on how they relate: 50
    // against an average of 25 is read as fields and gives 25, while 60 against 50 is a varying
    // rate and starts from 60.
    struct Case {
        const char* name;
        AVRational real;
        AVRational average;
        AVRational timeBase;
        const char* codec;
        const char* file;
        AVRational rate;
        AVRational keptTimeBase;     // 0/1: a constant rate
        const char* note;            // "" for none
        const char* frameSize = "";  // "" for the source's 320x240
        const char* extOptions = "";
    };
    // The lines a device row gives the encoder: the iPod's H.264 (level 3.0) and MPEG-4 (Simple
    // Profile level 4a), and the PS3's H.264 (level 4.1).
    const char* ipodH264 = "profile=baseline\r\nlevel=3.0\r\nrefs=1\r\nmaxrate=1500000\r\n";
    // This level allows 36000 macroblocks a second, and 36000 / 1200 gives exactly 30 at 640x480.
    // 59.94 is over that and is halved to 29.97.
    const char* ipodMpeg4 = "level=4\r\nbf=0\r\nflags=-qpel\r\nmaxrate=2500000\r\n";
    // Level 4.1 allows 245760 macroblocks a second, about 204 pictures of 640x480, so the 60 fps
    // row passes without a change or a note.
    const char* ps3H264 = "profile=high\r\nlevel=4.1\r\nmaxrate=50000000\r\n";
    // clang-format off
    const Case cases[] = {
        {"25 fps", {25, 1}, {25, 1}, {1, 25}, "mpeg4", "a.mp4", {25, 1}, constant, ""},
        {"two fields a picture", {50, 1}, {25, 1}, {1, 90000}, "mpeg4", "a.avi", {25, 1}, constant, ""},
        {"no known rate", {0, 1}, {0, 1}, {1, 1000}, "mpeg4", "a.avi", {30000, 1001}, constant, ""},
        {"12 fps into MPEG-1", {12, 1}, {12, 1}, {1, 12}, "mpeg1video", "a.mpg", {24000, 1001}, constant,
         "The MPEG1VIDEO encoder cannot use 12 frames per second: 23.976 is used"},
        {"23.976 into MPEG-2", {24000, 1001}, {24000, 1001}, {1, 90000}, "mpeg2video", "a.mpg",
         {24000, 1001}, constant, ""},
        {"varying into MP4", phoneReal, phoneAverage, {1, 90000}, "libx264", "a.mp4", phoneReal,
         {1, 90000}, ""},
        {"varying into MPEG-4 in MP4", phoneReal, phoneAverage, {1, 90000}, "mpeg4", "a.mp4",
         phoneReal, {1, 1000}, ""},
        {"varying into MKV", phoneReal, phoneAverage, {1, 1000}, "libx264", "a.mkv", phoneReal,
         {1, 1000}, ""},
        {"varying into WebM", phoneReal, phoneAverage, {1, 600}, "libvpx-vp9", "a.webm", phoneReal,
         {1, 600}, ""},
        {"varying into AVI", phoneReal, phoneAverage, {1, 90000}, "mpeg4", "a.avi", phoneReal,
         constant, ""},
        {"varying into FLV", phoneReal, phoneAverage, {1, 1000}, "flv", "a.flv", phoneReal,
         constant, ""},
        {"varying into MPEG-2 video", phoneReal, phoneAverage, {1, 90000}, "mpeg2video", "a.mpg",
         {30, 1}, constant, "The MPEG2VIDEO encoder cannot use 30.01 frames per second: 30 is used"},
        {"60 fps at the iPod's H.264 level", {60, 1}, {60, 1}, {1, 60}, "libx264", "a.mp4", {30, 1},
         constant, "H.264 level 3.0 plays at most 33.75 frames per second at 640x480: 30 is used "
         "instead of 60", "640x480", ipodH264},
        {"50 fps at the iPod's H.264 level", {50, 1}, {50, 1}, {1, 50}, "libx264", "a.mp4", {25, 1},
         constant, "H.264 level 3.0 plays at most 33.75 frames per second at 640x480: 25 is used "
         "instead of 50", "640x480", ipodH264},
        {"59.94 fps at the iPod's MPEG-4 level", {60000, 1001}, {60000, 1001}, {1, 60000}, "mpeg4",
         "a.mp4", {30000, 1001}, constant, "MPEG-4 Simple Profile level 4a plays at most 30 frames "
         "per second at 640x480: 29.97 is used instead of 59.94", "640x480", ipodMpeg4},
        {"varying 60 fps at the iPod's level", {60, 1}, {50, 1}, {1, 90000}, "libx264", "a.mp4",
         {30, 1}, constant, "H.264 level 3.0 plays at most 33.75 frames per second at 640x480: 30 "
         "is used instead of 60", "640x480", ipodH264},
        {"60 fps within the iPod's level at 320x240", {60, 1}, {60, 1}, {1, 60}, "libx264", "a.mp4",
         {60, 1}, constant, "", "", ipodH264},
        {"60 fps within the PS3's level", {60, 1}, {60, 1}, {1, 60}, "libx264", "a.mp4", {60, 1},
         constant, "", "640x480", ps3H264},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The helper sets the real rate; the average and the time base must be set as well,
        // because together they decide whether the rate is taken as constant.
        SourceSummary source = videoSource(c.real);
        source.averageFrameRate = c.average;
        source.timeBase = c.timeBase;
        TOutputOptions o;
        o.VideoCodec = c.codec;
        const std::string file = c.file;
        // The source has sound, so every row also needs a sound encoder its container can hold.
        // Otherwise planning would be refused before the picture's rate could be checked.
        o.AudioCodec = file.ends_with(".webm")  ? "libopus"
                       : file.ends_with(".flv") ? "libmp3lame"
                                                : "mp2";
        // Asks for the source's own rate. The limits and moves checked in the table belong to this
        // setting; a rate given as text is checked after the loop.
        o.FrameRate = kSourceFrameRate;
        o.FrameSize = c.frameSize;
        o.ExtOptions = c.extOptions;
        const OutputPlan plan = planOf(o, "/tmp/" + file, source);
        ASSERT_TRUE(plan.video);
        // Rates are brought within the 16 bits of most encoders' time bases.
        EXPECT_NEAR(av_q2d(plan.video->frameRate), av_q2d(c.rate), 1e-5);
        // The expected rates above are compared with a small tolerance because a long fraction may
        // be replaced by a near one whose denominator fits this bound.
        EXPECT_LE(plan.video->frameRate.den, 65535);
        // Timestamps are kept only where both sides can hold them. MP4 with H.264 keeps 1/90000,
        // but with MPEG-4 the same source gets 1/1000, since 90000 does not fit in 16 bits. AVI,
        // FLV and MPEG-2 video get a constant rate, and so does a varying rate that had to be
        // halved.
        EXPECT_EQ(av_cmp_q(plan.video->timeBase, c.keptTimeBase), 0)
            << plan.video->timeBase.num << "/" << plan.video->timeBase.den;
        // The whole list is compared, so a row without a note also proves that no other note
        // slipped in.
        const std::vector<std::string> notes =
            *c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{};
        EXPECT_EQ(plan.notes, notes);
    }

    // A rate the user chose stands, within the level or not.
    TOutputOptions chosen;
    chosen.VideoCodec = "libx264";
    chosen.AudioCodec = "mp2";
    chosen.FrameRate = "60";
    chosen.FrameSize = "640x480";
    // The same level and picture size made a source at 60 fps drop to 30 in the table. Here the 60
    // comes from the options, so it stays, and no note is given because nothing was changed.
    chosen.ExtOptions = ipodH264;
    const OutputPlan plan = planOf(chosen, "/tmp/a.mp4", videoSource({60, 1}));
    ASSERT_TRUE(plan.video);
    EXPECT_EQ(av_cmp_q(plan.video->frameRate, AVRational{60, 1}), 0);
    EXPECT_TRUE(plan.notes.empty());
}

// What a plan for one disc and norm must contain. The two multiplexer settings are text because
// the plan carries its container options as pairs of strings, while the other numbers are compared
// as numbers.
struct DiscCase {
    const char* name;
    TOptionTargetType target;
    TOptionNormType norm;
    const char* container;
    AVCodecID video;
    int width;
    int height;
    AVRational rate;
    int gop;
    int64_t bitRate;
    int64_t maxRate;
    int64_t minRate;
    int bufferSize;
    AVCodecID audio;
    int sampleRate;
    int channels;
    int64_t audioBitRate;
    int packetSize;
    const char* muxRate;  // "" when the muxer's default stands
    const char* preload;
    // True where the plan must carry exactly one extra option for the picture encoder, and false
    // where it must carry none.
    bool scanOffset;
};

// Plans each disc in both norms from the same contradicting options and checks which of them
// survive. The group lengths follow the rates: 15 pictures at 25 per second and 18 at 29.97 both
// last about 0.6 seconds. The buffer sizes are in bits: 327680 is 40 KiB and 1835008 is 224 KiB.
TEST(DiscTargets, PresetsOfBothNormsWinOverContradictingFields) {
    const AVRational pal{25, 1};
    const AVRational ntsc{30000, 1001};
    const DiscCase cases[] = {
        {"VCD PAL", ttVCD,    ntPAL,   "vcd",  AV_CODEC_ID_MPEG1VIDEO, 352,   288, pal,    15,
         1150000,   1150000,  1150000, 327680, AV_CODEC_ID_MP2,        44100, 2,   224000, 2324,
         "1411200", "440000", false},
        {"VCD NTSC", ttVCD,    ntNTSC,  "vcd",  AV_CODEC_ID_MPEG1VIDEO, 352,   240, ntsc,   18,
         1150000,    1150000,  1150000, 327680, AV_CODEC_ID_MP2,        44100, 2,   224000, 2324,
         "1411200",  "440000", false},
        {"SVCD PAL", ttSVCD,  ntPAL, "svcd",  AV_CODEC_ID_MPEG2VIDEO, 480,   576, pal,    15,
         2040000,    2516000, 0,     1835008, AV_CODEC_ID_MP2,        44100, 1,   128000, 2324,
         "",         "",      true},
        {"SVCD NTSC", ttSVCD,  ntNTSC, "svcd",  AV_CODEC_ID_MPEG2VIDEO, 480,   480, ntsc,   18,
         2040000,     2516000, 0,      1835008, AV_CODEC_ID_MP2,        44100, 1,   128000, 2324,
         "",          "",      true},
        {"DVD PAL",  ttDVD,   ntPAL, "dvd",   AV_CODEC_ID_MPEG2VIDEO, 720,   576, pal,    15,
         2040000,    9000000, 0,     1835008, AV_CODEC_ID_MP2,        48000, 1,   128000, 2048,
         "10080000", "",      false},
        {"DVD NTSC", ttDVD,   ntNTSC, "dvd",   AV_CODEC_ID_MPEG2VIDEO, 720,   480, ntsc,   18,
         2040000,    9000000, 0,      1835008, AV_CODEC_ID_MP2,        48000, 1,   128000, 2048,
         "10080000", "",      false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fields that contradict a disc: a PC size and rate, mono, a low audio bitrate, and a
        // video bitrate that VCD fixes while SVCD and DVD take it.
        TOutputOptions o;
        o.TargetType = c.target;
        o.NormType = c.norm;
        o.VideoCodec = "mpeg4";
        o.AudioCodec = "mp2";
        o.FrameSize = "640x480";
        o.FrameRate = "29.97";
        // Below the maximum of SVCD (2516000) and DVD (9000000), so both take it as asked. VCD has
        // the same figure for its rate, maximum and minimum, and puts 1150000 in its place.
        o.VideoBitrate = 2040000;
        // SVCD and DVD keep this rate and the single channel set below, while VCD replaces them
        // with 224000 and two channels.
        o.AudioBitrate = 128000;
        // Not a rate of any of these discs: it must come out as 44100 for VCD and SVCD and as
        // 48000 for DVD.
        o.AudioSampleRate = 22050;
        o.AudioChannels = 1;
        const OutputPlan plan = planOf(o, "/tmp/disc.mpg");
        ASSERT_TRUE(plan.video && plan.audio);
        // All rows write to the same .mpg name, so the container has to follow from the disc type
        // and not from the file's extension.
        EXPECT_STREQ(plan.format->name, c.container);
        const VideoPlan& v = *plan.video;
        EXPECT_EQ(v.encoder->id, c.video);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(av_cmp_q(v.frameRate, c.rate), 0);
        EXPECT_EQ(v.pixFmt, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(v.gopSize, c.gop);
        EXPECT_EQ(v.bitRate, c.target == ttVCD ? 1150000 : c.bitRate);
        EXPECT_EQ(v.maxRate, c.maxRate);
        EXPECT_EQ(v.minRate, c.minRate);
        EXPECT_EQ(v.bufferSize, c.bufferSize);
        // Only the number of options is checked here, not their names or values.
        EXPECT_EQ(v.options.size(), c.scanOffset ? 1u : 0u);
        const AudioPlan& a = *plan.audio;
        EXPECT_EQ(a.encoder->id, c.audio);
        EXPECT_EQ(a.sampleRate, c.sampleRate);
        EXPECT_EQ(a.layout.nb_channels, c.channels);
        EXPECT_EQ(a.bitRate, c.audioBitRate);
        EXPECT_EQ(plan.packetSize, c.packetSize);
        // Built in the order the plan uses, multiplex rate first and then preload, because the
        // lists are compared item by item. A disc with neither must have an empty list.
        OptionList mux;
        if (*c.muxRate) {
            mux.emplace_back("muxrate", c.muxRate);
        }
        if (*c.preload) {
            mux.emplace_back("preload", c.preload);
        }
        EXPECT_EQ(plan.muxerOptions, mux);
    }
}

// The picture keeps its shape: a source that declares no pixel shape has square pixels, and a
// DVD or SVCD picture is always 4:3 or 16:9 (the asked one, else the nearer to the source's).
TEST(OutputPlan, PicturesKeepTheirShape) {
    // The expected pixel shape is the picture's shape times height over width of the output. 16:9
    // in 320x240 gives 16/9 x 240/320 = 4/3. On the 720x576 DVD, 16:9 gives 64/45 and 4:3 gives
    // 16/15; on the 480x576 SVCD, 16:9 gives 32/15. The 2.35:1 picture is nearer to 16:9 than to
    // 4:3, so it gets the 16:9 value.
    const struct {
        const char* name;
        int width, height;
        AVRational sourcePixel;  // 0/1: not declared
        TOptionTargetType target;
        const char* size;
        const char* aspect;
        AVRational pixel;  // of the output
    } cases[] = {
        {"16:9 without a pixel shape, resized to 4:3",
         320,
         180,
         {0, 1},
         ttIgnore,
         "320x240",
         "",
         {4, 3}},
        {"16:9 with square pixels, resized to 4:3",
         320,
         180,
         {1, 1},
         ttIgnore,
         "320x240",
         "",
         {4, 3}},
        {"without a pixel shape, not resized", 320, 180, {0, 1}, ttIgnore, "320x180", "", {0, 1}},
        {"16:9 to DVD", 320, 180, {0, 1}, ttDVD, "", "", {64, 45}},
        {"4:3 to DVD", 320, 240, {0, 1}, ttDVD, "", "", {16, 15}},
        {"16:9 to DVD asked 4:3", 1280, 720, {1, 1}, ttDVD, "", "4:3", {16, 15}},
        {"2.35:1 to DVD", 940, 400, {1, 1}, ttDVD, "", "", {64, 45}},
        {"16:9 to SVCD", 1280, 720, {1, 1}, ttSVCD, "", "", {32, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SourceSummary source = videoSource();
        source.width = c.width;
        source.height = c.height;
        source.sampleAspect = c.sourcePixel;
        TOutputOptions o;
        o.TargetType = c.target;
        // Fixes the disc sizes at 576 lines, on which the expected pixel shapes of the disc rows
        // depend.
        o.NormType = ntPAL;
        o.VideoCodec = "mpeg4";
        o.AudioCodec = "mp2";
        o.FrameSize = c.size;
        o.FrameAspectRatio = c.aspect;
        const OutputPlan plan =
            planOf(o, c.target == ttIgnore ? "/tmp/a.avi" : "/tmp/a.mpg", source);
        ASSERT_TRUE(plan.video);
        // Both parts are compared on their own, so the ratio must also come out reduced: 128/90
        // would fail where 64/45 is expected. It also pins the undeclared shape to exactly 0/1.
        EXPECT_EQ(plan.video->sampleAspect.num, c.pixel.num);
        EXPECT_EQ(plan.video->sampleAspect.den, c.pixel.den);
    }
}

// An encoder that takes only even sides gets them: a picture of the source's size loses its last
// column or line and keeps its pixel shape, one scaled anyway is scaled to the even size below;
// the encoders that take odd sizes keep them. Each change is noted.
TEST(OutputPlan, OddSizesBecomeEvenForTheEncodersThatNeedIt) {
    // The common start of the H.264 notes; the rows add what was done to the picture.
    const std::string h264 = "The H264 encoder needs an even picture width and height: ";
    // A row is marked as cut when the output was meant to have the source's size, whether left
    // empty or asked for in the same numbers, as in the first row. Asking for 641x481 from 320x240
    // means scaling anyway, so it is scaled to 640x480 instead. A 1x1 picture has no column or
    // line to spare and is scaled up to 2x2.
    const struct {
        const char* codec;
        const char* file;
        const char* source;      // the source's size, as shown
        AVRational sourcePixel;  // 0/1: not declared
        const char* size;        // asked; empty: the source's
        const char* written;
        bool cut;  // cut rather than scaled
        std::string note;
    } cases[] = {
        // clang-format off
        {"libx264", "/tmp/a.mkv", "641x465", {0, 1}, "641x465", "640x464", true,
         h264 + "the last column and line of the 641x465 picture are cut off, 640x464 is used"},
        {"libx264", "/tmp/a.mp4", "640x465", {1, 1}, "", "640x464", true,
         h264 + "the last line of the 640x465 picture is cut off, 640x464 is used"},
        {"libx265", "/tmp/a.mp4", "641x480", {2, 1}, "", "640x480", true,
         "The HEVC encoder needs an even picture width and height: the last column of the "
         "641x480 picture is cut off, 640x480 is used"},
        {"wmv2", "/tmp/a.wmv", "641x465", {0, 1}, "", "640x465", true,
         "The WMV2 encoder needs an even picture width: the last column of the 641x465 picture "
         "is cut off, 640x465 is used"},
        {"wmv2", "/tmp/a.wmv", "640x465", {0, 1}, "", "640x465", false, ""},
        {"libx264", "/tmp/a.mp4", "320x240", {1, 1}, "641x481", "640x480", false,
         h264 + "640x480 is used instead of 641x481"},
        {"libx264", "/tmp/a.mp4", "1x1", {1, 1}, "", "2x2", false,
         h264 + "2x2 is used instead of 1x1"},
        {"mpeg4", "/tmp/a.avi", "641x465", {0, 1}, "", "641x465", false, ""},
        {"libvpx-vp9", "/tmp/a.webm", "641x465", {0, 1}, "", "641x465", false, ""},
        {"libaom-av1", "/tmp/a.webm", "641x465", {0, 1}, "", "641x465", false, ""},
        {"mpeg1video", "/tmp/a.mpg", "641x465", {0, 1}, "", "641x465", false, ""},
        {"mpeg2video", "/tmp/a.mpg", "641x465", {0, 1}, "", "641x465", false, ""},
        {"flv", "/tmp/a.flv", "641x465", {0, 1}, "", "641x465", false, ""},
        {"rawvideo", "/tmp/a.avi", "641x465", {0, 1}, "", "641x465", false, ""},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.source + " " + c.size);
        SourceSummary source = videoSource();
        // The table writes sizes as text and this reads them with the parser tested above. The
        // result is used without a check, so each row's source size has to be well formed.
        std::tie(source.width, source.height) = *parseFrameSize(c.source);
        source.sampleAspect = c.sourcePixel;
        // Without sound the rows need no sound encoder to suit each container, and the only notes
        // left are those about the size.
        source.audioStream = -1;
        TOutputOptions o;
        o.VideoCodec = c.codec;
        o.FrameSize = c.size;
        const OutputPlan plan = planOf(o, c.file, source);
        ASSERT_TRUE(plan.video);
        const VideoPlan& v = *plan.video;
        EXPECT_EQ(std::to_string(v.width) + "x" + std::to_string(v.height), c.written);
        // A cut plan records the full source size it cuts from, such as 641x465 for an output of
        // 640x464. Zero means that nothing is cut, which holds for scaled and for untouched
        // pictures.
        EXPECT_EQ(v.cropFromWidth, c.cut ? source.width : 0);
        EXPECT_EQ(v.cropFromHeight, c.cut ? source.height : 0);
        // Cut pixels keep their shape; the scaled rows' square pixels keep the picture's.
        EXPECT_EQ(v.sampleAspect.num, c.sourcePixel.num);
        EXPECT_EQ(v.sampleAspect.den, c.sourcePixel.den);
        EXPECT_EQ(plan.notes,
                  c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
    }
}

// No norm is asked for, so the source's rate decides: 25 means PAL, 29.97 and 23.976 mean NTSC. A
// rate of 15 belongs to neither and leaves the choice to the default norm. With no known rate and
// an automatic default the result is PAL.
TEST(DiscTargets, AutomaticNormFollowsTheSourceThenTheDefault) {
    struct NormCase {
        AVRational sourceRate;
        // Set against the source's norm in the first three rows, to show that the default does not
        // override a rate that is clear.
        TOptionNormType fallback;
        int height;
    };
    const NormCase cases[] = {
        {{25, 1}, ntNTSC, 576}, {{30000, 1001}, ntPAL, 480}, {{24000, 1001}, ntPAL, 480},
        {{15, 1}, ntPAL, 576},  {{15, 1}, ntNTSC, 480},      {{0, 1}, ntAuto, 576},
    };
    for (const auto& c : cases) {
        TOutputOptions o;
        o.TargetType = ttDVD;
        o.NormDefault = c.fallback;
        const OutputPlan plan = planOf(o, "/tmp/disc.mpg", videoSource(c.sourceRate));
        ASSERT_TRUE(plan.video);
        // A DVD picture is 576 lines high in PAL and 480 in NTSC, so the height alone tells which
        // norm was chosen.
        EXPECT_EQ(plan.video->height, c.height) << av_q2d(c.sourceRate) << " " << c.fallback;
    }
}

TEST(DiscTargets, AudioCodecAndBitrateStayWithinTheDisc) {
    TOutputOptions o;
    o.TargetType = ttDVD;
    o.NormType = ntPAL;
    // With neither codecs nor bitrates given, the plan shows the DVD's own defaults, checked in
    // the lines below.
    const OutputPlan defaults = planOf(o, "/tmp/disc.mpg");
    EXPECT_EQ(defaults.audio->encoder->id, AV_CODEC_ID_AC3);
    EXPECT_EQ(defaults.audio->bitRate, 448000);
    EXPECT_EQ(defaults.video->bitRate, 6000000);

    o.AudioCodec = "mp2";
    o.AudioBitrate = 448000;  // beyond what MPEG audio carries
    // The excess is lowered to the highest rate allowed, 384000, and is not refused. The same
    // 448000 stands for AC-3 in the defaults above.
    EXPECT_EQ(planOf(o, "/tmp/disc.mpg").audio->bitRate, 384000);

    // The options object is carried on from the DVD case, so the high bitrate is still set; only
    // the choice of codec is checked for this disc.
    o.TargetType = ttVCD;
    o.AudioCodec = "ac3";  // a VCD carries MPEG audio only
    EXPECT_EQ(planOf(o, "/tmp/disc.mpg").audio->encoder->id, AV_CODEC_ID_MP2);
}

// A disc's players and authoring tools refuse a file without pictures or without sound: what the
// source does not give is made, in the disc's own format, and the user is told.
TEST(DiscTargets, AlwaysCarryPicturesAndSound) {
    struct MissingCase {
        const char* name;
        TOptionTargetType target;
        bool sourceVideo;
        bool sourceAudio;
        bool disableVideo;
        int width;
        int height;
        // A 4:3 screen gives 4/3 x 288/352 = 12/11 on a VCD and 4/3 x 576/720 = 16/15 on a DVD.
        // The value is compared only in rows where the picture is made.
        AVRational sampleAspect;  // of a made picture: 4:3 on the screen
        int sampleRate;
        // The MP2 encoder of the VCD and SVCD takes 16-bit samples and the AC-3 encoder of the DVD
        // takes planar float. The value is compared only in rows where the sound is made.
        AVSampleFormat sampleFmt;  // of made silence: what the encoder takes
        const char* note;
    };
    const MissingCase cases[] = {
        {"VCD from sound",
         ttVCD,
         false,
         true,
         false,
         352,
         288,
         {12, 11},
         44100,
         AV_SAMPLE_FMT_S16,
         "The source has no picture to convert, and a VCD needs one: the picture is black"},
        {"SVCD from pictures",
         ttSVCD,
         true,
         false,
         false,
         480,
         576,
         {16, 15},
         44100,
         AV_SAMPLE_FMT_S16,
         "The source has no sound to convert, and an SVCD needs some: the sound is silent"},
        {"DVD from pictures",
         ttDVD,
         true,
         false,
         false,
         720,
         576,
         {16, 15},
         48000,
         AV_SAMPLE_FMT_FLTP,
         "The source has no sound to convert, and a DVD needs some: the sound is silent"},
        {"DVD with video off",
         ttDVD,
         true,
         true,
         true,
         720,
         576,
         {16, 15},
         48000,
         AV_SAMPLE_FMT_FLTP,
         "The source has no picture to convert, and a DVD needs one: the picture is black"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SourceSummary source = videoSource();
        if (!c.sourceVideo) {
            // Starts from an empty summary so that no picture size or rate is left to copy: the
            // 352x288 at 25 per second has to come from the disc. The sound is mono at 22050,
            // which also differs from what the disc uses.
            source = SourceSummary{};
            source.audioStream = 0;
            source.sampleRate = 22050;
            source.channels = 1;
            source.sampleFmt = AV_SAMPLE_FMT_S16;
        }
        // Clears the format along with the stream, so made silence has to take its rate, channels
        // and sample format from the disc and its encoder.
        if (!c.sourceAudio) {
            source.audioStream = -1;
            source.sampleRate = 0;
            source.channels = 0;
            source.sampleFmt = AV_SAMPLE_FMT_NONE;
        }
        TOutputOptions o;
        o.TargetType = c.target;
        o.NormType = ntPAL;
        o.DisableVideo = c.disableVideo;
        const OutputPlan plan = planOf(o, "/tmp/disc.mpg", source);
        ASSERT_TRUE(plan.video && plan.audio);
        // Switching the picture off does not remove it from a disc. It counts the same as a source
        // without one, and a black picture is made.
        const bool madeVideo = !c.sourceVideo || c.disableVideo;
        EXPECT_EQ(plan.video->generated, madeVideo);
        EXPECT_EQ(plan.audio->generated, !c.sourceAudio);
        // On a disc, sound converted from the source has this set and made silence does not. The
        // AVI plan at the end of the test shows that converted sound for other outputs does not
        // have it either.
        EXPECT_EQ(plan.audio->countedTimestamps, c.sourceAudio);
        EXPECT_EQ(plan.video->width, c.width);
        EXPECT_EQ(plan.video->height, c.height);
        EXPECT_EQ(av_cmp_q(plan.video->frameRate, AVRational{25, 1}), 0);
        EXPECT_EQ(plan.video->pixFmt, AV_PIX_FMT_YUV420P);
        if (madeVideo) {
            EXPECT_EQ(av_cmp_q(plan.video->sampleAspect, c.sampleAspect), 0);
        }
        EXPECT_EQ(plan.audio->sampleRate, c.sampleRate);
        if (!c.sourceAudio) {
            // Silence is made in stereo. Converted sound is left out of this check, as its
            // channels follow the source or the options.
            EXPECT_EQ(plan.audio->layout.nb_channels, 2);
            EXPECT_EQ(plan.audio->sampleFmt, c.sampleFmt);
        }
        EXPECT_EQ(plan.notes, std::vector<std::string>{c.note});
    }

    // Other outputs keep to what the source gives, with its timestamps.
    TOutputOptions avi;
    avi.VideoCodec = "mpeg4";
    avi.AudioCodec = "libmp3lame";
    SourceSummary soundOnly = videoSource();
    // The options still name a picture encoder. Without a picture in the source it has nothing to
    // do, and for an ordinary file no picture is made up and no note is given.
    soundOnly.videoStream = -1;
    const OutputPlan plain = planOf(avi, "/tmp/a.avi", soundOnly);
    EXPECT_FALSE(plain.video);
    EXPECT_FALSE(plain.audio->generated);
    EXPECT_FALSE(plain.audio->countedTimestamps);
    EXPECT_TRUE(plain.notes.empty());
}

TEST(OutputPlan, VolumeTagAspectAndExtraOptions) {
    // A volume of 256 means unchanged, so the gain is volume / 256: 128 gives 0.5 and 600 gives
    // about 2.34. The values -1, 255 and 256 all leave the sound alone, and the plan then holds no
    // gain at all rather than a gain of 1.
    const std::pair<int, std::optional<double>> volumes[] = {
        {-1, std::nullopt}, {255, std::nullopt}, {256, std::nullopt},
        {128, 0.5},         {1, 1.0 / 256},      {600, 600.0 / 256},
    };
    for (const auto& [volume, gain] : volumes) {
        TOutputOptions o;
        o.AudioVolume = volume;
        // Comparing the doubles exactly works here because dividing such small whole numbers by
        // 256 leaves no rounding error.
        EXPECT_EQ(planOf(o, "/tmp/a.avi").audio->volume, gain) << volume;
    }

    TOutputOptions tagged;
    tagged.VideoCodec = "mpeg4";
    tagged.VideoTag = "xvid";
    // MKTAG puts the first letter in the lowest byte, so the letters stand in the file in reading
    // order. Their case is kept, as the DIVX check below shows with capitals.
    EXPECT_EQ(planOf(tagged, "/tmp/a.avi").video->codecTag, MKTAG('x', 'v', 'i', 'd'));
    EXPECT_EQ(planOf(tagged, "/tmp/a.mp4").video->codecTag, 0u);  // MP4 keeps its own tag
    tagged.VideoTag = "DIVX";
    EXPECT_EQ(planOf(tagged, "/tmp/a.avi").video->codecTag, MKTAG('D', 'I', 'V', 'X'));

    TOutputOptions wide;
    wide.FrameSize = "640x480";
    wide.FrameAspectRatio = "16:9";
    // The asked 16:9 on 640x480 needs pixels of 16/9 x 480/640 = 4/3. The shape asked for wins
    // over the source's own 4:3.
    EXPECT_EQ(av_cmp_q(planOf(wide, "/tmp/a.mp4").video->sampleAspect, AVRational{4, 3}), 0);
    // Without an aspect, scaling keeps the source's shape: 320x240 square pixels on 720x576.
    TOutputOptions pal;
    pal.FrameSize = "720x576";
    // 4/3 x 576/720 = 16/15.
    EXPECT_EQ(av_cmp_q(planOf(pal, "/tmp/a.mp4").video->sampleAspect, AVRational{16, 15}), 0);

    TOutputOptions extra;
    extra.AudioCodec = "libvorbis";
    // One option to a line, each ended by a carriage return and a line feed. The leading "a" of
    // "astrict" sends the option to the sound encoder and is taken off on the way; "threads" has
    // no such prefix and goes to the plan's general list.
    extra.ExtOptions = "astrict=experimental\r\nthreads=2\r\n";
    const OutputPlan plan = planOf(extra, "/tmp/a.ogg");
    EXPECT_EQ(plan.audio->options, (OptionList{{"strict", "experimental"}}));
    EXPECT_EQ(plan.extraOptions, (OptionList{{"threads", "2"}}));
}

// A stream is planned when the source has it and the options do not switch it off. An ordinary
// file may do with one of the two, but not with neither.
TEST(OutputPlan, StreamsFollowTheSourceAndTheSwitches) {
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.AudioCodec = "libmp3lame";
    SourceSummary audioOnly = videoSource();
    audioOnly.videoStream = -1;
    EXPECT_FALSE(planOf(o, "/tmp/a.avi", audioOnly).video);

    // This switch stays set on the shared options, and the last check of the test depends on it.
    o.DisableVideo = true;
    const OutputPlan noVideo = planOf(o, "/tmp/a.avi");
    EXPECT_FALSE(noVideo.video);
    EXPECT_TRUE(noVideo.audio);

    // Unset values keep the source's: size, rate, sample rate, channels.
    TOutputOptions unset;
    unset.VideoCodec = "mpeg4";
    unset.AudioCodec = "ac3";
    // A rate other than the helper's default of 25 shows that it is taken from the source and is
    // not a fixed value.
    const OutputPlan kept = planOf(unset, "/tmp/a.avi", videoSource({30000, 1001}));
    EXPECT_EQ(kept.video->width, 320);
    EXPECT_EQ(av_cmp_q(kept.video->frameRate, AVRational{30000, 1001}), 0);
    EXPECT_EQ(kept.audio->sampleRate, 44100);
    EXPECT_EQ(kept.audio->layout.nb_channels, 2);

    SourceSummary videoOnly = videoSource();
    videoOnly.audioStream = -1;
    // The source has no sound and the options still switch the picture off, so no stream is left
    // and planning is refused. planOutput is called directly because planOf would catch the
    // exception.
    EXPECT_THROW(planOutput(videoOnly, "/tmp/a.avi", o), MediaError);
}

// A film with three sound tracks, the second marked default, a SubRip and a PGS subtitle track.
SourceSummary filmSource() {
    SourceSummary s = videoSource();
    // Gives sound tracks on streams 1, 2 and 3, with the default flag on stream 2. The flagged one
    // is not the first, so a plan that just kept the source's order would be noticed.
    for (const auto& [index, language] : {std::pair{1, "eng"}, {2, "fre"}, {3, "ger"}}) {
        SourceTrack track;
        track.index = index;
        track.codec = AV_CODEC_ID_AAC;
        track.language = language;
        track.disposition = index == 2 ? AV_DISPOSITION_DEFAULT : 0;
        s.soundTracks.push_back(track);
    }
    // The chosen sound stream has to agree with the flag set above. The plans put this track
    // first, or keep it alone where there is room for one.
    s.audioStream = 2;
    // SubRip is text and can be converted to another text form, while PGS holds pictures. The pair
    // lets one source show subtitles being copied, converted and dropped.
    for (const auto& [index, codec] :
         {std::pair{4, AV_CODEC_ID_SUBRIP}, std::pair{5, AV_CODEC_ID_HDMV_PGS_SUBTITLE}}) {
        SourceTrack track;
        track.index = index;
        track.codec = codec;
        s.subtitleTracks.push_back(track);
    }
    return s;
}

// Plans the same film for several containers. Text subtitles take the container's own form, such
// as mov_text in MP4 and WebVTT in WebM, and picture subtitles stay only where the container holds
// them. One sound track is kept for a device, for FLV and for a sound file. Notes about sound come
// before notes about subtitles.
TEST(OutputPlan, SoundTracksAndSubtitlesFollowTheContainer) {
    struct Case {
        const char* file;
        const char* audioCodec;
        bool device;
        bool soundOnly;
        std::vector<int> tracks;                           // source streams, in the output's order
        std::vector<std::pair<int, AVCodecID>> subtitles;  // source stream, the output's form
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        // The default track first, then the others in the source's order.
        {"a.mkv",
         "ac3",
         false,
         false,
         {2, 1, 3},
         {{4, AV_CODEC_ID_SUBRIP}, {5, AV_CODEC_ID_HDMV_PGS_SUBTITLE}},
         {}},
        {"a.mp4",
         "libfaac",
         false,
         false,
         {2, 1, 3},
         {{4, AV_CODEC_ID_MOV_TEXT}},
         {"The MP4 format has no place for picture subtitles: 1 subtitle track was not kept"}},
        {"a.webm",
         "libvorbis",
         false,
         false,
         {2, 1, 3},
         {{4, AV_CODEC_ID_WEBVTT}},
         {"The WebM format has no place for picture subtitles: 1 subtitle track was not kept"}},
        {"a.avi",
         "libmp3lame",
         false,
         false,
         {2, 1, 3},
         {},
         {"The AVI format has no place for subtitles: 2 subtitle tracks were not kept"}},
        // A device plays one track, whatever its container holds.
        {"a.mp4",
         "libfaac",
         true,
         false,
         {2},
         {{4, AV_CODEC_ID_MOV_TEXT}},
         {"This device plays one sound track: the default of 3 was kept",
          "The MP4 format has no place for picture subtitles: 1 subtitle track was not kept"}},
        {"a.flv",
         "libmp3lame",
         false,
         false,
         {2},
         {},
         {"FLV holds one sound track: the default of 3 was kept",
          "The FLV format has no place for subtitles: 2 subtitle tracks were not kept"}},
        // A sound file holds one, even in a container that could hold more.
        {"a.wma",
         "wmav2",
         false,
         true,
         {2},
         {},
         {"WMA holds one sound track: the default of 3 was kept",
          "The WMA format has no place for subtitles: 2 subtitle tracks were not kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.device ? " device" : ""));
        TOutputOptions o;
        o.VideoCodec = c.soundOnly ? "" : "mpeg4";
        o.AudioCodec = c.audioCodec;
        // WebM does not take MPEG-4 video, so this row needs another encoder or the plan would be
        // refused before its tracks are chosen.
        if (std::string(c.file) == "a.webm") {
            o.VideoCodec = "libvpx";
        }
        o.DisableVideo = c.soundOnly;
        // Set for a device. The two MP4 rows differ in this alone, and with it the plan goes from
        // three sound tracks to one.
        o.singleSoundTrack = c.device;
        const OutputPlan plan = planOf(o, std::string("/tmp/") + c.file, filmSource());
        // Only the stream numbers are compared, in the plan's order, since that order decides
        // which track a player meets first.
        std::vector<int> tracks;
        for (const SourceTrack& track : plan.soundTracks) {
            tracks.push_back(track.index);
        }
        EXPECT_EQ(tracks, c.tracks);
        std::vector<std::pair<int, AVCodecID>> subtitles;
        for (const SubtitlePlan& subtitle : plan.subtitles) {
            subtitles.emplace_back(subtitle.source.index, subtitle.codec);
            // Kept as they are where the container takes their form; else converted.
            EXPECT_EQ(subtitle.copy, subtitle.codec == subtitle.source.codec);
        }
        EXPECT_EQ(subtitles, c.subtitles);
        EXPECT_EQ(plan.notes, c.notes);
    }
    // Of tracks none is marked default in, the first is kept, and the note says so.
    SourceSummary unmarked = filmSource();
    // Only the chosen stream moves to the first track; the copied list still has the flag on
    // stream 2. The note below has to call the kept track the first and not the default.
    unmarked.audioStream = 1;
    TOutputOptions mp3;
    mp3.AudioCodec = "libmp3lame";
    mp3.DisableVideo = true;
    const OutputPlan song = planOf(mp3, "/tmp/a.mp3", unmarked);
    // Both the track and the note are read with front(), so an empty list has to stop the test
    // here.
    ASSERT_EQ(song.soundTracks.size(), 1u);
    EXPECT_EQ(song.soundTracks.front().index, 1);
    // Only the first note is compared, because the film's subtitles may add another one after it.
    EXPECT_EQ(song.notes.front(), "MP3 holds one sound track: the first of 3 was kept");
    // Sound left out asks for no note about tracks.
    TOutputOptions silent;
    silent.VideoCodec = "mpeg4";
    silent.DisableAudio = true;
    // Matroska could hold all three tracks, so the empty list comes from the switch and not from
    // the container.
    EXPECT_TRUE(planOf(silent, "/tmp/a.mkv", filmSource()).soundTracks.empty());
}

// Each refusal reaches the user as lastErrorMessage: the sentence names what cannot be applied.
TEST(OutputPlan, RefusalsSayWhatCannotBeApplied) {
    struct Refusal {
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each changes only the fields its refusal is about.
        void (*ask)(TOutputOptions&);
        const char* file;
        // Removes the sound from the source, which makes an output for sound only impossible to
        // fill.
        bool videoOnlySource;
        const char* reason;
    };
    // The messages quote the value that was refused, so the text has to match the options in the
    // row. The unknown format is refused although the file name ends in .avi: a format that is
    // named is not replaced by a guess from the extension.
    const Refusal refusals[] = {
        {[](TOutputOptions& o) { o.VideoFilters = "hflip"; }, "/tmp/a.avi", false,
         "Video filters and time ranges are not supported"},
        {[](TOutputOptions& o) { o.TimeLength = 1000000; }, "/tmp/a.avi", false,
         "Video filters and time ranges are not supported"},
        {[](TOutputOptions& o) { o.FileFormat = "nosuchformat"; }, "/tmp/a.avi", false,
         "No container is known for \"/tmp/a.avi\""},
        {[](TOutputOptions& o) { o.VideoCodec = "nosuch"; }, "/tmp/a.avi", false,
         "Unknown video encoder \"nosuch\""},
        {[](TOutputOptions& o) { o.AudioCodec = "nosuch"; }, "/tmp/a.avi", false,
         "Unknown audio encoder \"nosuch\""},
        {[](TOutputOptions& o) { o.VideoCodec = "mpeg4"; }, "/tmp/a.wav", false,
         "The container wav cannot hold mpeg4 video"},
        {[](TOutputOptions& o) { o.AudioCodec = "ac3"; }, "/tmp/a.flv", false,
         "The container flv cannot hold ac3 audio"},
        {[](TOutputOptions& o) { o.FrameSize = "huge"; }, "/tmp/a.avi", false,
         "Bad frame size \"huge\""},
        {[](TOutputOptions& o) { o.FrameRate = "fast"; }, "/tmp/a.avi", false,
         "Bad frame rate \"fast\""},
        {[](TOutputOptions& o) { o.FrameAspectRatio = "wide"; }, "/tmp/a.avi", false,
         "Bad aspect ratio \"wide\""},
        {[](TOutputOptions& o) { o.VideoTag = "DX"; }, "/tmp/a.avi", false, "Bad video tag \"DX\""},
        {[](TOutputOptions& o) {
             o.AudioCodec = "libmp3lame";
             // MP3 sound has one or two channels. The plan is refused rather than mixed down to
             // what the encoder can take.
             o.AudioChannels = 3;
         },
         "/tmp/a.mp3", false, "The MP3 encoder cannot make 3 channels"},
        {[](TOutputOptions& o) { o.ExtOptions = "threads=2\r\nnonsense\r\n"; }, "/tmp/a.avi", false,
         "Malformed option line \"nonsense\""},
        {[](TOutputOptions&) {}, "/tmp/a.mp3", true,
         "This file holds no sound, and this format holds sound only"},
        {[](TOutputOptions& o) {
             // Each switch alone is allowed, as the test of the streams shows for the picture; it
             // is the two together that leave nothing to write.
             o.DisableVideo = true;
             o.DisableAudio = true;
         },
         "/tmp/a.avi", false, "The output would hold no stream"},
    };
    for (const Refusal& r : refusals) {
        // Fresh options and a fresh source for each row, so that one refusal cannot cause the
        // next.
        TOutputOptions options;
        r.ask(options);
        SourceSummary source = videoSource();
        if (r.videoOnlySource) {
            source.audioStream = -1;
        }
        try {
            planOutput(source, r.file, options);
            // Reached only when planning went through; it names the refusal that did not come.
            ADD_FAILURE() << "planned despite: " << r.reason;
        } catch (const MediaError& e) {
            // The whole sentence is compared, so any change to its wording in the planner has to
            // be made in the table as well.
            EXPECT_STREQ(e.what(), r.reason);
        }
    }
}

}  // namespace
}  // namespace tavero::engine::ffmpeg
