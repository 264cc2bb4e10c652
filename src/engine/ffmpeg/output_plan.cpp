#include "engine/ffmpeg/output_plan.h"

#include "engine/ffmpeg/reasons.h"

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tavero::engine::ffmpeg {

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
struct DiscPreset {
    const char* container;
    AVCodecID video;
    AVCodecID audio;
    int width[2];  // PAL, NTSC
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
    int64_t muxRate;    // 0: the muxer's default
    int64_t preloadUs;  // -1: the muxer's default
    bool scanOffset;
    bool fixedBitRates;  // VCD: the stream's bitrates are part of the standard
};
constexpr DiscPreset kVcd{"vcd",
                          AV_CODEC_ID_MPEG1VIDEO,
                          AV_CODEC_ID_MP2,
                          {352, 352},
                          {288, 240},
                          {15, 18},
                          1150000,
                          1150000,
                          1150000,
                          327680,
                          224000,
                          44100,
                          2,
                          2324,
                          1411200,
                          440000,
                          false,
                          true};
constexpr DiscPreset kSvcd{"svcd",
                           AV_CODEC_ID_MPEG2VIDEO,
                           AV_CODEC_ID_MP2,
                           {480, 480},
                           {576, 480},
                           {15, 18},
                           2040000,
                           2516000,
                           0,
                           1835008,
                           224000,
                           44100,
                           0,
                           2324,
                           0,
                           -1,
                           true,
                           false};
constexpr DiscPreset kDvd{"dvd",
                          AV_CODEC_ID_MPEG2VIDEO,
                          AV_CODEC_ID_AC3,
                          {720, 720},
                          {576, 480},
                          {15, 18},
                          6000000,
                          9000000,
                          0,
                          1835008,
                          448000,
                          48000,
                          0,
                          2048,
                          10080000,
                          -1,
                          false,
                          false};
constexpr AVRational kNormFrameRate[2] = {{25, 1}, {30000, 1001}};
// MPEG-1 Layer II carries at most this bitrate.
constexpr int64_t kMaxMp2BitRate = 384000;

const DiscPreset* discPreset(TOptionTargetType type) {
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

// The disc as its users call it, with its article.
const char* discName(TOptionTargetType type) {
    switch (type) {
        case ttVCD:
            return "a VCD";
        case ttSVCD:
            return "an SVCD";
        default:
            return "a DVD";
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

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

AVPixelFormat choosePixFmt(const AVCodec* encoder, AVPixelFormat source) {
    // Phones, tablets, consoles and browsers play H.264 in 8-bit 4:2:0 only: a 4:2:2 or 4:4:4
    // source (MJPEG, PNG, screen captures) would otherwise give High 4:2:2 or 4:4:4 Predictive.
    if (source == AV_PIX_FMT_NONE || encoder->id == AV_CODEC_ID_H264) {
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
// to the nearest count the encoder supports.
std::optional<AVChannelLayout> chooseLayout(const AVCodec* encoder, int asked, int source,
                                            std::string* error) {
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
    if (asked > 0) {
        auto layout = layoutFor(asked);
        if (!layout) {
            *error = "The " + encoderLabel(encoder) + " encoder cannot make " +
                     std::to_string(asked) + " channels";
        }
        return layout;
    }
    if (auto layout = layoutFor(source)) {
        return layout;
    }
    int best = list[0].nb_channels;
    for (const AVChannelLayout* l = list; l->nb_channels; ++l) {
        if (std::abs(l->nb_channels - source) < std::abs(best - source)) {
            best = l->nb_channels;
        }
    }
    return layoutFor(best);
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

// The extra options: one "name=value" a line. "astrict", "vstrict" and "strict" set the
// standard compliance of the audio encoder, the video encoder or both ("experimental" lets an
// experimental encoder run); any other name is passed to the encoders and the muxer.
bool parseExtOptions(const std::string& text, OutputPlan& plan, std::string* error) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            *error = "Malformed option line \"" + line + "\"";
            return false;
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
    }
    return true;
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

std::optional<OutputPlan> planOutput(const SourceSummary& source, const std::string& outputPath,
                                     const TOutputOptions& options, std::string* error) {
    OutputPlan plan;
    // Cutting and user filter graphs are not offered by this engine: refuse rather than
    // silently convert something else than what was asked.
    if (!trim(options.VideoFilters).empty() || options.TimeStart != kNotSetInt64 ||
        options.TimeLength != kNotSetInt64) {
        *error = "Video filters and time ranges are not supported";
        return std::nullopt;
    }
    const DiscPreset* disc = discPreset(options.TargetType);
    const int norm = disc ? resolveNorm(options, source) : 0;

    if (disc) {
        plan.format = av_guess_format(disc->container, nullptr, nullptr);
    } else if (!trim(options.FileFormat).empty()) {
        plan.format = av_guess_format(trim(options.FileFormat).c_str(), nullptr, nullptr);
    } else {
        plan.format = av_guess_format(nullptr, outputPath.c_str(), nullptr);
    }
    if (!plan.format) {
        *error = "No container is known for \"" + outputPath + "\"";
        return std::nullopt;
    }
    const AVOutputFormat* format = plan.format;

    // A disc always carries pictures and sound: its players and authoring tools refuse a file
    // without either. What the source does not give (or is not to be taken from it) is made.
    const bool sourceVideo = !options.DisableVideo && source.videoStream >= 0;
    const bool sourceAudio = !options.DisableAudio && source.audioStream >= 0;

    // Video.
    const AVCodec* videoEncoder = nullptr;
    if (sourceVideo || disc) {
        if (disc) {
            videoEncoder = avcodec_find_encoder(disc->video);
        } else if (!trim(options.VideoCodec).empty()) {
            videoEncoder = findEncoder(options.VideoCodec, AVMEDIA_TYPE_VIDEO);
            if (!videoEncoder) {
                *error = "Unknown video encoder \"" + options.VideoCodec + "\"";
                return std::nullopt;
            }
        } else if (format->video_codec != AV_CODEC_ID_NONE &&
                   format->video_codec != AV_CODEC_ID_PNG) {
            // The container's own choice; an audio container's cover picture codec is no video.
            videoEncoder = avcodec_find_encoder(format->video_codec);
        }
    }
    if (videoEncoder) {
        if (!containerCanHold(format, videoEncoder->id)) {
            *error = std::string("The container ") + format->name + " cannot hold " +
                     videoEncoder->name + " video";
            return std::nullopt;
        }
        VideoPlan video;
        video.encoder = videoEncoder;
        video.generated = !sourceVideo;
        video.width = source.width;
        video.height = source.height;
        if (disc) {
            video.width = disc->width[norm];
            video.height = disc->height[norm];
        } else if (!trim(options.FrameSize).empty()) {
            auto size = parseFrameSize(options.FrameSize);
            if (!size) {
                *error = "Bad frame size \"" + options.FrameSize + "\"";
                return std::nullopt;
            }
            std::tie(video.width, video.height) = *size;
        }
        fitH263Size(video, plan.notes);
        if (disc) {
            video.frameRate = kNormFrameRate[norm];
        } else if (!trim(options.FrameRate).empty()) {
            auto rate = parseFrameRate(options.FrameRate);
            if (!rate) {
                *error = "Bad frame rate \"" + options.FrameRate + "\"";
                return std::nullopt;
            }
            video.frameRate = *rate;
        } else if (source.frameRate.num > 0) {
            video.frameRate = source.frameRate;
            av_reduce(&video.frameRate.num, &video.frameRate.den, video.frameRate.num,
                      video.frameRate.den, 65535);
        }
        video.frameRate = nearestFrameRate(videoEncoder, video.frameRate);
        video.pixFmt = disc ? AV_PIX_FMT_YUV420P : choosePixFmt(videoEncoder, source.pixFmt);

        std::optional<AVRational> askedAspect;
        if (!trim(options.FrameAspectRatio).empty()) {
            askedAspect = parseAspect(options.FrameAspectRatio);
            if (!askedAspect) {
                *error = "Bad aspect ratio \"" + options.FrameAspectRatio + "\"";
                return std::nullopt;
            }
        }
        const bool resized = video.width != source.width || video.height != source.height;
        // A source that declares no pixel shape has square pixels, as players show it.
        const AVRational sourcePixel =
            source.sampleAspect.num > 0 ? source.sampleAspect : AVRational{1, 1};
        if (disc && disc != &kVcd) {
            // DVD-Video and SVCD know only 4:3 and 16:9 pictures: the asked one, else the one
            // nearer the source's.
            const AVRational shown =
                askedAspect ? *askedAspect
                : source.width > 0 && source.height > 0
                    ? av_mul_q(sourcePixel, AVRational{source.width, source.height})
                    : AVRational{4, 3};
            const AVRational wide{16, 9};
            const AVRational standard{4, 3};
            const bool isWide = std::fabs(av_q2d(shown) - av_q2d(wide)) <
                                std::fabs(av_q2d(shown) - av_q2d(standard));
            video.sampleAspect =
                av_mul_q(isWide ? wide : standard, AVRational{video.height, video.width});
        } else if (askedAspect) {
            video.sampleAspect = av_mul_q(*askedAspect, AVRational{video.height, video.width});
        } else if (video.generated) {
            // Black pictures have no shape of their own: the standard screen's, 4:3.
            video.sampleAspect = av_mul_q(AVRational{4, 3}, AVRational{video.height, video.width});
        } else if (source.sampleAspect.num > 0 || (resized && source.width > 0)) {
            // Scaling keeps the picture's shape, as the converter's scaler does.
            video.sampleAspect = av_mul_q(
                sourcePixel, AVRational{video.height * source.width, video.width * source.height});
        }
        if (video.sampleAspect.num > 0) {
            av_reduce(&video.sampleAspect.num, &video.sampleAspect.den, video.sampleAspect.num,
                      video.sampleAspect.den, 255);
        }

        const std::string tag = trim(options.VideoTag);
        if (!tag.empty()) {
            if (tag.size() != 4) {
                *error = "Bad video tag \"" + options.VideoTag + "\"";
                return std::nullopt;
            }
            const uint32_t code = MKTAG(tag[0], tag[1], tag[2], tag[3]);
            // A container that does not know the tag stores the codec under its own one.
            if (containerTakesTag(format, videoEncoder->id, code)) {
                video.codecTag = code;
            }
        }

        if (options.VideoBitrate > 0) {
            video.bitRate = options.VideoBitrate;
        }
        if (disc) {
            video.gopSize = disc->gop[norm];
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
        plan.video = std::move(video);
    }

    // Audio.
    const AVCodec* audioEncoder = nullptr;
    if (sourceAudio || disc) {
        const AVCodec* asked = nullptr;
        if (!trim(options.AudioCodec).empty()) {
            asked = findEncoder(options.AudioCodec, AVMEDIA_TYPE_AUDIO);
            if (!asked) {
                *error = "Unknown audio encoder \"" + options.AudioCodec + "\"";
                return std::nullopt;
            }
        }
        if (disc) {
            // A DVD may carry AC-3 or MPEG audio; the CDs carry MPEG audio only.
            const bool allowed =
                asked &&
                (asked->id == disc->audio ||
                 (disc == &kDvd && (asked->id == AV_CODEC_ID_MP2 || asked->id == AV_CODEC_ID_AC3)));
            audioEncoder = allowed ? asked : avcodec_find_encoder(disc->audio);
        } else if (asked) {
            audioEncoder = asked;
        } else if (format->audio_codec != AV_CODEC_ID_NONE) {
            audioEncoder = avcodec_find_encoder(format->audio_codec);
        }
    }
    if (audioEncoder) {
        if (!containerCanHold(format, audioEncoder->id)) {
            *error = std::string("The container ") + format->name + " cannot hold " +
                     audioEncoder->name + " audio";
            return std::nullopt;
        }
        AudioPlan audio;
        audio.encoder = audioEncoder;
        audio.generated = !sourceAudio;
        audio.countedTimestamps = disc && sourceAudio;
        const int askedRate = disc ? disc->sampleRate : options.AudioSampleRate;
        audio.sampleRate = chooseSampleRate(audioEncoder, askedRate, source.sampleRate, plan.notes);
        const int askedChannels =
            disc && disc->channels > 0 ? disc->channels : options.AudioChannels;
        // Silence that was not asked otherwise is stereo.
        const int sourceChannels = sourceAudio ? source.channels : 2;
        auto layout = chooseLayout(audioEncoder, askedChannels, sourceChannels, error);
        if (!layout) {
            return std::nullopt;
        }
        audio.layout = *layout;
        audio.sampleFmt = chooseSampleFmt(audioEncoder, source.sampleFmt);
        if (options.AudioBitrate > 0) {
            audio.bitRate = options.AudioBitrate;
        }
        if (disc) {
            if (disc->fixedBitRates || audio.bitRate <= 0) {
                audio.bitRate = disc->audioBitRate;
            }
            if (audioEncoder->id == AV_CODEC_ID_MP2) {
                audio.bitRate = std::min(audio.bitRate, kMaxMp2BitRate);
            }
        }
        // 256 is the original level; 255 is what the program sends for "100%" and leaves the
        // samples untouched too.
        if (options.AudioVolume >= 0 && options.AudioVolume != 255 && options.AudioVolume != 256) {
            audio.volume = options.AudioVolume / 256.0;
        }
        plan.audio = std::move(audio);
    }

    if (disc) {
        const char* name = discName(options.TargetType);
        if (plan.video && plan.video->generated) {
            plan.notes.push_back(std::string("The source has no picture to convert, and ") + name +
                                 " needs one: the picture is black");
        }
        if (plan.audio && plan.audio->generated) {
            plan.notes.push_back(std::string("The source has no sound to convert, and ") + name +
                                 " needs some: the sound is silent");
        }
    }

    if (!plan.video && !plan.audio) {
        *error = source.audioStream < 0 && source.videoStream >= 0
                     ? "This file holds no sound, and this format holds sound only"
                     : "The output would hold no stream";
        return std::nullopt;
    }

    // The MP4 family's index goes before the media, where devices, browsers and players that
    // read as they receive look for it; the muxer moves it there once the file is complete.
    static constexpr const char* kIndexedFirst[] = {"mp4", "mov", "3gp", "3g2", "ipod", "psp"};
    for (const char* name : kIndexedFirst) {
        if (std::strcmp(format->name, name) == 0) {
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
    if (!parseExtOptions(options.ExtOptions, plan, error)) {
        return std::nullopt;
    }
    return plan;
}

}  // namespace tavero::engine::ffmpeg
