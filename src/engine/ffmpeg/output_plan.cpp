#include "engine/ffmpeg/output_plan.h"

#include "base/helpers.h"
#include "engine/ffmpeg/container_keeps.h"
#include "engine/ffmpeg/reasons.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace tavero::engine::ffmpeg {

using base::lower;
using base::trim;

namespace {

// Encoders of an older FFmpeg generation, by the codec they produce.
struct LegacyEncoder {
    const char* name;
    AVCodecID codec;
};
constexpr LegacyEncoder kLegacyEncoders[] = {
    {"libfaac", AV_CODEC_ID_AAC},
    {"libvo_aacenc", AV_CODEC_ID_AAC},
    {"libaacplus", AV_CODEC_ID_AAC},
    {"libfdk_aac", AV_CODEC_ID_AAC},
    {"libmp3lame", AV_CODEC_ID_MP3},
    {"libvorbis", AV_CODEC_ID_VORBIS},
    {"libopencore_amrnb", AV_CODEC_ID_AMR_NB},
    {"libx264", AV_CODEC_ID_H264},
    {"libxvid", AV_CODEC_ID_MPEG4},
    {"libtheora", AV_CODEC_ID_THEORA},
};

// The rates an MPEG-1/2 video stream may carry without extensions.
constexpr AVRational kMpegFrameRates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                          {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

// The disc presets of the FFmpeg converter's "target" option.
struct DiscTargetPreset {
    const char* container;
    const char* userName;  // the disc as its users call it, with its article
    AVCodecID video;
    AVCodecID audio;
    AVCodecID otherAudio;  // a second sound codec the disc may carry (a DVD: MPEG audio too)
    int width[2];          // PAL, NTSC
    int height[2];
    int gop[2];
    int64_t videoBitRate;
    int64_t maxRate;
    int64_t minRate;
    int bufferSize;
    int64_t audioBitRate;
    int sampleRate;
    int channels;  // 0: as asked
    int packetSize;
    int64_t muxRate;     // 0: the muxer's default
    int64_t preloadUs;   // -1: the muxer's default
    bool scanOffset;     // the player may start anywhere in the stream (SVCD)
    bool fixedBitRates;  // the stream's bitrates are part of the standard (VCD)
    bool twoShapesOnly;  // the pictures are 4:3 or 16:9, nothing else
};
constexpr DiscTargetPreset kVcd{
    .container = "vcd",
    .userName = "a VCD",
    .video = AV_CODEC_ID_MPEG1VIDEO,
    .audio = AV_CODEC_ID_MP2,
    .otherAudio = AV_CODEC_ID_NONE,
    .width = {352, 352},
    .height = {288, 240},
    .gop = {15, 18},
    .videoBitRate = 1150000,
    .maxRate = 1150000,
    .minRate = 1150000,
    .bufferSize = 327680,
    .audioBitRate = 224000,
    .sampleRate = 44100,
    .channels = 2,
    .packetSize = 2324,
    .muxRate = 1411200,
    .preloadUs = 440000,
    .scanOffset = false,
    .fixedBitRates = true,
    .twoShapesOnly = false,
};
constexpr DiscTargetPreset kSvcd{
    .container = "svcd",
    .userName = "an SVCD",
    .video = AV_CODEC_ID_MPEG2VIDEO,
    .audio = AV_CODEC_ID_MP2,
    .otherAudio = AV_CODEC_ID_NONE,
    .width = {480, 480},
    .height = {576, 480},
    .gop = {15, 18},
    .videoBitRate = 2040000,
    .maxRate = 2516000,
    .minRate = 0,
    .bufferSize = 1835008,
    .audioBitRate = 224000,
    .sampleRate = 44100,
    .channels = 0,
    .packetSize = 2324,
    .muxRate = 0,
    .preloadUs = -1,
    .scanOffset = true,
    .fixedBitRates = false,
    .twoShapesOnly = true,
};
constexpr DiscTargetPreset kDvd{
    .container = "dvd",
    .userName = "a DVD",
    .video = AV_CODEC_ID_MPEG2VIDEO,
    .audio = AV_CODEC_ID_AC3,
    .otherAudio = AV_CODEC_ID_MP2,
    .width = {720, 720},
    .height = {576, 480},
    .gop = {15, 18},
    .videoBitRate = 6000000,
    .maxRate = 9000000,
    .minRate = 0,
    .bufferSize = 1835008,
    .audioBitRate = 448000,
    .sampleRate = 48000,
    .channels = 0,
    .packetSize = 2048,
    .muxRate = 10080000,
    .preloadUs = -1,
    .scanOffset = false,
    .fixedBitRates = false,
    .twoShapesOnly = true,
};
constexpr AVRational kNormFrameRate[2] = {{25, 1}, {30000, 1001}};
// MPEG-1 Layer II carries at most this bitrate.
constexpr int64_t kMaxMp2BitRate = 384000;

const DiscTargetPreset* discTargetPreset(TOptionTargetType type) {
    switch (type) {
        case ttVCD:
            return &kVcd;
        case ttSVCD:
            return &kSvcd;
        case ttDVD:
            return &kDvd;
        default:
            return nullptr;
    }
}

// 0 = PAL, 1 = NTSC. The automatic norm follows the source's frame rate as the converter does
// (25 fps is PAL, 29.97 and 23.976 fps are NTSC) and otherwise falls back to the default norm.
int resolveNorm(const TOutputOptions& options, const SourceSummary& source) {
    if (options.NormType == ntPAL) {
        return 0;
    }
    if (options.NormType == ntNTSC) {
        return 1;
    }
    if (source.frameRate.num > 0 && source.frameRate.den > 0) {
        const auto milli = std::llround(av_q2d(source.frameRate) * 1000);
        if (milli == 25000) {
            return 0;
        }
        if (milli == 29970 || milli == 23976) {
            return 1;
        }
    }
    return options.NormDefault == ntNTSC ? 1 : 0;
}

// The codecs that phones, tablets, consoles, televisions and browsers play in 8-bit 4:2:0 only.
constexpr AVCodecID kFourTwoZeroCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_VP9,
                                            AV_CODEC_ID_AV1};

// Settings an encoder always gets from this engine, keyed by the encoder's name.
struct EncoderSetting {
    const char* encoder;
    const char* name;
    const char* value;
};
constexpr EncoderSetting kEncoderSettings[] = {
    // VP9 codes the rows of a picture on every processor, not only its tile columns: a picture
    // narrower than 512 pixels has one tile column and would keep a single processor busy.
    {"libvpx-vp9", "row-mt", "1"},
    // libvpx's own speed (1) searches so thoroughly that a short 1080p clip takes minutes on two
    // processors; 4, the upper end of its speeds for files, is several times faster at a small
    // cost in quality for the bitrate.
    {"libvpx-vp9", "cpu-used", "4"},
    // SVT-AV1's own default is a slow, thorough preset; 8 converts a clip in a time comparable
    // to the other codecs on a machine of two processors.
    {"libsvtav1", "preset", "8"},
    // libaom's speed setting 6 and its row threading keep AV1 within a few times H.264's time.
    {"libaom-av1", "cpu-used", "6"},
    {"libaom-av1", "row-mt", "1"},
    // x265 writes a report of its own to standard error unless told to keep to its errors.
    {"libx265", "x265-params", "log-level=error"},
};

AVPixelFormat choosePixFmt(const AVCodec* encoder, AVPixelFormat source) {
    // A 4:2:2 or 4:4:4 source (MJPEG, PNG, screen captures) or a 10-bit one would otherwise give
    // a stream in a profile (High 4:2:2, Main 10, Profile 1) that those players refuse.
    const bool fourTwoZero = std::find(std::begin(kFourTwoZeroCodecs), std::end(kFourTwoZeroCodecs),
                                       encoder->id) != std::end(kFourTwoZeroCodecs);
    if (source == AV_PIX_FMT_NONE || fourTwoZero) {
        source = AV_PIX_FMT_YUV420P;
    }
    if (!encoder->pix_fmts) {
        return source;
    }
    for (const AVPixelFormat* f = encoder->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == source) {
            return source;
        }
    }
    return avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, source, 0, nullptr);
}

AVSampleFormat chooseSampleFmt(const AVCodec* encoder, AVSampleFormat source) {
    if (source == AV_SAMPLE_FMT_NONE) {
        source = AV_SAMPLE_FMT_FLTP;
    }
    if (!encoder->sample_fmts) {
        return source;
    }
    const AVSampleFormat packed = av_get_packed_sample_fmt(source);
    const AVSampleFormat planar = av_get_planar_sample_fmt(source);
    for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == source) {
            return source;
        }
    }
    for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == packed || *f == planar) {
            return *f;
        }
    }
    return encoder->sample_fmts[0];
}

// The rate of `list` (0-terminated) nearest to `rate`.
int nearestRate(const int* list, int rate) {
    int best = list[0];
    for (const int* r = list; *r; ++r) {
        if (std::abs(*r - rate) < std::abs(best - rate)) {
            best = *r;
        }
    }
    return best;
}

// The sample rate: the asked one, or the source's, each moved to the nearest rate the encoder
// supports; a change of the asked rate is noted.
int chooseSampleRate(const AVCodec* encoder, int asked, int source,
                     std::vector<std::string>& notes) {
    const int* list = encoder->supported_samplerates;
    auto supported = [&](int rate) {
        if (!list) {
            return true;
        }
        for (const int* r = list; *r; ++r) {
            if (*r == rate) {
                return true;
            }
        }
        return false;
    };
    if (asked > 0) {
        if (supported(asked)) {
            return asked;
        }
        const int nearest = nearestRate(list, asked);
        notes.push_back("The " + encoderLabel(encoder) + " encoder cannot use " +
                        std::to_string(asked) + " Hz: " + std::to_string(nearest) + " Hz is used");
        return nearest;
    }
    return supported(source) ? source : nearestRate(list, source);
}

// The channel layout: the asked count, which the encoder must support, or the source's, moved
// to the nearest count the encoder supports. Throws MediaError when the encoder cannot make the
// asked count.
AVChannelLayout chooseLayout(const AVCodec* encoder, int asked, int source) {
    const AVChannelLayout* list = encoder->ch_layouts;
    auto layoutFor = [&](int channels) -> std::optional<AVChannelLayout> {
        if (list) {
            for (const AVChannelLayout* l = list; l->nb_channels; ++l) {
                if (l->nb_channels == channels && l->order == AV_CHANNEL_ORDER_NATIVE) {
                    return *l;
                }
            }
            return std::nullopt;
        }
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, channels);
        return layout;
    };
    const auto layoutOrRefusal = [&](int channels) {
        auto layout = layoutFor(channels);
        if (!layout) {
            throw MediaError("The " + encoderLabel(encoder) + " encoder cannot make " +
                             std::to_string(channels) + " channels");
        }
        return *layout;
    };
    if (asked > 0) {
        return layoutOrRefusal(asked);
    }
    if (auto layout = layoutFor(source)) {
        return *layout;
    }
    int best = list[0].nb_channels;
    for (const AVChannelLayout* l = list; l->nb_channels; ++l) {
        if (std::abs(l->nb_channels - source) < std::abs(best - source)) {
            best = l->nb_channels;
        }
    }
    return layoutOrRefusal(best);
}

bool containerCanHold(const AVOutputFormat* format, AVCodecID codec) {
    // 0 means the container knows it cannot; a negative answer means it does not say, and the
    // muxer's own header check decides.
    return avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) != 0;
}

// Whether the container stores `tag` for `codec`; a container without tag tables takes any.
bool containerTakesTag(const AVOutputFormat* format, AVCodecID codec, uint32_t tag) {
    if (!format->codec_tag) {
        return true;
    }
    return av_codec_get_id(format->codec_tag, tag) == codec;
}

// Calls `take` with each line of the extra options that is not blank, trimmed.
template <typename Take>
void forEachOptionLine(const std::string& text, const Take& take) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty()) {
            take(line);
        }
    }
}

// The extra options: one "name=value" a line. "astrict", "vstrict" and "strict" set the
// standard compliance of the audio encoder, the video encoder or both ("experimental" lets an
// experimental encoder run); any other name is passed to the encoders and the muxer. Throws
// MediaError on a line that is not "name=value".
void parseExtOptions(const std::string& text, OutputPlan& plan) {
    forEachOptionLine(text, [&](const std::string& line) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            throw MediaError("Malformed option line \"" + line + "\"");
        }
        const std::string name = lower(trim(line.substr(0, eq)));
        const std::string value = trim(line.substr(eq + 1));
        if (name == "astrict" || name == "strict") {
            if (plan.audio) {
                plan.audio->options.emplace_back("strict", value);
            }
        }
        if (name == "vstrict" || name == "strict") {
            if (plan.video) {
                plan.video->options.emplace_back("strict", value);
            }
        }
        if (name != "astrict" && name != "vstrict" && name != "strict") {
            plan.extraOptions.emplace_back(name, value);
        }
    });
}

}  // namespace

const AVCodec* findEncoder(const std::string& rawName, AVMediaType type) {
    const std::string name = trim(rawName);
    if (name.empty()) {
        return nullptr;
    }
    auto fits = [type](const AVCodec* codec) {
        return codec && codec->type == type && av_codec_is_encoder(codec);
    };
    if (const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str()); fits(codec)) {
        return codec;
    }
    for (const auto& legacy : kLegacyEncoders) {
        if (name == legacy.name) {
            const AVCodec* codec = avcodec_find_encoder(legacy.codec);
            return fits(codec) ? codec : nullptr;
        }
    }
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name.c_str())) {
        const AVCodec* codec = avcodec_find_encoder(descriptor->id);
        return fits(codec) ? codec : nullptr;
    }
    return nullptr;
}

std::optional<AVRational> parseFrameRate(const std::string& text) {
    AVRational rate{0, 1};
    const std::string t = trim(text);
    if (t.empty() || av_parse_video_rate(&rate, t.c_str()) < 0 || rate.num <= 0 || rate.den <= 0) {
        return std::nullopt;
    }
    // Time bases of most encoders must fit 16 bits.
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    return rate;
}

std::optional<std::pair<int, int>> parseFrameSize(const std::string& text) {
    int width = 0;
    int height = 0;
    const std::string t = trim(text);
    if (t.empty() || av_parse_video_size(&width, &height, t.c_str()) < 0 ||
        !sizeIsSane(width, height)) {
        return std::nullopt;
    }
    return std::make_pair(width, height);
}

std::optional<AVRational> parseAspect(const std::string& text) {
    AVRational aspect{0, 1};
    const std::string t = trim(text);
    if (t.empty() || av_parse_ratio(&aspect, t.c_str(), 255, 0, nullptr) < 0 || aspect.num <= 0 ||
        aspect.den <= 0) {
        return std::nullopt;
    }
    return aspect;
}

AVRational nearestFrameRate(const AVCodec* encoder, AVRational rate) {
    if (encoder->id == AV_CODEC_ID_MPEG1VIDEO || encoder->id == AV_CODEC_ID_MPEG2VIDEO) {
        AVRational best = kMpegFrameRates[0];
        for (const AVRational& candidate : kMpegFrameRates) {
            if (std::abs(av_q2d(candidate) - av_q2d(rate)) <
                std::abs(av_q2d(best) - av_q2d(rate))) {
                best = candidate;
            }
        }
        return best;
    }
    if (encoder->supported_framerates) {
        return encoder
            ->supported_framerates[av_find_nearest_q_idx(rate, encoder->supported_framerates)];
    }
    return rate;
}

namespace {

// What the video and the sound are planned from.
struct PlanInput {
    const SourceSummary& source;
    const TOutputOptions& options;
    const AVOutputFormat* format;
    const DiscTargetPreset* disc;  // nullptr: no disc target
    int norm;                      // of a disc: 0 = PAL, 1 = NTSC
};

// Throws MediaError unless the container may hold what `encoder` makes ("video", "audio").
void requireContainerHolds(const AVOutputFormat* format, const AVCodec* encoder, const char* kind) {
    if (!containerCanHold(format, encoder->id)) {
        throw MediaError(std::string("The container ") + format->name + " cannot hold " +
                         encoder->name + " " + kind);
    }
}

// H.263 makes pictures of five sizes only: another size takes the nearest of them (the
// picture's shape is kept through its pixel shape), and the change is noted.
void fitH263Size(VideoPlan& video, std::vector<std::string>& notes) {
    static constexpr int kSizes[][2] = {
        {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    if (video.encoder->id != AV_CODEC_ID_H263 || video.width <= 0 || video.height <= 0) {
        return;
    }
    const int64_t area = int64_t{video.width} * video.height;
    const int* best = kSizes[0];
    for (const auto& size : kSizes) {
        if (size[0] == video.width && size[1] == video.height) {
            return;
        }
        if (std::llabs(int64_t{size[0]} * size[1] - area) <
            std::llabs(int64_t{best[0]} * best[1] - area)) {
            best = size;
        }
    }
    notes.push_back("H.263 cannot make " + std::to_string(video.width) + "x" +
                    std::to_string(video.height) + " pictures: " + std::to_string(best[0]) + "x" +
                    std::to_string(best[1]) + " is used");
    video.width = best[0];
    video.height = best[1];
}

// Which sides of a picture `encoder` takes only when even. The H.264 and HEVC encoders refuse a
// side that does not hold a whole number of colour samples: in 4:2:0, where colour has half the
// resolution both ways, both sides must be even. The WMV encoders refuse an odd width. The other
// encoders the profiles use (MPEG-1, MPEG-2, MPEG-4, FLV, VP9, AV1, raw video) take odd sizes.
struct EvenSides {
    bool width = false;
    bool height = false;
};
EvenSides sidesThatMustBeEven(const AVCodec* encoder, AVPixelFormat pixFmt) {
    switch (encoder->id) {
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_HEVC: {
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pixFmt);
            return {desc && desc->log2_chroma_w > 0, desc && desc->log2_chroma_h > 0};
        }
        case AV_CODEC_ID_WMV1:
        case AV_CODEC_ID_WMV2:
            return {true, false};
        default:
            return {};
    }
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Gives an encoder that needs even sides (sidesThatMustBeEven) an even size, and notes it.
//
// A picture kept at the source's own size loses its last column or line instead of being
// scaled: for one pixel, cutting keeps every other pixel exactly as it is, each thing in the
// picture keeps its exact shape and the picture's outline changes by a fraction of a percent,
// whereas scaling would resample the whole picture (softening it) and either squeeze it by the
// same fraction or need a pixel shape of that odd ratio. Cutting the last column and line
// rather than the first keeps the picture's origin, and so the order of the fields of an
// interlaced source. The cut applies to the picture as shown, after a turned source is turned,
// and keeps the source's pixel shape. A picture scaled to another size anyway is scaled to the
// even size just below it.
void fitEvenSides(const PlanInput& in, VideoPlan& video, std::vector<std::string>& notes) {
    const EvenSides even = sidesThatMustBeEven(video.encoder, video.pixFmt);
    const bool oddWidth = even.width && video.width % 2 != 0;
    const bool oddHeight = even.height && video.height % 2 != 0;
    if (!oddWidth && !oddHeight) {
        return;
    }
    // One pixel less, or 2 for a side of 1.
    const auto evenSide = [](int side, bool odd) { return !odd ? side : side > 1 ? side - 1 : 2; };
    const int width = evenSide(video.width, oddWidth);
    const int height = evenSide(video.height, oddHeight);
    const std::string needs = "The " + encoderLabel(video.encoder) + " encoder needs an even " +
                              (even.height ? "picture width and height" : "picture width");
    const bool sourceSize =
        !video.generated && video.width == in.source.width && video.height == in.source.height;
    if (sourceSize && width <= video.width && height <= video.height) {
        const char* cut = oddWidth && oddHeight ? "the last column and line of the "
                          : oddWidth            ? "the last column of the "
                                                : "the last line of the ";
        const char* are = oddWidth && oddHeight ? " are cut off, " : " is cut off, ";
        notes.push_back(needs + ": " + cut + sizeText(video.width, video.height) + " picture" +
                        are + sizeText(width, height) + " is used");
        video.cropFromWidth = video.width;
        video.cropFromHeight = video.height;
    } else {
        notes.push_back(needs + ": " + sizeText(width, height) + " is used instead of " +
                        sizeText(video.width, video.height));
    }
    video.width = width;
    video.height = height;
}

// The container: the disc's, the forced one, or the one the output file's name calls for.
const AVOutputFormat* chooseContainer(const TOutputOptions& options, const DiscTargetPreset* disc,
                                      const std::string& outputPath) {
    const AVOutputFormat* format = nullptr;
    if (disc) {
        format = av_guess_format(disc->container, nullptr, nullptr);
    } else if (!trim(options.FileFormat).empty()) {
        format = av_guess_format(trim(options.FileFormat).c_str(), nullptr, nullptr);
    } else {
        format = av_guess_format(nullptr, outputPath.c_str(), nullptr);
    }
    if (!format) {
        throw MediaError("No container is known for \"" + outputPath + "\"");
    }
    return format;
}

// The video encoder: the disc's, the asked one, or the container's own choice; nullptr for none.
const AVCodec* chooseVideoEncoder(const PlanInput& in) {
    if (in.disc) {
        return avcodec_find_encoder(in.disc->video);
    }
    if (!trim(in.options.VideoCodec).empty()) {
        const AVCodec* asked = findEncoder(in.options.VideoCodec, AVMEDIA_TYPE_VIDEO);
        if (!asked) {
            throw MediaError("Unknown video encoder \"" + in.options.VideoCodec + "\"");
        }
        return asked;
    }
    // An audio container's cover picture codec is no video.
    if (in.format->video_codec != AV_CODEC_ID_NONE && in.format->video_codec != AV_CODEC_ID_PNG) {
        return avcodec_find_encoder(in.format->video_codec);
    }
    return nullptr;
}

// The sound encoder: the asked one (which a disc takes only among the codecs it may carry), the
// disc's, or the container's own choice; nullptr for none.
const AVCodec* chooseAudioEncoder(const PlanInput& in) {
    const AVCodec* asked = nullptr;
    if (!trim(in.options.AudioCodec).empty()) {
        asked = findEncoder(in.options.AudioCodec, AVMEDIA_TYPE_AUDIO);
        if (!asked) {
            throw MediaError("Unknown audio encoder \"" + in.options.AudioCodec + "\"");
        }
    }
    if (in.disc) {
        const bool allowed =
            asked && (asked->id == in.disc->audio || asked->id == in.disc->otherAudio);
        return allowed ? asked : avcodec_find_encoder(in.disc->audio);
    }
    if (asked) {
        return asked;
    }
    if (in.format->audio_codec != AV_CODEC_ID_NONE) {
        return avcodec_find_encoder(in.format->audio_codec);
    }
    return nullptr;
}

// The picture size: the disc's, the asked one, or the source's.
void chooseFrameSize(const PlanInput& in, VideoPlan& video) {
    video.width = in.source.width;
    video.height = in.source.height;
    if (in.disc) {
        video.width = in.disc->width[in.norm];
        video.height = in.disc->height[in.norm];
    } else if (!trim(in.options.FrameSize).empty()) {
        auto size = parseFrameSize(in.options.FrameSize);
        if (!size) {
            throw MediaError("Bad frame size \"" + in.options.FrameSize + "\"");
        }
        std::tie(video.width, video.height) = *size;
    }
}

// The rate of a source's pictures as a viewer sees them: its real rate (the rate of its
// timestamps' steps), unless that is two fields a picture or a clock far above the pictures'
// own, then their average; 0/1 when neither is known.
AVRational sourcePictureRate(const SourceSummary& source) {
    const AVRational real = source.frameRate;
    const AVRational average = source.averageFrameRate;
    if (real.num > 0 && average.num > 0 && av_q2d(real) >= 1.5 * av_q2d(average)) {
        return average;
    }
    return real.num > 0 ? real : average;
}

// Whether a source's pictures come at a varying rate: its real rate and its average part by
// more than a hundredth.
bool variableRate(const SourceSummary& source) {
    const AVRational real = source.frameRate;
    const AVRational average = source.averageFrameRate;
    return real.num > 0 && average.num > 0 && std::fabs(av_q2d(real) / av_q2d(average) - 1) > 0.01;
}

// The containers that keep each picture's own timestamp, at whatever rate they come.
bool keepsVariableRate(const AVOutputFormat* format) {
    static constexpr const char* kNames[] = {"matroska", "webm", "mp4", "mov"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* name) { return std::strcmp(format->name, name) == 0; });
}

// "25", "29.97", "23.976": a frame rate as people write it.
std::string rateText(AVRational rate) {
    std::string text = std::to_string(std::llround(av_q2d(rate) * 1000) / 1000.0);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// The time base in which `encoder` takes pictures that keep the source's timestamps: the
// source's, or milliseconds for an encoder whose time base must fit 16 bits (MPEG-4 Part 2 and
// H.263 code it in each picture) when the source's does not.
AVRational keptTimeBase(const AVCodec* encoder, AVRational source) {
    const bool sixteenBits = encoder->id == AV_CODEC_ID_MPEG4 || encoder->id == AV_CODEC_ID_H263 ||
                             encoder->id == AV_CODEC_ID_H263P;
    return sixteenBits && source.den > 65535 ? AVRational{1, 1000} : source;
}

// The frame rate: the disc norm's, the asked one or the source's, moved to the nearest rate
// `video`'s encoder takes. The source's rate that the encoder cannot take is noted; a source of
// varying rate keeps its timestamps where the container and the encoder allow it.
void chooseFrameRate(const PlanInput& in, VideoPlan& video, std::vector<std::string>& notes) {
    AVRational rate = video.frameRate;
    const std::string asked = trim(in.options.FrameRate);
    const bool asSource = !in.disc && lower(asked) == kSourceFrameRate;
    if (in.disc) {
        rate = kNormFrameRate[in.norm];
    } else if (asSource) {
        const AVRational source = sourcePictureRate(in.source);
        rate = source.num > 0 ? source : kNormFrameRate[1];
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    } else if (!asked.empty()) {
        auto parsed = parseFrameRate(in.options.FrameRate);
        if (!parsed) {
            throw MediaError("Bad frame rate \"" + in.options.FrameRate + "\"");
        }
        rate = *parsed;
    } else if (in.source.frameRate.num > 0) {
        rate = in.source.frameRate;
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    }
    video.frameRate = nearestFrameRate(video.encoder, rate);
    const bool known = sourcePictureRate(in.source).num > 0;
    if (!asSource || !known || video.generated) {
        return;
    }
    if (av_cmp_q(video.frameRate, rate) != 0) {
        notes.push_back("The " + encoderLabel(video.encoder) + " encoder cannot use " +
                        rateText(rate) + " frames per second: " + rateText(video.frameRate) +
                        " is used");
        return;
    }
    const bool fixedRates = video.encoder->supported_framerates ||
                            video.encoder->id == AV_CODEC_ID_MPEG1VIDEO ||
                            video.encoder->id == AV_CODEC_ID_MPEG2VIDEO;
    if (variableRate(in.source) && keepsVariableRate(in.format) && !fixedRates &&
        in.source.timeBase.num > 0) {
        video.timeBase = keptTimeBase(video.encoder, in.source.timeBase);
    }
}

// The value of the last "name=value" line for `name` in the extra options; empty when there is
// none. Malformed lines are skipped here: parseExtOptions refuses them.
std::string extOptionValue(const std::string& text, const std::string& name) {
    std::string value;
    forEachOptionLine(text, [&](const std::string& line) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && lower(trim(line.substr(0, eq))) == name) {
            value = trim(line.substr(eq + 1));
        }
    });
    return value;
}

// A level signalled in the stream, and the most macroblocks a second its decoders take.
struct StreamLevel {
    std::string label;  // "H.264 level 3.0"
    int64_t macroblocksPerSecond = 0;
};

// The level `text` (the "level" extra option) means for `encoder`'s stream; nullopt when the
// encoder has no level we know or the text names none.
//
// H.264: MaxMBPS of ITU-T H.264 Table A-1, by level_idc. The text is read as libx264 reads its
// "level" option: "3.0", "3" and "30" are level 3.0, "1b" is level 1b.
//
// MPEG-4 Part 2: the Simple Profile levels of ISO/IEC 14496-2 Annex N (Table N.1, the video
// complexity verifier's macroblocks per second). FFmpeg's MPEG-4 encoder writes its level as the
// low four bits of profile_and_level_indication, which for the Simple Profile are 1, 2, 3, 4
// (level 4a), 5, 6, and 8 and 9 for levels 0 and 0b.
std::optional<StreamLevel> streamLevel(const AVCodec* encoder, const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (encoder->id == AV_CODEC_ID_H264) {
        struct Row {
            int idc;
            int64_t maxMbps;
        };
        static constexpr Row kLevels[] = {
            {10, 1485},    {11, 3000},    {12, 6000},    {13, 11880},    {20, 11880},
            {21, 19800},   {22, 20250},   {30, 40500},   {31, 108000},   {32, 216000},
            {40, 245760},  {41, 245760},  {42, 522240},  {50, 589824},   {51, 983040},
            {52, 2073600}, {60, 4177920}, {61, 8355840}, {62, 16711680},
        };
        if (lower(text) == "1b") {
            return StreamLevel{"H.264 level 1b", 1485};
        }
        if (end == text.c_str() || *end != '\0' || number <= 0) {
            return std::nullopt;
        }
        const int idc =
            static_cast<int>(number < 7 ? std::lround(number * 10) : std::lround(number));
        for (const Row& row : kLevels) {
            if (row.idc == idc) {
                return StreamLevel{
                    "H.264 level " + std::to_string(idc / 10) + "." + std::to_string(idc % 10),
                    row.maxMbps};
            }
        }
        return std::nullopt;
    }
    if (encoder->id == AV_CODEC_ID_MPEG4) {
        struct Row {
            int code;
            const char* name;
            int64_t maxMbps;
        };
        static constexpr Row kLevels[] = {
            {8, "0", 1485},  {9, "0b", 1485},  {1, "1", 1485},  {2, "2", 5940},
            {3, "3", 11880}, {4, "4a", 36000}, {5, "5", 40500}, {6, "6", 108000},
        };
        if (end == text.c_str() || *end != '\0') {
            return std::nullopt;
        }
        for (const Row& row : kLevels) {
            if (number == row.code) {
                return StreamLevel{std::string("MPEG-4 Simple Profile level ") + row.name,
                                   row.maxMbps};
            }
        }
    }
    return std::nullopt;
}

// Keeps a rate taken from the source ("Auto") within the level the stream is signalled at: when
// the picture's macroblocks at that rate pass the level's most a second, the source's rate
// divided by the smallest whole number that fits is used (60 -> 30, 50 -> 25, 59.94 -> 29.97),
// so that every other (or third ...) picture is dropped and motion stays even; noted. A rate the
// user chose is left as chosen.
void fitLevelFrameRate(const PlanInput& in, VideoPlan& video, std::vector<std::string>& notes) {
    const bool asSource = !in.disc && lower(trim(in.options.FrameRate)) == kSourceFrameRate;
    if (!asSource || video.generated || sourcePictureRate(in.source).num <= 0 || video.width <= 0 ||
        video.height <= 0) {
        return;
    }
    const auto level = streamLevel(video.encoder, extOptionValue(in.options.ExtOptions, "level"));
    if (!level) {
        return;
    }
    const int64_t macroblocks = int64_t{(video.width + 15) / 16} * ((video.height + 15) / 16);
    const AVRational rate = video.frameRate;
    // macroblocks * rate.num / rate.den > most, in whole numbers.
    const auto over = [&](AVRational r) {
        return macroblocks * r.num > level->macroblocksPerSecond * r.den;
    };
    if (!over(rate)) {
        return;
    }
    int divisor = 2;
    while (over(av_div_q(rate, AVRational{divisor, 1}))) {
        ++divisor;
    }
    AVRational fitted = av_div_q(rate, AVRational{divisor, 1});
    av_reduce(&fitted.num, &fitted.den, fitted.num, fitted.den, 65535);
    notes.push_back(level->label + " plays at most " +
                    rateText(AVRational{static_cast<int>(level->macroblocksPerSecond),
                                        static_cast<int>(macroblocks)}) +
                    " frames per second at " + sizeText(video.width, video.height) + ": " +
                    rateText(fitted) + " is used instead of " + rateText(rate));
    video.frameRate = fitted;
    // Fewer pictures than the source's: they come at the new rate, not at their own times.
    video.timeBase = AVRational{0, 1};
}

// The pixel shape that shows `video`'s pictures in the shape asked, the disc's or the source's.
AVRational chooseSampleAspect(const PlanInput& in, const VideoPlan& video) {
    std::optional<AVRational> askedAspect;
    if (!trim(in.options.FrameAspectRatio).empty()) {
        askedAspect = parseAspect(in.options.FrameAspectRatio);
        if (!askedAspect) {
            throw MediaError("Bad aspect ratio \"" + in.options.FrameAspectRatio + "\"");
        }
    }
    const SourceSummary& source = in.source;
    const bool resized = video.width != source.width || video.height != source.height;
    // A source that declares no pixel shape has square pixels, as players show it.
    const AVRational sourcePixel =
        source.sampleAspect.num > 0 ? source.sampleAspect : AVRational{1, 1};
    AVRational sampleAspect = video.sampleAspect;
    if (in.disc && in.disc->twoShapesOnly) {
        // The asked shape, else the one nearer the source's.
        const AVRational shown =
            askedAspect ? *askedAspect
            : source.width > 0 && source.height > 0
                ? av_mul_q(sourcePixel, AVRational{source.width, source.height})
                : AVRational{4, 3};
        const AVRational wide{16, 9};
        const AVRational standard{4, 3};
        const bool isWide =
            std::fabs(av_q2d(shown) - av_q2d(wide)) < std::fabs(av_q2d(shown) - av_q2d(standard));
        sampleAspect = av_mul_q(isWide ? wide : standard, AVRational{video.height, video.width});
    } else if (askedAspect) {
        sampleAspect = av_mul_q(*askedAspect, AVRational{video.height, video.width});
    } else if (video.generated) {
        // Black pictures have no shape of their own: the standard screen's, 4:3.
        sampleAspect = av_mul_q(AVRational{4, 3}, AVRational{video.height, video.width});
    } else if (video.cropFromWidth > 0) {
        // Cutting off a column or line leaves the pixels as they are.
        sampleAspect = source.sampleAspect;
    } else if (source.sampleAspect.num > 0 || (resized && source.width > 0)) {
        // Scaling keeps the picture's shape, as the converter's scaler does.
        sampleAspect = av_mul_q(
            sourcePixel, AVRational{video.height * source.width, video.width * source.height});
    }
    if (sampleAspect.num > 0) {
        av_reduce(&sampleAspect.num, &sampleAspect.den, sampleAspect.num, sampleAspect.den, 255);
    }
    return sampleAspect;
}

// The four-character code asked for `encoder`'s stream, if the container stores it; 0 for the
// container's own.
uint32_t chooseCodecTag(const PlanInput& in, const AVCodec* encoder) {
    const std::string tag = trim(in.options.VideoTag);
    if (tag.empty()) {
        return 0;
    }
    if (tag.size() != 4) {
        throw MediaError("Bad video tag \"" + in.options.VideoTag + "\"");
    }
    const uint32_t code = MKTAG(tag[0], tag[1], tag[2], tag[3]);
    // A container that does not know the tag stores the codec under its own one.
    return containerTakesTag(in.format, encoder->id, code) ? code : 0;
}

// The pictures of the output, if it has any: converted from the source's (`fromSource`) or,
// for a disc, made black. Notes what it changes of the asked options.
std::optional<VideoPlan> planVideo(const PlanInput& in, bool fromSource,
                                   std::vector<std::string>& notes) {
    if (!fromSource && !in.disc) {
        return std::nullopt;
    }
    const AVCodec* encoder = chooseVideoEncoder(in);
    if (!encoder) {
        return std::nullopt;
    }
    requireContainerHolds(in.format, encoder, "video");
    VideoPlan video;
    video.encoder = encoder;
    video.generated = !fromSource;
    chooseFrameSize(in, video);
    fitH263Size(video, notes);
    chooseFrameRate(in, video, notes);
    video.pixFmt = in.disc ? AV_PIX_FMT_YUV420P : choosePixFmt(encoder, in.source.pixFmt);
    fitEvenSides(in, video, notes);
    fitLevelFrameRate(in, video, notes);
    video.sampleAspect = chooseSampleAspect(in, video);
    video.codecTag = chooseCodecTag(in, encoder);
    for (const EncoderSetting& setting : kEncoderSettings) {
        if (std::strcmp(encoder->name, setting.encoder) == 0) {
            video.options.emplace_back(setting.name, setting.value);
        }
    }
    if (in.options.VideoBitrate > 0) {
        video.bitRate = in.options.VideoBitrate;
    }
    if (const DiscTargetPreset* disc = in.disc) {
        video.gopSize = disc->gop[in.norm];
        video.maxRate = disc->maxRate;
        video.minRate = disc->minRate;
        video.bufferSize = disc->bufferSize;
        if (disc->fixedBitRates || video.bitRate <= 0 || video.bitRate > disc->maxRate) {
            video.bitRate = disc->videoBitRate;
        }
        if (disc->scanOffset) {
            video.options.emplace_back("scan_offset", "1");
        }
    }
    return video;
}

// The sound of the output, if it has any: converted from the source's (`fromSource`) or, for a
// disc, made silent. Notes what it changes of the asked options.
std::optional<AudioPlan> planAudio(const PlanInput& in, bool fromSource,
                                   std::vector<std::string>& notes) {
    if (!fromSource && !in.disc) {
        return std::nullopt;
    }
    const AVCodec* encoder = chooseAudioEncoder(in);
    if (!encoder) {
        return std::nullopt;
    }
    requireContainerHolds(in.format, encoder, "audio");
    const DiscTargetPreset* disc = in.disc;
    AudioPlan audio;
    audio.encoder = encoder;
    audio.generated = !fromSource;
    audio.countedTimestamps = disc && fromSource;
    const int askedRate = disc ? disc->sampleRate : in.options.AudioSampleRate;
    audio.sampleRate = chooseSampleRate(encoder, askedRate, in.source.sampleRate, notes);
    const int askedChannels =
        disc && disc->channels > 0 ? disc->channels : in.options.AudioChannels;
    // Silence that was not asked otherwise is stereo.
    const int sourceChannels = fromSource ? in.source.channels : 2;
    audio.layout = chooseLayout(encoder, askedChannels, sourceChannels);
    audio.sampleFmt = chooseSampleFmt(encoder, in.source.sampleFmt);
    if (in.options.AudioBitrate > 0) {
        audio.bitRate = in.options.AudioBitrate;
    }
    if (disc) {
        if (disc->fixedBitRates || audio.bitRate <= 0) {
            audio.bitRate = disc->audioBitRate;
        }
        if (encoder->id == AV_CODEC_ID_MP2) {
            audio.bitRate = std::min(audio.bitRate, kMaxMp2BitRate);
        }
    }
    // 256 is the original level; 255 is what the program sends for "100%" and leaves the
    // samples untouched too.
    const int volume = in.options.AudioVolume;
    if (volume >= 0 && volume != 255 && volume != 256) {
        audio.volume = volume / 256.0;
    }
    return audio;
}

// "1 subtitle track was not kept", "2 subtitle tracks were not kept".
std::string tracksNotKept(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " subtitle track was" : " subtitle tracks were") +
           " not kept";
}

// Whether the output is a sound file: no pictures asked, and no disc (which always has them).
bool soundFile(const PlanInput& in) {
    return in.options.DisableVideo && in.disc == nullptr;
}

// How a note names the output's format: the table's name, or for ASF the file's own ("WMA",
// "WMV"), which is how its users know it.
std::string formatName(const PlanInput& in, const std::string& outputPath) {
    const ContainerKeeps& keeps = containerKeeps(in.format);
    const std::string extension = std::filesystem::path(outputPath).extension().string();
    if (std::strcmp(keeps.format, "asf") == 0 && extension.size() > 1) {
        return base::upper(extension.substr(1));
    }
    return keeps.name;
}

// Which of the source's sound tracks the output converts, and a note when it cannot hold them
// all ("MP3 holds one sound track: the first of 3 was kept"). A sound file holds one, as its
// players play one, even in a container that could hold more (WMA).
void planSoundTracks(const PlanInput& in, const std::string& outputPath, OutputPlan& plan) {
    const SourceSummary& source = in.source;
    if (!plan.audio || plan.audio->generated || source.audioStream < 0) {
        return;
    }
    const ContainerKeeps& keeps = containerKeeps(plan.format);
    const bool several = keeps.severalSoundTracks && !in.options.singleSoundTrack && !soundFile(in);
    for (const SourceTrack& track : source.soundTracks) {
        if (track.index == source.audioStream) {
            plan.soundTracks.insert(plan.soundTracks.begin(), track);
        } else if (several) {
            plan.soundTracks.push_back(track);
        }
    }
    const std::size_t count = source.soundTracks.size();
    if (!several && count > 1) {
        const bool first = source.soundTracks.front().index == source.audioStream;
        const std::string holder = keeps.severalSoundTracks && !soundFile(in)
                                       ? std::string("This device plays")
                                       : formatName(in, outputPath) + " holds";
        plan.notes.push_back(holder + " one sound track: the " + (first ? "first" : "default") +
                             " of " + std::to_string(count) + " was kept");
    }
}

// Which of the source's subtitle tracks the output keeps, and in which form; a note for those it
// has no place for ("The AVI format has no place for subtitles: 1 subtitle track was not kept").
void planSubtitles(const PlanInput& in, const std::string& outputPath, OutputPlan& plan) {
    const ContainerKeeps& keeps = containerKeeps(plan.format);
    std::size_t textLeft = 0;
    std::size_t picturesLeft = 0;
    for (const SourceTrack& track : in.source.subtitleTracks) {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(track.codec);
        const bool text = descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB);
        SubtitlePlan kept{track, track.codec, true};
        if (text && keeps.textSubtitles != AV_CODEC_ID_NONE) {
            // Matroska holds the text forms it knows as they are; the others keep their own form
            // only when it is the container's.
            const bool asTheyAre =
                track.codec == keeps.textSubtitles ||
                (std::strcmp(plan.format->name, "matroska") == 0 &&
                 avformat_query_codec(plan.format, track.codec, FF_COMPLIANCE_NORMAL) == 1);
            if (!asTheyAre) {
                kept.codec = keeps.textSubtitles;
                kept.copy = false;
                if (!avcodec_find_decoder(track.codec) || !avcodec_find_encoder(kept.codec)) {
                    ++textLeft;
                    continue;
                }
            }
            plan.subtitles.push_back(std::move(kept));
        } else if (!text && keeps.pictureSubtitles &&
                   avformat_query_codec(plan.format, track.codec, FF_COMPLIANCE_NORMAL) == 1) {
            plan.subtitles.push_back(std::move(kept));
        } else if (text) {
            ++textLeft;
        } else {
            ++picturesLeft;
        }
    }
    const std::string format = "The " + formatName(in, outputPath) + " format has no place for ";
    const bool textPlace = keeps.textSubtitles != AV_CODEC_ID_NONE;
    if (textLeft + picturesLeft > 0 && !textPlace && !keeps.pictureSubtitles) {
        plan.notes.push_back(format + "subtitles: " + tracksNotKept(textLeft + picturesLeft));
        return;
    }
    if (textLeft > 0) {
        plan.notes.push_back(format + "these subtitles: " + tracksNotKept(textLeft));
    }
    if (picturesLeft > 0) {
        plan.notes.push_back(format + "picture subtitles: " + tracksNotKept(picturesLeft));
    }
}

// The container's settings: the MP4 family's index first, a disc's packet size and rates.
void planMuxer(OutputPlan& plan, const DiscTargetPreset* disc) {
    // The MP4 family's index goes before the media, where devices, browsers and players that
    // read as they receive look for it; the muxer moves it there once the file is complete.
    static constexpr const char* kIndexedFirst[] = {"mp4", "mov", "3gp", "3g2", "ipod", "psp"};
    for (const char* name : kIndexedFirst) {
        if (std::strcmp(plan.format->name, name) == 0) {
            plan.muxerOptions.emplace_back("movflags", "+faststart");
        }
    }
    if (disc) {
        plan.packetSize = disc->packetSize;
        if (disc->muxRate > 0) {
            plan.muxerOptions.emplace_back("muxrate", std::to_string(disc->muxRate));
        }
        if (disc->preloadUs >= 0) {
            plan.muxerOptions.emplace_back("preload", std::to_string(disc->preloadUs));
        }
    }
}

// Whether `format` holds `codec` as it is: it says so, or it does not say and has a tag for it.
bool containerHoldsAsItIs(const AVOutputFormat* format, AVCodecID codec) {
    const int answer = avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL);
    if (answer >= 0) {
        return answer == 1;
    }
    return format->codec_tag != nullptr && av_codec_get_tag(format->codec_tag, codec) != 0;
}

// The program streams of the discs, whose packing copied streams would not follow.
bool programStream(const AVOutputFormat* format) {
    return av_match_name(format->name, "mpeg,vob,dvd,svcd,vcd") != 0;
}

// How far up the H.264 profiles a device's encoder line goes: baseline 0, main 1, high 2; -1 for
// a profile we do not rank.
int h264ProfileRank(int profile) {
    switch (profile) {
        case FF_PROFILE_H264_BASELINE:
        case FF_PROFILE_H264_CONSTRAINED_BASELINE:
            return 0;
        case FF_PROFILE_H264_MAIN:
            return 1;
        case FF_PROFILE_H264_HIGH:
            return 2;
        default:
            return -1;
    }
}

int h264ProfileRank(const std::string& name) {
    const std::string key = lower(name);
    if (key == "baseline") {
        return 0;
    }
    if (key == "main") {
        return 1;
    }
    return key == "high" ? 2 : -1;
}

// Whether the source's pictures are within what the device lines of the extra options ask of
// the encoder (profile, level, maximum rate, no B-frames): the lines a device profile adds. A
// stream under such lines must also be 8-bit 4:2:0, the only pictures the devices play.
bool withinDeviceLines(const PlanInput& in, const AVCodecParameters& par, int64_t bitRate) {
    const std::string& lines = in.options.ExtOptions;
    const std::string profile = extOptionValue(lines, "profile");
    const std::string level = extOptionValue(lines, "level");
    const std::string maxRate = extOptionValue(lines, "maxrate");
    const std::string bFrames = extOptionValue(lines, "bf");
    if (profile.empty() && level.empty() && maxRate.empty() && bFrames.empty()) {
        return true;
    }
    const auto format = static_cast<AVPixelFormat>(par.format);
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) {
        return false;
    }
    const bool h264 = par.codec_id == AV_CODEC_ID_H264;
    if (!profile.empty()) {
        const int allowed = h264ProfileRank(profile);
        const int rank = h264 ? h264ProfileRank(par.profile) : -1;
        if (allowed < 0 || rank < 0 || rank > allowed) {
            return false;
        }
    }
    if (!level.empty()) {
        if (par.level <= 0) {
            return false;
        }
        if (h264) {
            // Read as libx264 reads its "level" option: "3.1", "31"; "1b" is below 1.1.
            const double number = std::strtod(level.c_str(), nullptr);
            const long idc = lower(level) == "1b" ? 10
                             : number < 7         ? std::lround(number * 10)
                                                  : std::lround(number);
            if (idc <= 0 || par.level > idc) {
                return false;
            }
        } else if (par.codec_id == AV_CODEC_ID_MPEG4) {
            // The Simple Profile only, at a level no higher than the device's (1 to 6 in order;
            // 8 and 9 are levels 0 and 0b, below 1).
            const int asked = static_cast<int>(std::strtol(level.c_str(), nullptr, 10));
            const int own = par.level == 8 || par.level == 9 ? 0 : par.level;
            if (par.profile != FF_PROFILE_MPEG4_SIMPLE || asked <= 0 || own > asked) {
                return false;
            }
        } else {
            return false;
        }
    }
    if (!maxRate.empty() && bitRate > std::strtoll(maxRate.c_str(), nullptr, 10)) {
        return false;
    }
    if (bFrames == "0" && par.video_delay > 0) {
        return false;
    }
    return true;
}

// Two rates that differ by less than a hundredth of a picture a second: "29.97" is 30000/1001.
bool sameRate(AVRational a, AVRational b) {
    return a.num > 0 && b.num > 0 && std::fabs(av_q2d(a) - av_q2d(b)) < 0.01;
}

// Whether the source's pictures already are what `video` would make of them.
bool picturesFit(const PlanInput& in, const VideoPlan& video) {
    const SourceSummary& source = in.source;
    const AVCodecParameters* par = source.videoParameters.get();
    if (video.generated || !par || par->codec_id != video.encoder->id) {
        return false;
    }
    // Turned pictures are converted upright; a cut or scaled picture is filtered.
    if (!source.turn.filters.empty() || video.cropFromWidth > 0 || video.width != source.width ||
        video.height != source.height) {
        return false;
    }
    const std::string rate = lower(trim(in.options.FrameRate));
    if (rate == kSourceFrameRate || rate.empty()) {
        // The rate the plan keeps: the source's own timestamps, or its rate unchanged.
        if (video.timeBase.num == 0 && !sameRate(video.frameRate, sourcePictureRate(source))) {
            return false;
        }
    } else {
        const std::optional<AVRational> asked = parseFrameRate(rate);
        if (!asked || !sameRate(*asked, sourcePictureRate(source)) || variableRate(source)) {
            return false;
        }
    }
    if (!trim(in.options.FrameAspectRatio).empty()) {
        return false;
    }
    if (source.videoBitRate <= 0 ||
        (in.options.VideoBitrate > 0 && source.videoBitRate > in.options.VideoBitrate)) {
        return false;
    }
    return containerHoldsAsItIs(in.format, par->codec_id) &&
           withinDeviceLines(in, *par, source.videoBitRate);
}

// Whether the source's one sound track already is what `audio` would make of it.
bool soundFits(const PlanInput& in, const OutputPlan& plan) {
    const SourceSummary& source = in.source;
    const AudioPlan& audio = *plan.audio;
    const AVCodecParameters* par = source.audioParameters.get();
    if (audio.generated || audio.countedTimestamps || !par || par->codec_id != audio.encoder->id ||
        plan.soundTracks.size() != 1 || plan.soundTracks.front().index != source.audioStream) {
        return false;
    }
    if (audio.volume || audio.sampleRate != source.sampleRate ||
        audio.layout.nb_channels != source.channels) {
        return false;
    }
    if (source.audioBitRate <= 0 ||
        (in.options.AudioBitrate > 0 && source.audioBitRate > in.options.AudioBitrate)) {
        return false;
    }
    return containerHoldsAsItIs(in.format, par->codec_id);
}

// With copyFittingStreams, marks the streams the source already gives as the plan asks for them
// to be copied, and notes each.
void planCopies(const PlanInput& in, OutputPlan& plan) {
    if (!in.options.copyFittingStreams || in.disc || programStream(plan.format)) {
        return;
    }
    if (plan.video && picturesFit(in, *plan.video)) {
        plan.video->copy = StreamCopy{in.source.videoParameters, in.source.timeBase};
        plan.notes.emplace_back("The picture was copied without re-encoding");
    }
    if (plan.audio && soundFits(in, plan)) {
        plan.audio->copy = StreamCopy{in.source.audioParameters, in.source.audioTimeBase};
        plan.notes.emplace_back("The sound was copied without re-encoding");
    }
}

}  // namespace

OutputPlan planOutput(const SourceSummary& source, const std::string& outputPath,
                      const TOutputOptions& options) {
    // Cutting and user filter graphs are not offered by this engine: refuse rather than
    // silently convert something else than what was asked.
    if (!trim(options.VideoFilters).empty() || options.TimeStart != kNotSetInt64 ||
        options.TimeLength != kNotSetInt64) {
        throw MediaError("Video filters and time ranges are not supported");
    }
    const DiscTargetPreset* disc = discTargetPreset(options.TargetType);
    OutputPlan plan;
    plan.format = chooseContainer(options, disc, outputPath);
    const PlanInput in{source, options, plan.format, disc, disc ? resolveNorm(options, source) : 0};

    // A disc always carries pictures and sound: its players and authoring tools refuse a file
    // without either. What the source does not give (or is not to be taken from it) is made.
    plan.video = planVideo(in, !options.DisableVideo && source.videoStream >= 0, plan.notes);
    plan.audio = planAudio(in, !options.DisableAudio && source.audioStream >= 0, plan.notes);
    if (disc && plan.video && plan.video->generated) {
        plan.notes.push_back(std::string("The source has no picture to convert, and ") +
                             disc->userName + " needs one: the picture is black");
    }
    if (disc && plan.audio && plan.audio->generated) {
        plan.notes.push_back(std::string("The source has no sound to convert, and ") +
                             disc->userName + " needs some: the sound is silent");
    }
    if (!plan.video && !plan.audio) {
        throw MediaError(source.audioStream < 0 && source.videoStream >= 0
                             ? "This file holds no sound, and this format holds sound only"
                             : "The output would hold no stream");
    }
    planSoundTracks(in, outputPath, plan);
    planSubtitles(in, outputPath, plan);
    planMuxer(plan, disc);
    parseExtOptions(options.ExtOptions, plan);
    planCopies(in, plan);
    return plan;
}

}  // namespace tavero::engine::ffmpeg
