// Real conversions through the engine for the encoder, container and setting combinations the
// program's profiles send, each result read back with ffprobe.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "engine/ffmpeg/ffmpeg_engine.h"
#include "engine_support.h"

namespace tavero::testing {
namespace {

using engine::TOutputOptions;

struct Expected {
    Expected(std::string format, std::string videoCodec, int width, int height,
             std::string frameRate, std::string audioCodec, int sampleRate, int channels,
             std::string videoTag = {}, std::string aspect = {}, std::string quarters = {})
        : format(std::move(format)),
          videoCodec(std::move(videoCodec)),
          width(width),
          height(height),
          frameRate(std::move(frameRate)),
          audioCodec(std::move(audioCodec)),
          sampleRate(sampleRate),
          channels(channels),
          videoTag(std::move(videoTag)),
          aspect(std::move(aspect)),
          quarters(std::move(quarters)) {}
    std::string format;      // part of ffprobe's format_name
    std::string videoCodec;  // empty: no video stream
    int width = 0;
    int height = 0;
    std::string frameRate;   // r_frame_rate
    std::string audioCodec;  // empty: no audio stream
    int sampleRate = 0;
    int channels = 0;
    std::string videoTag;  // codec_tag_string, when it matters
    std::string aspect;    // display_aspect_ratio, when it matters
    std::string quarters;  // the first picture's bright quarters (brightQuarters), when it matters
};

struct Case {
    const char* name;
    // A clip() extension, "tone.mp3"/"tone.wav" for audio-only sources, "turned90" (0, 180,
    // 270) for that turnedClip(), or "oddturned90" for oddTurnedClip().
    std::string source;
    std::string output;  // output file name
    TOutputOptions options;
    Expected expected;
};

TOutputOptions video(const std::string& vcodec, const std::string& acodec, const std::string& size,
                     const std::string& rate, int sampleRate, int channels,
                     int audioBitrate = 128000, int videoBitrate = 1000000) {
    TOutputOptions o;
    o.VideoCodec = vcodec;
    o.AudioCodec = acodec;
    o.FrameSize = size;
    o.FrameRate = rate;
    o.AudioSampleRate = sampleRate;
    o.AudioChannels = channels;
    o.AudioBitrate = audioBitrate;
    o.VideoBitrate = videoBitrate;
    o.AudioVolume = 255;
    return o;
}

TOutputOptions audioOnly(const std::string& acodec, int sampleRate, int bitrate,
                         const std::string& ext = {}) {
    TOutputOptions o;
    o.AudioCodec = acodec;
    o.AudioSampleRate = sampleRate;
    o.AudioChannels = 2;
    o.AudioBitrate = bitrate;
    o.AudioVolume = 255;
    o.VideoBitrate = 0;
    o.FrameSize = "640x480";
    o.DisableVideo = true;
    o.ExtOptions = ext;
    return o;
}

TOutputOptions with(TOutputOptions o, void (*change)(TOutputOptions&)) {
    change(o);
    return o;
}

const char* const kExperimental = "astrict=experimental\r\n";

std::vector<Case> cases() {
    return {
        // Video profiles, encoder names as the program sends them.
        {"AviMpeg4Mp3",
         ".avi",
         "avi-mpeg4.avi",
         video("mpeg4", "libmp3lame", "320x240", "29.97", 48000, 2),
         {"avi", "mpeg4", 320, 240, "2997/100", "mp3", 48000, 2}},
        {"AviXvidAc3",
         ".avi",
         "avi-xvid.avi",
         with(video("mpeg4", "ac3", "320x240", "25", 48000, 2),
              [](TOutputOptions& o) { o.VideoTag = "xvid"; }),
         {"avi", "mpeg4", 320, 240, "25/1", "ac3", 48000, 2, "xvid"}},
        {"AviDivx",
         ".avi",
         "avi-divx.avi",
         with(video("mpeg4", "libmp3lame", "320x240", "25", 44100, 2),
              [](TOutputOptions& o) { o.VideoTag = "DIVX"; }),
         {"avi", "mpeg4", 320, 240, "25/1", "mp3", 44100, 2, "DIVX"}},
        {"AviH264",
         ".avi",
         "avi-h264.avi",
         video("libx264", "libmp3lame", "", "25", 48000, 2),
         {"avi", "h264", 320, 240, "25/1", "mp3", 48000, 2}},
        {"AviRawVideo",
         ".avi",
         "avi-raw.avi",
         video("rawvideo", "ac3", "160x120", "25", 48000, 2),
         {"avi", "rawvideo", 160, 120, "25/1", "ac3", 48000, 2}},
        {"Mp4H264Aac",
         ".mkv",
         "mp4-h264.mp4",
         video("libx264", "libfaac", "640x480", "29.97", 44100, 2),
         {"mp4", "h264", 640, 480, "2997/100", "aac", 44100, 2}},
        {"Mp4XvidKeepsContainerTag",
         ".avi",
         "mp4-xvid.mp4",
         with(video("mpeg4", "libfaac", "320x240", "25", 44100, 2),
              [](TOutputOptions& o) { o.VideoTag = "xvid"; }),
         {"mp4", "mpeg4", 320, 240, "25/1", "aac", 44100, 2, "mp4v"}},
        {"IpodMpeg4Ac3",
         ".mov",
         "ipod.mp4",
         video("mpeg4", "ac3", "320x240", "29.97", 44100, 2),
         {"mp4", "mpeg4", 320, 240, "2997/100", "ac3", 44100, 2}},
        {"MovWideAspect",
         ".mp4",
         "wide.mov",
         with(video("mpeg4", "libfaac", "640x480", "25", 44100, 2),
              [](TOutputOptions& o) { o.FrameAspectRatio = "16:9"; }),
         {"mov", "mpeg4", 640, 480, "25/1", "aac", 44100, 2, "", "16:9"}},
        {"PspMpeg4Aac",
         ".avi",
         "psp.mp4",
         video("mpeg4", "libfaac", "368x208", "29.97", 24000, 2, 64000),
         {"mp4", "mpeg4", 368, 208, "2997/100", "aac", 24000, 2}},
        {"ThreeGpMpeg4Amr",
         ".avi",
         "phone.3gp",
         video("mpeg4", "libopencore_amrnb", "176x144", "29.97", 8000, 1, 12200, 512000),
         {"3gp", "mpeg4", 176, 144, "2997/100", "amr_nb", 8000, 1}},
        {"ThreeGpH263",
         ".avi",
         "h263.3gp",
         video("h263", "libopencore_amrnb", "176x144", "29.97", 8000, 1, 12200, 512000),
         {"3gp", "h263", 176, 144, "", "amr_nb", 8000, 1}},
        {"ThreeGpH264StereoAac",
         ".avi",
         "h264.3gp",
         video("libx264", "libfaac", "176x144", "15", 8000, 2, 12200, 512000),
         {"3gp", "h264", 176, 144, "15/1", "aac", 8000, 2}},
        {"ThreeG2Mpeg4Amr",
         ".avi",
         "phone.3g2",
         video("mpeg4", "libopencore_amrnb", "128x96", "15", 8000, 1, 12200, 256000),
         {"3g2", "mpeg4", 128, 96, "15/1", "amr_nb", 8000, 1}},
        {"Mpeg1Mp2",
         ".avi",
         "movie1.mpg",
         video("mpeg1video", "mp2", "", "25.0", 44100, 2, 192000),
         {"mpeg", "mpeg1video", 320, 240, "25/1", "mp2", 44100, 2}},
        {"Mpeg2NearestRateAc3",
         ".avi",
         "movie2.mpg",
         video("mpeg2video", "ac3", "640x480", "29.97", 48000, 2, 192000, 6000000),
         {"mpeg", "mpeg2video", 640, 480, "30000/1001", "ac3", 48000, 2}},
        {"WmvWmav2",
         ".avi",
         "movie.wmv",
         video("wmv2", "wmav2", "320x240", "29.97", 48000, 2),
         {"asf", "wmv2", 320, 240, "", "wmav2", 48000, 2}},
        {"SwfFlvMp3",
         ".avi",
         "movie.swf",
         video("flv", "libmp3lame", "320x240", "15.0", 44100, 2),
         {"swf", "flv1", 320, 240, "15/1", "mp3", 44100, 2}},
        {"FlvFlvMp3",
         ".mov",
         "movie.flv",
         video("flv", "libmp3lame", "320x240", "15.0", 22050, 2),
         {"flv", "flv1", 320, 240, "15/1", "mp3", 22050, 2}},
        {"MkvH264Ac3",
         ".mp4",
         "movie.mkv",
         video("h264", "ac3", "", "29.97", 44100, 2),
         {"matroska", "h264", 320, 240, "2997/100", "ac3", 44100, 2}},
        // Audio-only profiles from a video source: the video is left out.
        {"AacAdts",
         ".avi",
         "sound.aac",
         audioOnly("libfaac", 48000, 128000, kExperimental),
         {"aac", "", 0, 0, "", "aac", 48000, 2}},
        {"M4a",
         ".mp4",
         "sound.m4a",
         audioOnly("libfaac", 48000, 128000),
         {"m4a", "", 0, 0, "", "aac", 48000, 2}},
        {"Mp3",
         ".mkv",
         "sound.mp3",
         audioOnly("libmp3lame", 48000, 192000),
         {"mp3", "", 0, 0, "", "mp3", 48000, 2}},
        {"OggVorbis",
         ".avi",
         "sound.ogg",
         audioOnly("libvorbis", 48000, 160000, kExperimental),
         {"ogg", "", 0, 0, "", "vorbis", 48000, 2}},
        {"Wav",
         ".mov",
         "sound.wav",
         audioOnly("pcm_s16le", 44100, 128000),
         {"wav", "", 0, 0, "", "pcm_s16le", 44100, 2}},
        {"Wma",
         ".avi",
         "sound.wma",
         audioOnly("wmav2", 48000, 128000),
         {"asf", "", 0, 0, "", "wmav2", 48000, 2}},
        // Other sources.
        {"AudioSourceIntoVideoProfile",
         "tone.mp3",
         "from-mp3.mp4",
         video("mpeg4", "libfaac", "640x480", "29.97", 44100, 2),
         {"mp4", "", 0, 0, "", "aac", 44100, 2}},
        {"WavSourceMonoMp3",
         "tone.wav",
         "mono.mp3",
         with(audioOnly("libmp3lame", 22050, 64000),
              [](TOutputOptions& o) { o.AudioChannels = 1; }),
         {"mp3", "", 0, 0, "", "mp3", 22050, 1}},
        {"SourceWithoutDuration",
         "streamed",
         "streamed.mp4",
         video("libx264", "libfaac", "", "25", 44100, 2),
         {"mp4", "h264", 320, 240, "25/1", "aac", 44100, 2}},
        {"NtscSourceKeepsItsRate",
         "ntsc",
         "ntsc.avi",
         video("mpeg4", "libmp3lame", "", "", 44100, 2),
         {"avi", "mpeg4", 320, 240, "30000/1001", "mp3", 44100, 2}},
        // A phone's video, stored on its side with a display matrix, comes out as players show
        // it (its stored top-left quarter is white, "#..."), with no matrix of its own.
        {"UprightSourceStaysAsItIs",
         "turned0",
         "upright.mp4",
         video("libx264", "libfaac", "", "25", 44100, 2),
         {"mp4", "h264", 320, 240, "25/1", "aac", 44100, 2, "", "8:3", "#..."}},
        {"QuarterTurnSource",
         "turned90",
         "turned90.mp4",
         video("libx264", "libfaac", "", "25", 44100, 2),
         {"mp4", "h264", 240, 320, "25/1", "aac", 44100, 2, "", "3:8", "..#."}},
        {"HalfTurnSource",
         "turned180",
         "turned180.mkv",
         video("libx264", "ac3", "", "25", 44100, 2),
         {"matroska", "h264", 320, 240, "25/1", "ac3", 44100, 2, "", "8:3", "...#"}},
        // An odd-sized one: the picture as shown (241x321) loses its last column and line, as
        // H.264 takes even sizes only, and keeps its shape and its pixels' shape.
        {"OddQuarterTurnSourceCut",
         "oddturned90",
         "oddturned90.mp4",
         video("libx264", "libfaac", "", "25", 44100, 2),
         {"mp4", "h264", 240, 320, "25/1", "aac", 44100, 2, "", "3:8", "..#."}},
        {"ThreeQuarterTurnSourceScaled",
         "turned270",
         "turned270.avi",
         video("mpeg4", "libmp3lame", "480x640", "25", 44100, 2),
         {"avi", "mpeg4", 480, 640, "25/1", "mp3", 44100, 2, "", "3:8", ".#.."}},
    };
}

// turnedClip(90) at an odd size: stored 321x241 (MPEG-4 takes odd sizes), shown 241x321.
std::string oddTurnedClip() {
    const std::string upright = fixture("corner-odd-upright.mp4", [](const std::string& path) {
        makeMedia(path,
                  "-f lavfi -i testsrc=size=321x241:rate=25:duration=1 "
                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                  "-vf drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill,"
                  "drawbox=x=0:y=0:w=160:h=120:color=white:t=fill,setsar=2/1 "
                  "-ac 2 -pix_fmt yuv420p -c:v mpeg4 -q:v 2 -shortest");
    });
    return fixture("corner-odd-rotate90.mp4", [&](const std::string& path) {
        makeMedia(path, "-i " + shellQuote(upright) + " -c copy -metadata:s:v:0 rotate=90");
    });
}

std::string sourceFor(const std::string& name) {
    if (name == "oddturned90") {
        return oddTurnedClip();
    }
    if (name == "ntsc") {
        return ntscClip();
    }
    if (name == "streamed") {
        return clipWithoutDuration();
    }
    if (name.rfind("turned", 0) == 0) {
        return turnedClip(std::atoi(name.c_str() + 6));
    }
    if (name.rfind("tone", 0) == 0) {
        return audioOnlyClip(name.substr(4));
    }
    return clip(name);
}

double rate(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) {
        return std::atof(text.c_str());
    }
    const double den = std::atof(text.c_str() + slash + 1);
    return den == 0 ? 0 : std::atof(text.substr(0, slash).c_str()) / den;
}

// ffprobe takes a while to start; each source is read once.
double sourceDuration(const std::string& path) {
    static std::map<std::string, double> known;
    auto it = known.find(path);
    if (it == known.end()) {
        it = known.emplace(path, probe(path).duration()).first;
    }
    return it->second;
}

class Conversion : public ::testing::TestWithParam<Case> {};

TEST_P(Conversion, WritesTheAskedStreams) {
    const Case& c = GetParam();
    TestEventLoop loop;
    auto encoder = engine::ffmpeg::createEncoder(loop);
    TempDir out;
    const std::string output = out.file(c.output);
    const std::string source = sourceFor(c.source);
    const auto events = convert(loop, *encoder, source, output, c.options);
    ASSERT_EQ(events.terminates.size(), 2u);
    EXPECT_FALSE(events.terminates[0].Exception) << events.terminates[0].ExceptionMsg;
    EXPECT_TRUE(events.terminates[0].Finished);
    // Sound of sane timing is taken as it is, without a note.
    EXPECT_TRUE(events.terminates[0].notes.empty()) << events.terminates[0].notes.front();

    const Probe p = probe(output);
    ASSERT_TRUE(p.ok) << output;
    EXPECT_NE(p.format.at("format_name").find(c.expected.format), std::string::npos)
        << p.format.at("format_name");
    const ProbedStream* v = p.firstOfType("video");
    if (c.expected.videoCodec.empty()) {
        EXPECT_EQ(v, nullptr);
    } else {
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->get("codec_name"), c.expected.videoCodec);
        EXPECT_EQ(v->get("width"), std::to_string(c.expected.width));
        EXPECT_EQ(v->get("height"), std::to_string(c.expected.height));
        if (!c.expected.frameRate.empty()) {
            // Containers store rates in their own terms (29.97 may come back as 30000/1001).
            EXPECT_NEAR(rate(v->get("avg_frame_rate")), rate(c.expected.frameRate), 0.01)
                << v->get("avg_frame_rate");
        }
        if (!c.expected.videoTag.empty()) {
            EXPECT_EQ(v->get("codec_tag_string"), c.expected.videoTag);
        }
        if (!c.expected.aspect.empty()) {
            EXPECT_EQ(v->get("display_aspect_ratio"), c.expected.aspect);
        }
        if (!c.expected.quarters.empty()) {
            EXPECT_EQ(brightQuarters(output), c.expected.quarters);
        }
        // The pictures are written as they are to be shown: a display matrix or a "rotate" tag
        // would make players turn them once more.
        for (const auto& [key, value] : v->fields) {
            EXPECT_TRUE(key.find("displaymatrix") == std::string::npos &&
                        key.find("rotation") == std::string::npos && key != "tags.rotate" &&
                        value != "Display Matrix")
                << key << "=" << value;
        }
    }
    const ProbedStream* a = p.firstOfType("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->get("codec_name"), c.expected.audioCodec);
    EXPECT_EQ(a->get("sample_rate"), std::to_string(c.expected.sampleRate));
    EXPECT_EQ(a->get("channels"), std::to_string(c.expected.channels));
    // As long as the source, give or take a frame or two and the audio encoder's padding.
    // (The SWF reader cannot tell a duration.)
    const double sourceSeconds = sourceDuration(source);
    if (c.expected.format != "swf") {
        EXPECT_NEAR(p.duration(), sourceSeconds > 0 ? sourceSeconds : 1.0, 0.12) << output;
    }
    if (v && !v->get("start_time").empty() && !a->get("start_time").empty()) {
        EXPECT_NEAR(std::atof(v->get("start_time").c_str()),
                    std::atof(a->get("start_time").c_str()), 0.1)
            << "audio and video out of step";
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, Conversion, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct DiscConversionCase {
    std::string name;
    engine::TOptionTargetType target;
    engine::TOptionNormType norm;
    std::string videoCodec;
    int width;
    int height;
    std::string rate;
    std::string audioCodec;
    int sampleRate;
    // "clip", "mkv", "sound" (no pictures), "pictures" (no sound), "skip" (sound with a gap),
    // "long" (40 s AVI), "longPictures" (60 s AVI without sound)
    std::string source = "clip";
};

void PrintTo(const DiscConversionCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<DiscConversionCase> discCases() {
    const DiscConversionCase discs[] = {
        {"VcdPal", engine::ttVCD, engine::ntPAL, "mpeg1video", 352, 288, "25/1", "mp2", 44100},
        {"VcdNtsc", engine::ttVCD, engine::ntNTSC, "mpeg1video", 352, 240, "30000/1001", "mp2",
         44100},
        {"SvcdPal", engine::ttSVCD, engine::ntPAL, "mpeg2video", 480, 576, "25/1", "mp2", 44100},
        {"SvcdNtsc", engine::ttSVCD, engine::ntNTSC, "mpeg2video", 480, 480, "30000/1001", "mp2",
         44100},
        {"DvdPal", engine::ttDVD, engine::ntPAL, "mpeg2video", 720, 576, "25/1", "ac3", 48000},
        {"DvdNtsc", engine::ttDVD, engine::ntNTSC, "mpeg2video", 720, 480, "30000/1001", "ac3",
         48000},
    };
    // The usual clip; Matroska, whose sound timestamps are rounded to the millisecond and so
    // jitter around the sample count; sound only; pictures only.
    const std::pair<const char*, const char*> sources[] = {
        {"", "clip"}, {"FromMkv", "mkv"}, {"FromSound", "sound"}, {"FromPictures", "pictures"}};
    std::vector<DiscConversionCase> cases;
    for (const auto& disc : discs) {
        for (const auto& [suffix, source] : sources) {
            DiscConversionCase c = disc;
            c.name += suffix;
            c.source = source;
            cases.push_back(c);
        }
    }
    // Sound that skips 0.3 s midway: silence fills the gap, so that the sound runs without a
    // break and stays in step with the pictures.
    DiscConversionCase skip = discs[4];
    skip.name += "SoundSkips";
    skip.source = "skip";
    cases.push_back(skip);
    // Long enough for several AC-3 frames to begin in the last bytes of a sound packet, with the
    // sound of the source and with made silence.
    for (const auto& [suffix, source] :
         {std::pair{"FromLongAvi", "long"}, std::pair{"FromLongPicturesAvi", "longPictures"}}) {
        DiscConversionCase c = discs[4];
        c.name += suffix;
        c.source = source;
        cases.push_back(c);
    }
    return cases;
}

std::string discSource(const std::string& kind) {
    if (kind == "mkv") {
        return clip(".mkv");
    }
    if (kind == "skip") {
        return fixture("skip.mkv", [](const std::string& path) {
            makeMedia(path,
                      "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                      "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                      "-ac 2 -pix_fmt yuv420p -c:a mp2 "
                      "-bsf:a 'setts=ts=if(gte(N\\,10)\\,PTS+300\\,PTS)'");
        });
    }
    if (kind == "sound") {
        return audioOnlyClip(".mp3");
    }
    if (kind == "pictures") {
        return videoOnlyClip();
    }
    if (kind == "long") {
        return longClip();
    }
    if (kind == "longPictures") {
        return fixture("long-pictures-60.avi", [](const std::string& path) {
            makeMedia(path,
                      "-f lavfi -i testsrc2=size=160x120:rate=25:duration=60 -c:v mpeg4 -q:v 8");
        });
    }
    return clip(".mp4");
}

// Runs `command` through the shell; its standard output and error go into *output.
int runReading(const std::string& command, std::string* output) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) {
        return -1;
    }
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get())) {
        *output += buffer.data();
    }
    const int status = pclose(pipe.release());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines in which an authoring tool finds fault with a file: its errors and warnings.
// vcdimager's warning that a track plays for less than a second of a CD's reading speed (75
// sectors) is about the test clips' length, not about their streams.
std::string complaints(const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        const bool fault = line.find("ERR") != std::string::npos ||
                           line.find("WARN") != std::string::npos ||
                           line.find("ASSERT") != std::string::npos;
        if (fault && line.find("shorter than 75 sectors") == std::string::npos) {
            found += line + "\n";
        }
    }
    return found;
}

// Where the sound packets' timestamps of `path`, as ffprobe reads them, fail to increase: the
// first such pair; empty when they strictly increase.
std::string soundTimestampRepeat(const std::string& path) {
    std::istringstream lines(
        commandOutput("ffprobe -v error -select_streams a:0 -show_entries "
                      "packet=pts -of csv=p=0 " +
                      shellQuote(path)));
    std::string line;
    long long previous = LLONG_MIN;
    while (std::getline(lines, line)) {
        const long long pts = std::atoll(line.c_str());
        if (pts <= previous) {
            return std::to_string(previous) + " then " + line;
        }
        previous = pts;
    }
    return previous == LLONG_MIN ? "no sound packets" : "";
}

class DiscConversion : public ::testing::TestWithParam<DiscConversionCase> {};

// The program's disc panels send their own codec choice, a size from the panel and "29.97" for
// "Auto"; the disc's norm decides size and rate. A disc always carries pictures and sound, and
// its authoring tool takes the file as it is: dvdauthor for a DVD, vcdimager for the CDs.
TEST_P(DiscConversion, WritesADiscItsAuthoringToolTakes) {
    const DiscConversionCase& c = GetParam();
    TOutputOptions o = video(c.videoCodec, c.audioCodec, "640x480", "29.97", 44100, 2, 224000,
                             c.target == engine::ttVCD ? 1150000 : 2040000);
    o.TargetType = c.target;
    o.NormType = c.norm;
    TestEventLoop loop;
    auto encoder = engine::ffmpeg::createEncoder(loop);
    TempDir out;
    const std::string output = out.file("disc.mpg");
    const std::string source = discSource(c.source);
    const auto events = convert(loop, *encoder, source, output, o);
    ASSERT_EQ(events.terminates.size(), 2u);
    ASSERT_FALSE(events.terminates[0].Exception) << events.terminates[0].ExceptionMsg;
    // A gap in the sound, or the jitter of the container's rounding, is no damage.
    EXPECT_TRUE(events.terminates[0].notes.empty()) << events.terminates[0].notes.front();

    const Probe p = probe(output);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.format.at("format_name"), "mpeg");
    // Every packet and frame reads without fault: the sound's timestamps strictly increase.
    EXPECT_EQ(decodeComplaints(output), "");
    EXPECT_EQ(soundTimestampRepeat(output), "");
    const ProbedStream* v = p.firstOfType("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->get("codec_name"), c.videoCodec);
    EXPECT_EQ(v->get("width"), std::to_string(c.width));
    EXPECT_EQ(v->get("height"), std::to_string(c.height));
    EXPECT_EQ(v->get("r_frame_rate"), c.rate);
    EXPECT_EQ(v->get("pix_fmt"), "yuv420p");
    const ProbedStream* a = p.firstOfType("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->get("codec_name"), c.audioCodec);
    EXPECT_EQ(a->get("sample_rate"), std::to_string(c.sampleRate));
    EXPECT_EQ(a->get("channels"), "2");
    // The made stream lasts as long as the source's and starts with it.
    EXPECT_NEAR(p.duration(), sourceDuration(source), 0.12);
    EXPECT_NEAR(std::atof(v->get("start_time").c_str()), std::atof(a->get("start_time").c_str()),
                0.1);

    const char* tool = c.target == engine::ttDVD ? "dvdauthor" : "vcdimager";
    if (runCommand(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    }
    // Both write into the current folder: a scratch one.
    TempDir scratch;
    std::string command = "cd " + shellQuote(scratch.path().string()) + " && ";
    if (c.target == engine::ttDVD) {
        command += std::string("VIDEO_FORMAT=") + (c.norm == engine::ntNTSC ? "NTSC" : "PAL") +
                   " dvdauthor -o dvd -t " + shellQuote(output);
    } else {
        command += std::string("vcdimager -t ") + (c.target == engine::ttVCD ? "vcd2" : "svcd") +
                   " " + shellQuote(output);
    }
    std::string said;
    EXPECT_EQ(runReading(command, &said), 0) << said;
    const std::string found = complaints(said);
    EXPECT_TRUE(found.empty()) << tool << " finds fault:\n" << found;
}

INSTANTIATE_TEST_SUITE_P(Targets, DiscConversion, ::testing::ValuesIn(discCases()),
                         [](const auto& info) { return info.param.name; });

// A DVD stopped part-way is completed as far as it got, its sound packed as a whole one's.
TEST(DiscConversionStopped, KeepsItsSoundTimestampsIncreasing) {
    TOutputOptions o = video("mpeg2video", "ac3", "640x480", "29.97", 44100, 2, 224000, 2040000);
    o.TargetType = engine::ttDVD;
    o.NormType = engine::ntPAL;
    TestEventLoop loop;
    auto encoder = engine::ffmpeg::createEncoder(loop);
    TempDir out;
    const std::string output = out.file("stopped.mpg");
    RecordedEvents events;
    recordEvents(*encoder, events);
    // Stopped 20 s in: past the first place (8 s in) where the muxer splits a frame's header.
    encoder->OnProgress = [](engine::TFFEncoder* sender, const engine::TProgressInfo* info) {
        if (info->CurrentDuration >= 20000000) {
            sender->Stop(false);
        }
    };
    engine::TInputOptions input;
    input.FileName = longClip();
    ASSERT_EQ(encoder->AddTask(input.FileName, input), 0);
    ASSERT_TRUE(encoder->SetOutputFile(0, output, o));
    encoder->Start(1);
    ASSERT_TRUE(loop.runUntil([&] { return events.allDone(); }));
    ASSERT_FALSE(events.terminates[0].Exception) << events.terminates[0].ExceptionMsg;
    EXPECT_FALSE(events.terminates[0].Finished);
    EXPECT_GT(playingSpan(output), 20);
    EXPECT_EQ(decodeComplaints(output), "");
    EXPECT_EQ(soundTimestampRepeat(output), "");
}

// An MPEG-2 file's AC-3 sound is packed as a DVD's, long enough for its muxer to split frame
// headers.
TEST(MpegMovie, LongAc3SoundHasIncreasingTimestamps) {
    TestEventLoop loop;
    auto encoder = engine::ffmpeg::createEncoder(loop);
    TempDir out;
    const std::string output = out.file("movie.mpg");
    const auto events =
        convert(loop, *encoder, longClip(), output,
                video("mpeg2video", "ac3", "320x240", "25", 48000, 2, 192000, 1000000));
    ASSERT_EQ(events.terminates.size(), 2u);
    ASSERT_FALSE(events.terminates[0].Exception) << events.terminates[0].ExceptionMsg;
    EXPECT_EQ(probe(output).firstOfType("audio")->get("codec_name"), "ac3");
    EXPECT_EQ(decodeComplaints(output), "");
    EXPECT_EQ(soundTimestampRepeat(output), "");
}

// AudioVolume on the 256 = original scale; 255 (the program's "100%") leaves samples as they are.
TEST(Volume, ScalesTheSamplesExceptAtTheProgramsFullLevel) {
    const std::string source = audioOnlyClip(".wav");
    const double original = peakLevelDb(source);
    const std::pair<int, double> cases[] = {{255, 0.0}, {64, -12.04}, {512, 6.02}};
    for (const auto& [volume, changeDb] : cases) {
        SCOPED_TRACE(volume);
        TestEventLoop loop;
        auto encoder = engine::ffmpeg::createEncoder(loop);
        TempDir out;
        TOutputOptions o = audioOnly("pcm_s16le", 44100, 0);
        o.AudioVolume = volume;
        // The sine peaks at -18 dBFS, so doubling it does not clip.
        convert(loop, *encoder, source, out.file("level.wav"), o);
        EXPECT_NEAR(peakLevelDb(out.file("level.wav")), original + changeDb, 0.3);
    }
}

// H.264 comes out in 8-bit 4:2:0 whatever the source's chroma, in a profile players take.
TEST(H264, IsEightBitFourTwoZeroFromAnySource) {
    // source made by -> its pixel format
    const std::pair<const char*, const char*> sources[] = {
        {"-c:v mjpeg -pix_fmt yuvj422p", "yuvj422p"},
        {"-c:v png -pix_fmt rgb24", "rgb24"},
        {"-c:v ffv1 -pix_fmt yuv444p", "yuv444p"},
    };
    TempDir dir;
    int n = 0;
    for (const auto& [args, format] : sources) {
        SCOPED_TRACE(format);
        const std::string source = makeMedia(
            dir.file("source" + std::to_string(n++) + ".mkv"),
            std::string("-f lavfi -i testsrc2=size=160x120:rate=25:duration=0.4 ") + args);
        ASSERT_EQ(probe(source).firstOfType("video")->get("pix_fmt"), format);
        TestEventLoop loop;
        auto encoder = engine::ffmpeg::createEncoder(loop);
        const std::string output = dir.file(std::string(format) + ".mp4");
        convert(loop, *encoder, source, output, video("libx264", "aac", "160x120", "25", 44100, 2));
        const Probe p = probe(output);
        ASSERT_NE(p.firstOfType("video"), nullptr);
        EXPECT_EQ(p.firstOfType("video")->get("pix_fmt"), "yuv420p");
        EXPECT_EQ(p.firstOfType("video")->get("profile").rfind("High 4", 0), std::string::npos)
            << p.firstOfType("video")->get("profile");
    }
}

// How closely the pictures of `output` match those of `source` cut by the ffmpeg command's crop
// `crop` ("w:h:x:y"), in dB of the luma's mean PSNR; 0 when unreadable.
double psnrAgainstCut(const std::string& output, const std::string& source,
                      const std::string& crop) {
    const std::string command = "ffmpeg -nostdin -i " + shellQuote(output) + " -i " +
                                shellQuote(source) + " -filter_complex '[1:v]crop=" + crop +
                                "[cut];[0:v][cut]psnr' -f null - 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buffer[4096];
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof(buffer), pipe.get())) > 0;) {
        text.append(buffer, n);
    }
    const std::size_t at = text.find("PSNR y:");
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + 7);
}

// A picture of an odd size that H.264 cannot take loses its last column and line: what is left
// is the source's own pixels, neither scaled nor moved. It matches the source's top-left 640x464
// far better than the same picture scaled (about 27 dB) or moved by a pixel (25 to 29 dB) does.
TEST(H264, OddSizedPictureLosesItsLastColumnAndLine) {
    const std::string source = fixture("odd-641x465.mkv", [](const std::string& path) {
        makeMedia(path, "-f lavfi -i testsrc=size=641x465:rate=25:duration=0.4 -c:v ffv1");
    });
    TestEventLoop loop;
    auto encoder = engine::ffmpeg::createEncoder(loop);
    TempDir out;
    const std::string output = out.file("odd.mkv");
    convert(loop, *encoder, source, output, video("libx264", "ac3", "", "25", 48000, 2));
    const Probe p = probe(output);
    ASSERT_NE(p.firstOfType("video"), nullptr);
    EXPECT_EQ(p.firstOfType("video")->get("width") + "x" + p.firstOfType("video")->get("height"),
              "640x464");
    const double kept = psnrAgainstCut(output, source, "640:464:0:0");
    EXPECT_GT(kept, 45.0);
    for (const char* moved : {"640:464:1:0", "640:464:0:1"}) {
        EXPECT_LT(psnrAgainstCut(output, source, moved), kept - 15) << moved;
    }
}

// An extra option reaches every component that takes it. The AAC encoder knows an option named
// "profile" but refuses "baseline": that refusal is no fault of the task and leaves nothing in
// its messages (the run's log), while the H.264 encoder takes the line.
TEST(ExtraOptions, TheComponentThatTakesALineUsesItAndTheOthersStayQuiet) {
    TestEventLoop loop;
    auto encoder = engine::ffmpeg::createEncoder(loop);
    TempDir out;
    TOutputOptions o = video("libx264", "libfaac", "320x240", "25", 44100, 2);
    o.ExtOptions = "profile=baseline\r\nlevel=3.0\r\nmaxrate=1000000\r\nbufsize=2000000\r\n";
    const auto events = convert(loop, *encoder, clip(".avi"), out.file("baseline.mp4"), o);
    ASSERT_EQ(events.terminates.size(), 2u);
    ASSERT_TRUE(events.terminates[0].Finished) << events.terminates[0].ExceptionMsg;
    for (const std::string& message : events.terminates[0].messages) {
        EXPECT_EQ(message.find("baseline"), std::string::npos) << message;
    }
    const Probe p = probe(out.file("baseline.mp4"));
    ASSERT_NE(p.firstOfType("video"), nullptr);
    EXPECT_NE(p.firstOfType("video")->get("profile").find("Baseline"), std::string::npos);
    EXPECT_EQ(p.firstOfType("video")->get("level"), "30");
    ASSERT_NE(p.firstOfType("audio"), nullptr);
    EXPECT_EQ(p.firstOfType("audio")->get("profile"), "LC");
}

}  // namespace
}  // namespace tavero::testing
