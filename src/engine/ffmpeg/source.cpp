/*
 * Opens a source file and gathers the facts a conversion needs. openInput turns away whatever is
 * not a regular file before FFmpeg opens the path, and openSource builds on it: it has the streams
 * analysed, picks one picture stream and one sound track, and fills the summary from them. The
 * order matters there, since the choice of streams relies on codec parameters that some containers
 * reveal only during the analysis. The summary copies its strings and codec parameters, so those
 * do not depend on the container staying open.
 */
#include "engine/ffmpeg/source.h"

#include "engine/ffmpeg/reasons.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

namespace tavero::engine::ffmpeg {

// Both limits count: 16384x4096 has exactly kMaxPixels and passes, while 16384x4097 is refused
// although each side is within kMaxDimension.
bool sizeIsSane(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension &&
           int64_t{width} * height <= kMaxPixels;
}

int64_t containerDurationUs(const AVFormatContext* ctx) {
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
        return ctx->duration;
    }
    // Without a duration in the header the longest stream decides; -1 remains when no stream has a
    // usable one.
    int64_t longest = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* stream = ctx->streams[i];
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0 ||
            stream->time_base.num <= 0 || stream->time_base.den <= 0) {
            continue;
        }
        // Streams count in different units, so they are compared in microseconds: 900000 ticks of
        // 1/90000 s become 10000000.
        longest =
            std::max(longest, av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
    }
    return longest;
}

AVRational streamFrameRate(const AVStream* stream) {
    auto valid = [](AVRational rate) { return rate.num > 0 && rate.den > 0; };
    if (valid(stream->r_frame_rate)) {
        return stream->r_frame_rate;
    }
    if (valid(stream->avg_frame_rate)) {
        return stream->avg_frame_rate;
    }
    return AVRational{0, 1};
}

bool isMovingVideo(const AVStream* stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

UprightTurn uprightTurn(const AVStream* stream) {
    size_t size = 0;
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    // The matrix is nine 32-bit values; a shorter block would be read past its end below.
    if (!matrix || size < 9 * sizeof(int32_t)) {
        return {};
    }
    // The matrix gives its turn counter-clockwise; theta is that turn measured clockwise, in
    // [0, 360).
    double theta = -std::round(av_display_rotation_get(matrix));
    if (!std::isfinite(theta)) {
        return {};  // a degenerate matrix turns nothing
    }
    // Brings the angle into one turn: a matrix turning 90 degrees counter-clockwise gives -90
    // here, which becomes 270 and selects "transpose=cclock". As theta was rounded to whole
    // degrees, each test below accepts a single angle.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // The signs of matrix[0] and matrix[4] (x and y scale) and of matrix[3] tell a plain turn from
    // one with a mirror.
    if (std::fabs(theta - 90) < 1.0) {
        return {matrix[3] > 0 ? "transpose=cclock_flip" : "transpose=clock", true};
    }
    if (std::fabs(theta - 270) < 1.0) {
        return {matrix[3] < 0 ? "transpose=clock_flip" : "transpose=cclock", true};
    }
    if (std::fabs(theta - 180) < 1.0) {
        // Both scales negative make a half turn, "hflip,vflip". With only matrix[0] negative the
        // angle also reads as 180, but the picture is just mirrored left to right.
        std::string filters = matrix[0] < 0 ? "hflip" : "";
        if (matrix[4] < 0) {
            filters += filters.empty() ? "vflip" : ",vflip";
        }
        return {filters, false};
    }
    // An upside-down mirror leaves the angle at 0, so only the sign of the y scale gives it away.
    if (std::fabs(theta) < 1.0 && matrix[4] < 0) {
        return {"vflip", false};
    }
    return {};
}

namespace {

// Throws MediaError unless `path` names a regular file.
void requireRegularFile(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a regular file passes and a link to a folder is named as a
    // folder.
    if (::stat(path.c_str(), &info) != 0) {
        throw openFailure(AVERROR(errno), path);
    }
    if (S_ISREG(info.st_mode)) {
        return;
    }
    const char* kind = S_ISDIR(info.st_mode)    ? "a folder"
                       : S_ISFIFO(info.st_mode) ? "a named pipe"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "a device";
    throw MediaError("Cannot read " + path + ": it is " + kind + ", not a file");
}

// The first decodable stream of a kind, preferring the container's default choice.
int chooseStream(AVFormatContext* ctx, AVMediaType type) {
    const int best = av_find_best_stream(ctx, type, -1, -1, nullptr, 0);
    auto usable = [&](int index) {
        // av_find_best_stream reports "none" as a negative error code, which must not be used as
        // an index.
        if (index < 0) {
            return false;
        }
        const AVStream* stream = ctx->streams[index];
        if (type == AVMEDIA_TYPE_VIDEO && !isMovingVideo(stream)) {
            return false;
        }
        return avcodec_find_decoder(stream->codecpar->codec_id) != nullptr;
    };
    if (usable(best)) {
        return best;
    }
    // FFmpeg's choice may be a cover picture or a stream without a decoder; the search in
    // container order keeps it from hiding a usable stream further on.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type == type && usable(static_cast<int>(i))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A track's language, title and flags, as the output keeps them.
SourceTrack trackOf(const AVStream* stream) {
    // The parameters stay null here; listTracks adds them for subtitle tracks.
    SourceTrack track;
    track.index = stream->index;
    track.codec = stream->codecpar->codec_id;
    track.disposition = stream->disposition;
    track.timeBase = stream->time_base;
    if (const AVDictionaryEntry* e = av_dict_get(stream->metadata, "language", nullptr, 0)) {
        track.language = e->value;
    }
    if (const AVDictionaryEntry* e = av_dict_get(stream->metadata, "title", nullptr, 0)) {
        track.title = e->value;
    }
    return track;
}

std::shared_ptr<const AVCodecParameters> copyParameters(const AVCodecParameters* from) {
    AVCodecParameters* copy = avcodec_parameters_alloc();
    // The free function accepts null, so one path serves both a failed allocation and a failed
    // copy.
    if (!copy || avcodec_parameters_copy(copy, from) < 0) {
        avcodec_parameters_free(&copy);
        throw std::bad_alloc();
    }
    // The deleter is needed because FFmpeg allocated the parameters, extradata included, and must
    // free them itself.
    return {copy, [](AVCodecParameters* p) { avcodec_parameters_free(&p); }};
}

// Every sound track that can be decoded and every subtitle track, in the source's order; the
// sound track to convert where only one is kept: the one marked default, else the first.
void listTracks(AVFormatContext* ctx, SourceSummary& summary) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* stream = ctx->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            // A track whose rate or channel count is still unknown after the analysis is left out,
            // as is one without a decoder.
            if (par->sample_rate > 0 && par->ch_layout.nb_channels > 0 &&
                avcodec_find_decoder(par->codec_id) != nullptr) {
                summary.soundTracks.push_back(trackOf(stream));
            }
        } else if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            // Subtitles are listed even without a decoder, since a copied track needs none.
            SourceTrack track = trackOf(stream);
            track.parameters = copyParameters(par);
            summary.subtitleTracks.push_back(std::move(track));
        }
    }
    const auto marked = std::find_if(
        summary.soundTracks.begin(), summary.soundTracks.end(),
        [](const SourceTrack& track) { return track.disposition & AV_DISPOSITION_DEFAULT; });
    if (marked != summary.soundTracks.end()) {
        summary.audioStream = marked->index;
    } else if (!summary.soundTracks.empty()) {
        summary.audioStream = summary.soundTracks.front().index;
    } else {
        summary.audioStream = -1;
    }
}

// A stream's bitrate: its own, else the "BPS" tag Matroska writers leave on each track.
int64_t streamBitRate(const AVStream* stream) {
    if (stream->codecpar->bit_rate > 0) {
        return stream->codecpar->bit_rate;
    }
    for (const char* key : {"BPS", "BPS-eng"}) {
        if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, key, nullptr, 0)) {
            // Text that is no number parses as 0, so the next key gets its turn.
            const long long value = std::strtoll(tag->value, nullptr, 10);
            if (value > 0) {
                return value;
            }
        }
    }
    return 0;
}

}  // namespace

InputContext openInput(const std::string& path, const std::string& formatName,
                       AVDictionary** options) {
    // Left null, it lets FFmpeg detect the format. An unknown name fails before the file is looked
    // at.
    const AVInputFormat* forced = nullptr;
    if (!formatName.empty()) {
        forced = av_find_input_format(formatName.c_str());
        if (!forced) {
            throw MediaError("Unknown input format \"" + formatName + "\"");
        }
    }
    requireRegularFile(path);
    AVFormatContext* raw = nullptr;
    // On failure FFmpeg frees the context itself, so raw needs no cleanup before the throw. On
    // success the returned handle takes it over.
    if (const int ret = avformat_open_input(&raw, path.c_str(), forced, options); ret < 0) {
        throw openFailure(ret, path);
    }
    return InputContext(raw);
}

OpenedSource openSource(const std::string& path, const std::string& formatName) {
    // The context belongs to `source` from here on, so each throw below closes the file.
    OpenedSource source{openInput(path, formatName, nullptr), {}};
    AVFormatContext* ctx = source.context.get();
    if (const int ret = avformat_find_stream_info(ctx, nullptr); ret < 0) {
        throw openFailure(ret, path);
    }

    SourceSummary& summary = source.summary;
    summary.videoStream = chooseStream(ctx, AVMEDIA_TYPE_VIDEO);
    listTracks(ctx, summary);
    if (summary.videoStream >= 0) {
        const AVStream* stream = ctx->streams[summary.videoStream];
        const AVCodecParameters* par = stream->codecpar;
        if (!sizeIsSane(par->width, par->height)) {
            // The sound can still be converted, so this is no failure yet; the picture facts keep
            // their defaults.
            summary.videoStream = -1;  // a picture size nobody can convert
        } else {
            summary.turn = uprightTurn(stream);
            summary.width = par->width;
            summary.height = par->height;
            summary.pixFmt = static_cast<AVPixelFormat>(par->format);
            summary.sampleAspect =
                av_guess_sample_aspect_ratio(ctx, const_cast<AVStream*>(stream), nullptr);
            // A quarter turn makes a stored 1920x1080 picture with sample aspect 4:3 a shown
            // 1080x1920 one with 3:4. An unknown aspect of 0/1 is not inverted, as that would put
            // a zero in the denominator.
            if (summary.turn.swapsAxes) {
                std::swap(summary.width, summary.height);
                if (summary.sampleAspect.num > 0) {
                    summary.sampleAspect = av_inv_q(summary.sampleAspect);
                }
            }
            summary.frameRate = streamFrameRate(stream);
            // Stays 0/1 when unknown, whereas frameRate may come from either of the stream's two
            // rates.
            if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
                summary.averageFrameRate = stream->avg_frame_rate;
            }
            summary.timeBase = stream->time_base;
            // Copied from the stream, not the summary, so the size in it stays the stored one even
            // after the swap above.
            summary.videoParameters = copyParameters(par);
            summary.videoBitRate = streamBitRate(stream);
        }
    }
    if (summary.audioStream >= 0) {
        const AVStream* stream = ctx->streams[summary.audioStream];
        const AVCodecParameters* par = stream->codecpar;
        summary.audioParameters = copyParameters(par);
        summary.audioTimeBase = stream->time_base;
        summary.audioBitRate = streamBitRate(stream);
        summary.sampleRate = par->sample_rate;
        summary.channels = par->ch_layout.nb_channels;
        summary.sampleFmt = static_cast<AVSampleFormat>(par->format);
    }
    // Tested only now, because a picture stream may have been dropped for its size. Subtitles
    // alone do not make a source.
    if (summary.videoStream < 0 && summary.audioStream < 0) {
        throw MediaError(kNothingReadable + path);
    }
    summary.durationUs = containerDurationUs(ctx);
    return source;
}

}  // namespace tavero::engine::ffmpeg
