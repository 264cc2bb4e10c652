#include "engine/ffmpeg/transcode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "engine/ffmpeg/filter_chain.h"
#include "engine/ffmpeg/frame_queue.h"
#include "engine/ffmpeg/output_stage.h"

namespace tavero::engine::ffmpeg {

namespace fs = std::filesystem;

namespace {

// Frames in flight between the stages: enough to keep both busy, few enough to bound memory
// (a dozen pictures even for large frames).
constexpr size_t kQueueCapacity = 12;
constexpr auto kProgressInterval = std::chrono::milliseconds(500);
// The longest file name in bytes on Linux's file systems.
constexpr std::size_t kMaxNameBytes = 255;

// A file of our own in the output folder, removed again unless committed to its final name.
class TempOutput {
  public:
    explicit TempOutput(const std::string& finalPath) : final_(finalPath) {
        const fs::path target(finalPath);
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        const std::string tag = ".tavero-" + std::to_string(static_cast<long>(::getpid())) + "-";
        // The name may be as long as a name can be: keep only as much of it as leaves room for
        // the dot, the tag, the number and ".part" within the longest name a folder takes.
        std::string name = target.filename().string();
        const std::size_t room = kMaxNameBytes - 1 - tag.size() - 3 - 5;
        if (name.size() > room) {
            std::size_t cut = room;
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
                --cut;  // not in the middle of a UTF-8 letter
            }
            name.resize(cut);
        }
        const std::string stem = "." + name + tag;
        for (int n = 0; n < 1000; ++n) {
            const fs::path candidate = folder / (stem + std::to_string(n) + ".part");
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::close(fd);
                path_ = candidate.string();
                return;
            }
            if (errno != EEXIST) {
                throw MediaError("Cannot write into \"" + folder.string() +
                                 "\": " + std::generic_category().message(errno));
            }
        }
        throw MediaError("Cannot find a free temporary name in \"" + folder.string() + "\"");
    }
    ~TempOutput() {
        if (!committed_) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    const std::string& path() const { return path_; }
    void commit() {
        std::error_code ec;
        fs::rename(path_, final_, ec);
        if (ec) {
            throw MediaError("Cannot create \"" + final_ + "\": " + ec.message());
        }
        committed_ = true;
    }

  private:
    std::string final_;
    std::string path_;
    bool committed_ = false;
};

struct StageItem {
    enum class Kind { Video, Audio, End };
    Kind kind = Kind::End;
    Frame frame;
    std::string error;  // for End: why the reading stage gave up
};

// One decoded stream of the source.
struct InputStream {
    AVStream* stream = nullptr;
    CodecContext decoder;
    std::optional<FilterChain> chain;
    int64_t offset = 0;                // the container's start time, in the stream's time base
    int64_t nextPts = AV_NOPTS_VALUE;  // where the next frame is expected (video: stream time
                                       // base; audio: samples)
    int64_t endPts = 0;                // end of the latest frame, in the chain's input time base
};

CodecContext openDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        throw MediaError("No decoder for the source's " +
                         std::string(avcodec_get_name(stream->codecpar->codec_id)));
    }
    CodecContext ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        throw std::bad_alloc();
    }
    check(avcodec_parameters_to_context(ctx.get(), stream->codecpar), "Decoder parameters");
    ctx->pkt_timebase = stream->time_base;
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
        ctx->thread_count = 0;  // frame and slice threads, as many as the machine has
        ctx->framerate = stream->avg_frame_rate;
    }
    check(avcodec_open2(ctx.get(), codec, nullptr), std::string("Decoder ") + codec->name);
    return ctx;
}

// The reading stage: demuxes, decodes and converts, and hands the frames to the writing stage.
class ReadStage {
  public:
    ReadStage(OpenedSource& source, const OutputPlan& plan, const OutputStage& output,
              RunControl& control, BoundedQueue<StageItem>& queue)
        : input_(source.context.get()),
          summary_(source.summary),
          plan_(plan),
          control_(control),
          queue_(queue),
          packet_(makePacket()),
          frame_(makeFrame()) {
        const int64_t start = input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0;
        if (plan.video && summary_.videoStream >= 0) {
            video_.emplace();
            video_->stream = input_->streams[summary_.videoStream];
            video_->decoder = openDecoder(video_->stream);
            video_->offset = av_rescale_q(start, AV_TIME_BASE_Q, video_->stream->time_base);
            videoTimeBase_ = output.videoEncoder()->time_base;
        }
        if (plan.audio && summary_.audioStream >= 0) {
            audio_.emplace();
            audio_->stream = input_->streams[summary_.audioStream];
            audio_->decoder = openDecoder(audio_->stream);
            audio_->offset = av_rescale_q(start, AV_TIME_BASE_Q, audio_->stream->time_base);
            AVCodecContext* encoder = output.audioEncoder();
            audioTimeBase_ = encoder->time_base;
            if (!(encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
                audioFrameSize_ = encoder->frame_size;
            }
        }
        // The demuxer need not even read what is not converted.
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            const bool used = (video_ && video_->stream->index == static_cast<int>(i)) ||
                              (audio_ && audio_->stream->index == static_cast<int>(i));
            input_->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
    }

    // Runs the stage to its end; always finishes with an End item unless the writing stage
    // closed the queue.
    void run() noexcept {
        std::string error;
        try {
            read();
            if (!abandoned_) {
                finish();
            }
            if (!abandoned_ && framesOut_ == 0 && !control_.stopped()) {
                error = "No audio or video could be decoded from the source";
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!abandoned_) {
            StageItem end;
            end.error = error;
            queue_.push(std::move(end));
        }
    }

    // Whether reading ended because the run was stopped rather than at the source's end.
    bool stoppedEarly() const { return stoppedEarly_; }

  private:
    void read() {
        for (;;) {
            if (control_.stopped()) {
                stoppedEarly_ = true;
                return;
            }
            if (abandoned_) {
                return;
            }
            control_.waitWhilePaused();
            const int ret = av_read_frame(input_, packet_.get());
            if (ret == AVERROR(EAGAIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (ret < 0) {
                // End of file, or a read error that ends the input as the converter treats it.
                return;
            }
            InputStream* target = nullptr;
            if (video_ && packet_->stream_index == video_->stream->index) {
                target = &*video_;
            } else if (audio_ && packet_->stream_index == audio_->stream->index) {
                target = &*audio_;
            }
            if (target) {
                decode(*target, packet_.get());
            }
            av_packet_unref(packet_.get());
        }
    }

    void finish() {
        for (InputStream* in : {video_ ? &*video_ : nullptr, audio_ ? &*audio_ : nullptr}) {
            if (!in || abandoned_) {
                continue;
            }
            decode(*in, nullptr);
            if (in->chain && !abandoned_) {
                in->chain->close(in->endPts);
                drain(*in);
            }
        }
    }

    // Feeds a packet (nullptr: the end) and passes on every frame it gives. Damaged data is
    // skipped, as the converter does.
    void decode(InputStream& in, const AVPacket* packet) {
        if (avcodec_send_packet(in.decoder.get(), packet) < 0 && packet) {
            return;
        }
        for (;;) {
            const int ret = avcodec_receive_frame(in.decoder.get(), frame_.get());
            if (ret < 0) {
                return;  // needs more data, drained, or a damaged frame
            }
            if (&in == (video_ ? &*video_ : nullptr)) {
                videoFrame(in, frame_.get());
            } else {
                audioFrame(in, frame_.get());
            }
            av_frame_unref(frame_.get());
            if (abandoned_) {
                return;
            }
        }
    }

    void videoFrame(InputStream& in, AVFrame* frame) {
        if (!sizeIsSane(frame->width, frame->height)) {
            return;
        }
        const AVRational tb = in.stream->time_base;
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) {
            pts = in.nextPts != AV_NOPTS_VALUE ? in.nextPts : in.offset;
        }
        int64_t duration = frame->pkt_duration;
        if (duration <= 0) {
            const AVRational rate =
                summary_.frameRate.num > 0 ? summary_.frameRate : plan_.video->frameRate;
            duration = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), tb));
        }
        in.nextPts = pts + duration;
        frame->pts = pts - in.offset;
        restartChainIfChanged(in, *frame);
        if (!in.chain) {
            in.chain = FilterChain::forVideo(*frame, tb, *plan_.video, summary_.frameRate);
        }
        in.endPts = std::max(in.endPts, frame->pts + duration);
        in.chain->push(frame);
        drain(in);
    }

    void audioFrame(InputStream& in, AVFrame* frame) {
        if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 ||
            frame->nb_samples <= 0) {
            return;
        }
        const AVRational tb{1, frame->sample_rate};
        int64_t pts;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            pts = av_rescale_q(frame->best_effort_timestamp - in.offset, in.stream->time_base, tb);
        } else {
            pts = in.nextPts != AV_NOPTS_VALUE ? in.nextPts : 0;
        }
        in.nextPts = pts + frame->nb_samples;
        frame->pts = pts;
        restartChainIfChanged(in, *frame);
        if (!in.chain) {
            in.chain = FilterChain::forAudio(*frame, *plan_.audio, audioFrameSize_);
        }
        in.endPts = std::max(in.endPts, in.nextPts);
        in.chain->push(frame);
        drain(in);
    }

    // A stream whose picture size or sample layout changes midway gets a new chain; what the
    // old one still holds is passed on first.
    void restartChainIfChanged(InputStream& in, const AVFrame& frame) {
        if (in.chain && !in.chain->accepts(frame)) {
            in.chain->close(frame.pts);
            drain(in);
            in.chain.reset();
            in.endPts = 0;
        }
    }

    void drain(InputStream& in) {
        const bool video = video_ && &in == &*video_;
        for (;;) {
            Frame out = makeFrame();
            if (!in.chain->pull(out.get())) {
                return;
            }
            const AVRational target = video ? videoTimeBase_ : audioTimeBase_;
            out->pts = av_rescale_q(out->pts, in.chain->outputTimeBase(), target);
            if (video) {
                out->pict_type = AV_PICTURE_TYPE_NONE;
                out->sample_aspect_ratio = plan_.video->sampleAspect;
            }
            StageItem item;
            item.kind = video ? StageItem::Kind::Video : StageItem::Kind::Audio;
            item.frame = std::move(out);
            ++framesOut_;
            if (!queue_.push(std::move(item))) {
                abandoned_ = true;
                return;
            }
        }
    }

    AVFormatContext* input_;
    const SourceSummary& summary_;
    const OutputPlan& plan_;
    RunControl& control_;
    BoundedQueue<StageItem>& queue_;
    Packet packet_;
    Frame frame_;
    std::optional<InputStream> video_;
    std::optional<InputStream> audio_;
    AVRational videoTimeBase_{1, 25};
    AVRational audioTimeBase_{1, 44100};
    int audioFrameSize_ = 0;
    int64_t framesOut_ = 0;
    bool abandoned_ = false;
    bool stoppedEarly_ = false;
};

}  // namespace

TranscodeEnd transcode(OpenedSource& source, const OutputPlan& plan, const std::string& outputPath,
                       RunControl& control, const ProgressCallback& progress) {
    TempOutput temp(outputPath);
    OutputStage output(plan, temp.path());
    BoundedQueue<StageItem> queue(kQueueCapacity);
    ReadStage reader(source, plan, output, control, queue);

    std::thread readThread([&reader] { reader.run(); });
    // Whatever happens below, the reading stage is told to give up and is waited for; a
    // paused reading stage is released too, or a failure while paused would wait for Resume.
    struct Join {
        BoundedQueue<StageItem>& queue;
        RunControl& control;
        std::thread& thread;
        ~Join() {
            queue.close();
            control.stop();
            thread.join();
        }
    } join{queue, control, readThread};

    const auto started = std::chrono::steady_clock::now();
    auto lastReport = started;
    bool ended = false;
    while (auto item = queue.pop()) {
        if (control.waitWhilePaused()) {
            lastReport = std::chrono::steady_clock::now();  // the next report half a second on
        }
        if (item->kind == StageItem::Kind::End) {
            if (!item->error.empty()) {
                throw MediaError(item->error);
            }
            ended = true;
            break;
        }
        if (item->kind == StageItem::Kind::Video) {
            output.encodeVideo(item->frame.get());
        } else {
            output.encodeAudio(item->frame.get());
        }
        const auto now = std::chrono::steady_clock::now();
        if (progress && now - lastReport >= kProgressInterval) {
            lastReport = now;
            progress(TranscodeStats{output.videoFrames(), output.bytesWritten(), output.writtenUs(),
                                    std::chrono::duration<double>(now - started).count()});
        }
    }
    if (!ended) {
        throw MediaError("The conversion was interrupted");
    }
    output.finish();
    temp.commit();
    return reader.stoppedEarly() ? TranscodeEnd::Stopped : TranscodeEnd::Completed;
}

}  // namespace tavero::engine::ffmpeg
