#include "engine/ffmpeg/output_stage.h"

#include "base/helpers.h"
#include "engine/ffmpeg/keep_metadata.h"
#include "engine/ffmpeg/reasons.h"
#include "engine/ffmpeg/stderr_capture.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace tavero::engine::ffmpeg {

namespace {

// Encoders whose library prints on standard error rather than through FFmpeg's log, and how its
// lines are tagged there.
struct StandardErrorTag {
    const char* encoder;
    const char* tag;    // marks each of its lines
    const char* error;  // marks its errors, after which their text follows
};
constexpr StandardErrorTag kStandardErrorTags[] = {
    {"libx265", "x265 [", "x265 [error]: "},
};

// The words of an error line for a reason: its text after `mark`, with a lower-case first letter
// and no full stop ("picture height must be an integer multiple of ...").
std::string errorLineWords(const std::string& line, const std::string& mark) {
    std::string words = line.substr(mark.size());
    while (!words.empty() && (words.back() == '.' || words.back() == ' ')) {
        words.pop_back();
    }
    if (!words.empty()) {
        words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    }
    return words;
}

// Opens an encoder with the settings it was given; a refusal names the encoder as a user knows
// it ("The AMR_NB encoder does not accept these settings: only mono supported"), with the
// encoder's own words where it gave some. A library that prints on standard error (x265) is heard
// there for the length of the opening (stderr_capture.h); what it printed goes to the task's
// library messages.
void openEncoder(AVCodecContext* ctx) {
    const AVCodec* codec = ctx->codec;
    takeLastLibraryError();
    const StandardErrorTag* printing = nullptr;
    for (const StandardErrorTag& candidate : kStandardErrorTags) {
        if (std::strcmp(codec->name, candidate.encoder) == 0) {
            printing = &candidate;
        }
    }
    int ret = 0;
    std::vector<std::string> printed;
    if (printing != nullptr) {
        printed = runCapturingStandardError([&] { ret = avcodec_open2(ctx, codec, nullptr); },
                                            printing->tag);
    } else {
        ret = avcodec_open2(ctx, codec, nullptr);
    }
    std::string printedErrors;
    for (std::string& line : printed) {
        if (line.rfind(printing->error, 0) == 0) {
            printedErrors +=
                (printedErrors.empty() ? "" : "; ") + errorLineWords(line, printing->error);
        }
        LibraryMessages::keep(libraryMessagesOfThisThread(), std::move(line));
    }
    if (ret < 0) {
        const std::string detail =
            std::string("Opening the encoder ") + codec->name + ": " + errorText(ret);
        if (ret == AVERROR(ENOMEM)) {
            throw MediaError(kOutOfMemoryReason, ret, detail);
        }
        // The encoder's own words say more than the error code ("Only mono supported"); the
        // library's own say more than its wrapper's ("Cannot open libx265 encoder").
        std::string why = takeLastLibraryError();
        if (!printedErrors.empty()) {
            why = printedErrors;
        } else if (why.empty()) {
            why = plainCause(ret, Side::Output);
        } else {
            why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
        }
        throw MediaError(
            "The " + encoderLabel(codec) + " encoder does not accept these settings: " + why, ret,
            detail);
    }
}

// The converter's default for how far the muxer may let streams drift apart (0.7 s).
constexpr int kMuxMaxDelayUs = 700000;

void setOptions(AVCodecContext* ctx, const OptionList& options) {
    for (const auto& [name, value] : options) {
        check(av_opt_set(ctx, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN),
              "Option " + name + "=" + value + " of " + ctx->codec->name,
              "The " + encoderLabel(ctx->codec) + " encoder does not accept the setting " + name +
                  "=" + value,
              Side::Output);
    }
}

// How a container is named to a user: "MP4", "AVI", "MATROSKA".
std::string containerLabel(const AVOutputFormat* format) {
    return base::upper(format->name);
}

CodecContext allocEncoder(const AVCodec* codec) {
    CodecContext ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        throw std::bad_alloc();
    }
    tagWithThisThreadsCollector(ctx.get());
    return ctx;
}

// How many threads a picture encoder gets. An encoder that splits each picture into slices, one
// per thread (the MPEG-1/2/4 family), gets one per processor: the library's own choice of one
// more leaves a slice over at the end of every picture, which one processor encodes while the
// other waits. No more than the picture has rows of 16 lines, nor than the 16 the library picks
// at most. Every other encoder picks its own count (0).
int encoderThreadCount(const AVCodec* codec, int height) {
    const int caps = codec->capabilities;
    const bool slicesOnly = (caps & AV_CODEC_CAP_SLICE_THREADS) &&
                            !(caps & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_OTHER_THREADS));
    if (!slicesOnly) {
        return 0;
    }
    constexpr int kMostThreads = 16;
    return std::clamp(std::min(av_cpu_count(), (height + 15) / 16), 1, kMostThreads);
}

// Room for one encoded subtitle line, the converter's.
constexpr std::size_t kSubtitleBufferBytes = 1 << 20;

// QuickTime files name a track's language by its number in Apple's list, which FFmpeg looks up
// by one spelling of each language's three-letter code where ISO 639-2 has two ("fra" but "ger");
// a code of the other spelling would be lost. The codes given in the spelling the list lacks,
// and the one it has.
constexpr std::pair<const char*, const char*> kQuickTimeLanguageSpellings[] = {
    {"fre", "fra"}, {"cze", "ces"}, {"slo", "slk"}, {"rum", "ron"}, {"deu", "ger"}, {"nld", "dut"},
    {"ell", "gre"}, {"isl", "ice"}, {"zho", "chi"}, {"sqi", "alb"}, {"mkd", "mac"}, {"hye", "arm"},
    {"kat", "geo"}, {"mya", "bur"}, {"msa", "may"}, {"bod", "tib"},
};

// A source track's language and title, on the output stream made from it in `format`.
void keepTrackTags(AVStream* stream, const SourceTrack& track, const AVOutputFormat* format) {
    std::string language = track.language;
    if (std::strcmp(format->name, "mov") == 0) {
        for (const auto& [given, listed] : kQuickTimeLanguageSpellings) {
            if (language == given) {
                language = listed;
            }
        }
    }
    if (!language.empty()) {
        av_dict_set(&stream->metadata, "language", language.c_str(), 0);
    }
    if (!track.title.empty()) {
        av_dict_set(&stream->metadata, "title", track.title.c_str(), 0);
        // The MP4 family's writer keeps a track's name only as its handler's name, which is
        // where players of those files read it.
        if (av_match_name(format->name, "mp4,mov,ipod,3gp,3g2,psp")) {
            av_dict_set(&stream->metadata, "handler_name", track.title.c_str(), 0);
        }
    }
}

}  // namespace

OutputStage::OutputStage(const OutputPlan& plan, const std::string& path) {
    AVFormatContext* raw = nullptr;
    const std::string container = "The " + containerLabel(plan.format) + " container";
    check(avformat_alloc_output_context2(&raw, plan.format, nullptr,
                                         path.empty() ? nullptr : path.c_str()),
          "Container", container + " cannot be made", Side::Output);
    muxer_.reset(raw);
    muxer_->max_delay = kMuxMaxDelayUs;
    if (plan.packetSize > 0) {
        muxer_->packet_size = static_cast<unsigned>(plan.packetSize);
    }
    const bool globalHeader = plan.format->flags & AVFMT_GLOBALHEADER;

    if (plan.video && !plan.video->copy) {
        const VideoPlan& v = *plan.video;
        video_.encoder = allocEncoder(v.encoder);
        video_.packet = makePacket();
        AVCodecContext* ctx = video_.encoder.get();
        ctx->width = v.width;
        ctx->height = v.height;
        ctx->pix_fmt = v.pixFmt;
        ctx->framerate = v.frameRate;
        ctx->time_base = v.timeBase.num > 0 ? v.timeBase : av_inv_q(v.frameRate);
        ctx->sample_aspect_ratio = v.sampleAspect;
        if (v.bitRate > 0) {
            ctx->bit_rate = v.bitRate;
        }
        if (v.gopSize >= 0) {
            ctx->gop_size = v.gopSize;
        }
        if (v.maxRate > 0) {
            ctx->rc_max_rate = v.maxRate;
        }
        if (v.minRate > 0) {
            ctx->rc_min_rate = v.minRate;
        }
        if (v.bufferSize > 0) {
            ctx->rc_buffer_size = v.bufferSize;
        }
        ctx->thread_count = encoderThreadCount(v.encoder, v.height);
        if (globalHeader) {
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        setOptions(ctx, v.options);
    }
    if (plan.audio) {
        const AudioPlan& a = *plan.audio;
        const std::size_t tracks = std::max<std::size_t>(1, plan.soundTracks.size());
        audio_.resize(tracks);
        for (Stream& track : audio_) {
            if (a.copy) {
                track.copiedTimeBase = a.copy->timeBase;
                track.packet = makePacket();
                continue;
            }
            track.encoder = allocEncoder(a.encoder);
            track.packet = makePacket();
            AVCodecContext* ctx = track.encoder.get();
            ctx->sample_rate = a.sampleRate;
            check(av_channel_layout_copy(&ctx->ch_layout, &a.layout), "Channel layout");
            ctx->sample_fmt = a.sampleFmt;
            ctx->time_base = AVRational{1, a.sampleRate};
            if (a.bitRate > 0) {
                ctx->bit_rate = a.bitRate;
            }
            if (globalHeader) {
                ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            }
            setOptions(ctx, a.options);
        }
    }
    applyExtraOptions(plan.extraOptions,
                      (plan.video && plan.video->copy) || (plan.audio && plan.audio->copy));

    if (AVCodecContext* ctx = video_.encoder.get()) {
        openEncoder(ctx);
        AVStream* stream = avformat_new_stream(muxer_.get(), nullptr);
        if (!stream) {
            throw std::bad_alloc();
        }
        check(avcodec_parameters_from_context(stream->codecpar, ctx), "Video stream");
        stream->time_base = ctx->time_base;
        stream->avg_frame_rate = ctx->framerate;
        stream->sample_aspect_ratio = ctx->sample_aspect_ratio;
        stream->codecpar->codec_tag = plan.video->codecTag;
        video_.stream = stream;
    } else if (plan.video && plan.video->copy) {
        video_.copiedTimeBase = plan.video->copy->timeBase;
        video_.packet = makePacket();
        video_.stream = newCopiedStream(*plan.video->copy, plan.video->codecTag);
        video_.stream->avg_frame_rate = plan.video->frameRate;
        video_.stream->sample_aspect_ratio = plan.video->sampleAspect;
    }
    for (std::size_t i = 0; i < audio_.size(); ++i) {
        AVStream* stream = nullptr;
        if (AVCodecContext* ctx = audio_[i].encoder.get()) {
            openEncoder(ctx);
            stream = avformat_new_stream(muxer_.get(), nullptr);
            if (!stream) {
                throw std::bad_alloc();
            }
            check(avcodec_parameters_from_context(stream->codecpar, ctx), "Audio stream");
            stream->time_base = ctx->time_base;
            stream->codecpar->codec_tag = 0;
        } else {
            stream = newCopiedStream(*plan.audio->copy, 0);
        }
        if (i < plan.soundTracks.size()) {
            // The source's default track comes first and is the output's default.
            const SourceTrack& track = plan.soundTracks[i];
            keepTrackTags(stream, track, plan.format);
            stream->disposition =
                (track.disposition & AV_DISPOSITION_FORCED) | (i == 0 ? AV_DISPOSITION_DEFAULT : 0);
        }
        audio_[i].stream = stream;
    }
    for (const SubtitlePlan& subtitle : plan.subtitles) {
        openSubtitle(subtitle);
    }

    Dictionary muxerOptions;
    for (const auto& [name, value] : plan.muxerOptions) {
        muxerOptions.set(name, value);
    }
    AVStream* cover =
        writeKeptMetadata(muxer_.get(), plan.kept, video_.stream,
                          audio_.empty() ? nullptr : audio_.front().stream, muxerOptions.address());

    if (path.empty()) {
        check(avio_open_dyn_buf(&muxer_->pb), "Memory output");
        muxer_->opaque = markMemoryOutput();
    } else if (!(plan.format->flags & AVFMT_NOFILE)) {
        check(avio_open2(&muxer_->pb, path.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr),
              "Cannot write \"" + path + "\"", "Cannot write " + path, Side::Output,
              MediaError::Output::Creating);
    }
    check(avformat_write_header(muxer_.get(), muxerOptions.address()),
          std::string("Container ") + plan.format->name, container + " cannot be started",
          Side::Output, MediaError::Output::Writing);
    if (cover) {
        writeCoverPacket(muxer_.get(), cover, *plan.kept.cover);
    }
}

AVStream* OutputStage::newCopiedStream(const StreamCopy& copy, uint32_t codecTag) {
    AVStream* stream = avformat_new_stream(muxer_.get(), nullptr);
    if (!stream) {
        throw std::bad_alloc();
    }
    check(avcodec_parameters_copy(stream->codecpar, copy.parameters.get()), "Copied stream");
    // The container's own tag, unless the plan asks for one it stores.
    stream->codecpar->codec_tag = codecTag;
    stream->time_base = copy.timeBase;
    return stream;
}

void OutputStage::applyExtraOptions(const OptionList& options, bool copying) {
    for (const auto& [name, value] : options) {
        // A component that refuses the line while another takes it is no fault of the task: its
        // words ("Unable to parse option value") stay out of the task's messages.
        const QuietLibrariesOnThisThread quiet;
        bool taken = false;
        std::vector<AVCodecContext*> encoders{video_.encoder.get()};
        for (Stream& track : audio_) {
            encoders.push_back(track.encoder.get());
        }
        for (AVCodecContext* ctx : encoders) {
            if (ctx && av_opt_set(ctx, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN) >= 0) {
                taken = true;
            }
        }
        if (av_opt_set(muxer_.get(), name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN) >= 0) {
            taken = true;
        }
        // A line meant for the encoder of a stream that is copied instead (a device's profile
        // and level, which the copy was checked against) has nothing left to reach.
        if (!taken && !copying) {
            throw MediaError("Unknown option " + name + "=" + value);
        }
    }
}

int64_t OutputStage::bytesWritten() const {
    std::lock_guard lock(muxerMutex_);
    if (!muxer_->pb) {
        return finalBytes_;
    }
    return std::max<int64_t>(0, avio_tell(muxer_->pb));
}

int64_t OutputStage::writtenUs() const {
    std::lock_guard lock(muxerMutex_);
    return writtenUs_;
}

void OutputStage::encodeVideo(const AVFrame* frame) {
    if (frame) {
        ++videoFrames_;
    }
    encode(video_, frame);
}

void OutputStage::encodeAudio(const AVFrame* frame, int track) {
    if (!frame) {
        for (Stream& out : audio_) {
            encode(out, nullptr);
        }
    } else if (track >= 0 && static_cast<std::size_t>(track) < audio_.size()) {
        encode(audio_[static_cast<std::size_t>(track)], frame);
    }
}

void OutputStage::copyPacket(AVPacket* packet, bool video, int track) {
    Stream* out = nullptr;
    if (video) {
        out = &video_;
    } else if (track >= 0 && static_cast<std::size_t>(track) < audio_.size()) {
        out = &audio_[static_cast<std::size_t>(track)];
    }
    if (!out || out->encoder || !out->stream) {
        av_packet_unref(packet);
        return;  // the plan does not copy this stream
    }
    if (video) {
        ++videoFrames_;
    }
    av_packet_move_ref(out->packet.get(), packet);
    out->packet->pos = -1;
    write(*out);
}

void OutputStage::openSubtitle(const SubtitlePlan& plan) {
    SubtitleStream out;
    out.sourceTimeBase = plan.source.timeBase;
    out.packet = makePacket();
    AVStream* stream = avformat_new_stream(muxer_.get(), nullptr);
    if (!stream) {
        throw std::bad_alloc();
    }
    const std::string subject = "The subtitles cannot be kept";
    if (plan.copy) {
        check(avcodec_parameters_copy(stream->codecpar, plan.source.parameters.get()),
              "Subtitle stream");
        stream->codecpar->codec_tag = 0;
        stream->time_base = plan.source.timeBase;
    } else {
        // Text is decoded into lines and encoded again in the container's form; the encoder
        // takes its styles from the decoder's header, as the converter does.
        const AVCodec* decoder = avcodec_find_decoder(plan.source.codec);
        const AVCodec* encoder = avcodec_find_encoder(plan.codec);
        if (!decoder || !encoder) {
            throw MediaError(subject + ": no converter for " +
                             std::string(avcodec_get_name(plan.source.codec)));
        }
        out.decoder = allocEncoder(decoder);
        AVCodecContext* dec = out.decoder.get();
        check(avcodec_parameters_to_context(dec, plan.source.parameters.get()),
              "Subtitle decoder parameters", subject, Side::Source);
        dec->pkt_timebase = plan.source.timeBase;
        check(avcodec_open2(dec, decoder, nullptr), std::string("Decoder ") + decoder->name,
              subject, Side::Source);
        out.encoder = allocEncoder(encoder);
        AVCodecContext* enc = out.encoder.get();
        enc->time_base = AVRational{1, 1000};
        if (dec->subtitle_header && dec->subtitle_header_size > 0) {
            enc->subtitle_header = static_cast<uint8_t*>(
                av_mallocz(static_cast<std::size_t>(dec->subtitle_header_size) + 1));
            if (!enc->subtitle_header) {
                throw std::bad_alloc();
            }
            std::memcpy(enc->subtitle_header, dec->subtitle_header,
                        static_cast<std::size_t>(dec->subtitle_header_size));
            enc->subtitle_header_size = dec->subtitle_header_size;
        }
        if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) {
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        openEncoder(enc);
        check(avcodec_parameters_from_context(stream->codecpar, enc), "Subtitle stream");
        stream->time_base = enc->time_base;
        out.buffer.resize(kSubtitleBufferBytes);
    }
    keepTrackTags(stream, plan.source, muxer_->oformat);
    stream->disposition =
        plan.source.disposition & (AV_DISPOSITION_DEFAULT | AV_DISPOSITION_FORCED);
    out.stream = stream;
    subtitles_.push_back(std::move(out));
}

void OutputStage::writeSubtitle(std::size_t index, const AVPacket& packet, int64_t offset) {
    if (index >= subtitles_.size() || packet.pts == AV_NOPTS_VALUE) {
        return;
    }
    SubtitleStream& out = subtitles_[index];
    const int64_t start = packet.pts - offset;
    if (start < 0) {
        return;
    }
    AVPacket* pkt = out.packet.get();
    if (!out.decoder) {
        check(av_packet_ref(pkt, &packet), "Subtitle packet");
        pkt->pts = start;
        pkt->dts = start;
        pkt->pos = -1;
        av_packet_rescale_ts(pkt, out.sourceTimeBase, out.stream->time_base);
        writeSubtitlePacket(pkt, out.stream);
        return;
    }
    AVSubtitle line{};
    int got = 0;
    if (avcodec_decode_subtitle2(out.decoder.get(), &line, &got, const_cast<AVPacket*>(&packet)) <
            0 ||
        !got) {
        return;  // damaged, as damaged pictures and sound are skipped
    }
    struct Free {
        AVSubtitle& line;
        ~Free() { avsubtitle_free(&line); }
    } freeing{line};
    if (line.num_rects == 0) {
        return;
    }
    // Shown from its packet's time on for as long as it says; the encoder's line starts at 0.
    const int64_t shownMs = av_rescale_q(start, out.sourceTimeBase, AVRational{1, 1000}) +
                            static_cast<int64_t>(line.start_display_time);
    const int64_t lastsMs =
        line.end_display_time > line.start_display_time
            ? static_cast<int64_t>(line.end_display_time) -
                  static_cast<int64_t>(line.start_display_time)
            : av_rescale_q(packet.duration, out.sourceTimeBase, AVRational{1, 1000});
    line.pts = av_rescale_q(shownMs, AVRational{1, 1000}, AV_TIME_BASE_Q);
    line.start_display_time = 0;
    line.end_display_time = static_cast<uint32_t>(std::max<int64_t>(0, lastsMs));
    const int size = avcodec_encode_subtitle(out.encoder.get(), out.buffer.data(),
                                             static_cast<int>(out.buffer.size()), &line);
    check(size, std::string("Encoding with ") + out.encoder->codec->name,
          "The " + encoderLabel(out.encoder->codec) + " encoder failed", Side::Output);
    check(av_new_packet(pkt, size), "Subtitle packet");
    std::memcpy(pkt->data, out.buffer.data(), static_cast<std::size_t>(size));
    pkt->pts = av_rescale_q(shownMs, AVRational{1, 1000}, out.stream->time_base);
    pkt->dts = pkt->pts;
    pkt->duration =
        av_rescale_q(std::max<int64_t>(0, lastsMs), AVRational{1, 1000}, out.stream->time_base);
    writeSubtitlePacket(pkt, out.stream);
}

void OutputStage::writeSubtitlePacket(AVPacket* pkt, const AVStream* stream) {
    pkt->stream_index = stream->index;
    interleave(pkt, 0);
}

void OutputStage::interleave(AVPacket* pkt, int64_t endUs) {
    std::lock_guard lock(muxerMutex_);
    writtenUs_ = std::max(writtenUs_, endUs);
    const int ret = av_interleaved_write_frame(muxer_.get(), pkt);
    av_packet_unref(pkt);
    if (ret < 0) {
        check(ret, "Writing the output",
              "Writing into the " + containerLabel(muxer_->oformat) + " container failed",
              Side::Output, MediaError::Output::Writing);
    }
}

void OutputStage::encode(Stream& out, const AVFrame* frame) {
    AVCodecContext* encoder = out.encoder.get();
    if (!encoder) {
        return;  // the plan has no such stream
    }
    int ret = avcodec_send_frame(encoder, frame);
    if (ret == AVERROR_EOF) {
        return;  // already drained
    }
    // The words are made only for a failure: this runs for every frame.
    const auto fail = [encoder](int code) {
        check(code, std::string("Encoding with ") + encoder->codec->name,
              "The " + encoderLabel(encoder->codec) + " encoder failed", Side::Output);
    };
    if (ret < 0) {
        fail(ret);
    }
    for (;;) {
        ret = avcodec_receive_packet(encoder, out.packet.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            return;
        }
        if (ret < 0) {
            fail(ret);
        }
        write(out);
    }
}

void OutputStage::write(Stream& out) {
    AVPacket* pkt = out.packet.get();
    pkt->stream_index = out.stream->index;
    av_packet_rescale_ts(pkt, out.encoder ? out.encoder->time_base : out.copiedTimeBase,
                         out.stream->time_base);
    // Decoding damage can make timestamps step back; muxers refuse that, so nudge them forward
    // as the converter does.
    const bool strictTimestamps = !(muxer_->oformat->flags & AVFMT_TS_NONSTRICT);
    if (pkt->dts != AV_NOPTS_VALUE && out.lastDts != INT64_MIN) {
        const int64_t least = out.lastDts + (strictTimestamps ? 1 : 0);
        if (pkt->dts < least) {
            if (pkt->pts != AV_NOPTS_VALUE && pkt->pts >= pkt->dts) {
                pkt->pts = std::max(pkt->pts, least);
            }
            pkt->dts = least;
        }
    }
    if (pkt->dts != AV_NOPTS_VALUE) {
        out.lastDts = pkt->dts;
    }
    const int64_t end = (pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts) + pkt->duration;
    interleave(pkt, end > 0 ? av_rescale_q(end, out.stream->time_base, AV_TIME_BASE_Q) : 0);
}

void OutputStage::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    encode(video_, nullptr);
    encodeAudio(nullptr);
    std::lock_guard lock(muxerMutex_);
    check(av_write_trailer(muxer_.get()), "Finishing the output",
          "Finishing the " + containerLabel(muxer_->oformat) + " container failed", Side::Output,
          MediaError::Output::Writing);
    if (muxer_->pb) {
        // The file's full size, trailer included, for the task's last progress report. Some
        // muxers seek back to patch their header while writing the trailer, so the position
        // is not the size; avio_size tells it where the output can seek.
        finalBytes_ = std::max<int64_t>({0, avio_tell(muxer_->pb), avio_size(muxer_->pb)});
    }
    if (muxer_->pb && muxer_->opaque != markMemoryOutput()) {
        check(avio_closep(&muxer_->pb), "Closing the output", "Closing the output failed",
              Side::Output, MediaError::Output::Writing);
    }
}

}  // namespace tavero::engine::ffmpeg
