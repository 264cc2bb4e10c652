#include "engine/ffmpeg/output_stage.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>

namespace tavero::engine::ffmpeg {

namespace {

// The converter's default for how far the muxer may let streams drift apart (0.7 s).
constexpr int kMuxMaxDelayUs = 700000;

void setOptions(AVCodecContext* ctx, const OptionList& options) {
    for (const auto& [name, value] : options) {
        check(av_opt_set(ctx, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN),
              "Option " + name + "=" + value + " of " + ctx->codec->name);
    }
}

CodecContext allocEncoder(const AVCodec* codec) {
    CodecContext ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        throw std::bad_alloc();
    }
    return ctx;
}

}  // namespace

OutputStage::OutputStage(const OutputPlan& plan, const std::string& path) : packet_(makePacket()) {
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, plan.format, nullptr,
                                         path.empty() ? nullptr : path.c_str()),
          "Container");
    muxer_.reset(raw);
    muxer_->max_delay = kMuxMaxDelayUs;
    if (plan.packetSize > 0) {
        muxer_->packet_size = static_cast<unsigned>(plan.packetSize);
    }
    const bool globalHeader = plan.format->flags & AVFMT_GLOBALHEADER;

    if (plan.video) {
        const VideoPlan& v = *plan.video;
        video_ = allocEncoder(v.encoder);
        AVCodecContext* ctx = video_.get();
        ctx->width = v.width;
        ctx->height = v.height;
        ctx->pix_fmt = v.pixFmt;
        ctx->framerate = v.frameRate;
        ctx->time_base = av_inv_q(v.frameRate);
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
        ctx->thread_count = 0;  // as many as the machine has, as the converter does
        if (globalHeader) {
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        setOptions(ctx, v.options);
    }
    if (plan.audio) {
        const AudioPlan& a = *plan.audio;
        audio_ = allocEncoder(a.encoder);
        AVCodecContext* ctx = audio_.get();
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
    applyExtraOptions(plan.extraOptions);

    if (video_) {
        check(avcodec_open2(video_.get(), video_->codec, nullptr),
              std::string("Video encoder ") + video_->codec->name);
        videoStream_ = avformat_new_stream(muxer_.get(), nullptr);
        if (!videoStream_) {
            throw std::bad_alloc();
        }
        check(avcodec_parameters_from_context(videoStream_->codecpar, video_.get()),
              "Video stream");
        videoStream_->time_base = video_->time_base;
        videoStream_->avg_frame_rate = video_->framerate;
        videoStream_->sample_aspect_ratio = video_->sample_aspect_ratio;
        videoStream_->codecpar->codec_tag = plan.video->codecTag;
    }
    if (audio_) {
        check(avcodec_open2(audio_.get(), audio_->codec, nullptr),
              std::string("Audio encoder ") + audio_->codec->name);
        audioStream_ = avformat_new_stream(muxer_.get(), nullptr);
        if (!audioStream_) {
            throw std::bad_alloc();
        }
        check(avcodec_parameters_from_context(audioStream_->codecpar, audio_.get()),
              "Audio stream");
        audioStream_->time_base = audio_->time_base;
        audioStream_->codecpar->codec_tag = 0;
    }

    if (path.empty()) {
        check(avio_open_dyn_buf(&muxer_->pb), "Memory output");
        muxer_->opaque = markMemoryOutput();
    } else if (!(plan.format->flags & AVFMT_NOFILE)) {
        check(avio_open2(&muxer_->pb, path.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr),
              "Cannot write \"" + path + "\"");
    }
    Dictionary muxerOptions;
    for (const auto& [name, value] : plan.muxerOptions) {
        muxerOptions.set(name, value);
    }
    check(avformat_write_header(muxer_.get(), muxerOptions.address()),
          std::string("Container ") + plan.format->name);
}

void OutputStage::applyExtraOptions(const OptionList& options) {
    for (const auto& [name, value] : options) {
        bool taken = false;
        for (AVCodecContext* ctx : {video_.get(), audio_.get()}) {
            if (ctx && av_opt_set(ctx, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN) >= 0) {
                taken = true;
            }
        }
        if (av_opt_set(muxer_.get(), name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN) >= 0) {
            taken = true;
        }
        if (!taken) {
            throw MediaError("Unknown option " + name + "=" + value);
        }
    }
}

int64_t OutputStage::bytesWritten() const {
    if (!muxer_->pb) {
        return 0;
    }
    return std::max<int64_t>(0, avio_tell(muxer_->pb));
}

void OutputStage::encodeVideo(const AVFrame* frame) {
    if (frame) {
        ++videoFrames_;
    }
    encode(video_.get(), videoStream_, frame, &videoLastDts_);
}

void OutputStage::encodeAudio(const AVFrame* frame) {
    encode(audio_.get(), audioStream_, frame, &audioLastDts_);
}

void OutputStage::encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame,
                         int64_t* lastDts) {
    int ret = avcodec_send_frame(encoder, frame);
    if (ret == AVERROR_EOF) {
        return;  // already drained
    }
    check(ret, std::string("Encoding with ") + encoder->codec->name);
    const bool strictTimestamps = !(muxer_->oformat->flags & AVFMT_TS_NONSTRICT);
    for (;;) {
        ret = avcodec_receive_packet(encoder, packet_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
            return;
        }
        check(ret, std::string("Encoding with ") + encoder->codec->name);
        AVPacket* pkt = packet_.get();
        pkt->stream_index = stream->index;
        av_packet_rescale_ts(pkt, encoder->time_base, stream->time_base);
        // Decoding damage can make timestamps step back; muxers refuse that, so nudge them
        // forward as the converter does.
        if (pkt->dts != AV_NOPTS_VALUE && *lastDts != INT64_MIN) {
            const int64_t least = *lastDts + (strictTimestamps ? 1 : 0);
            if (pkt->dts < least) {
                if (pkt->pts != AV_NOPTS_VALUE && pkt->pts >= pkt->dts) {
                    pkt->pts = std::max(pkt->pts, least);
                }
                pkt->dts = least;
            }
        }
        if (pkt->dts != AV_NOPTS_VALUE) {
            *lastDts = pkt->dts;
        }
        const int64_t end = (pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts) + pkt->duration;
        if (end > 0) {
            writtenUs_ = std::max(writtenUs_, av_rescale_q(end, stream->time_base, AV_TIME_BASE_Q));
        }
        ret = av_interleaved_write_frame(muxer_.get(), pkt);
        av_packet_unref(pkt);
        check(ret, "Writing the output");
    }
}

void OutputStage::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    if (video_) {
        encode(video_.get(), videoStream_, nullptr, &videoLastDts_);
    }
    if (audio_) {
        encode(audio_.get(), audioStream_, nullptr, &audioLastDts_);
    }
    check(av_write_trailer(muxer_.get()), "Finishing the output");
    if (muxer_->pb && muxer_->opaque != markMemoryOutput()) {
        check(avio_closep(&muxer_->pb), "Closing the output");
    }
}

}  // namespace tavero::engine::ffmpeg
