#include "engine/ffmpeg/transcode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/ffmpeg/filter_chain.h"
#include "engine/ffmpeg/frame_queue.h"
#include "engine/ffmpeg/output_stage.h"
#include "engine/ffmpeg/reasons.h"
#include "engine/ffmpeg/temp_output.h"

namespace tavero::engine::ffmpeg {

namespace {

// Frames in flight between the reading stage and each encoder: enough to keep the encoders
// busy, few enough to bound memory. Pictures: about kVideoQueueBytes of them, within the
// bounds below (6 at 1920x1080). Sound frames are small and short, so more of them cover
// about the same time.
constexpr std::size_t kVideoQueueBytes = 20 << 20;
constexpr std::size_t kVideoQueueMin = 4;
constexpr std::size_t kVideoQueueMax = 16;
constexpr std::size_t kAudioQueueCapacity = 48;
// How far below normal priority the reading stage runs, in niceness steps (see ReadStage). A
// small step: enough for the encoders to come first on an otherwise idle machine, while
// decoding still gets a fair share when other busy programs compete for the processors (at 10
// steps a conversion beside two busy loops took 60% longer; at 5 as long as at 0).
constexpr int kReadStageNiceness = 5;
constexpr auto kProgressInterval = std::chrono::milliseconds(500);
// A picture whose timestamp is further than this from where its stream was expected has a damaged
// timestamp, the converter's limit. Taken as it stands, the constant frame rate would repeat the
// previous picture across the whole gap (weeks of output from a damaged file of a few kilobytes),
// or drop every picture until the timestamps came back.
constexpr double kTimestampErrorSeconds = 30 * 3600;
// Sound whose timestamps count its samples (a disc's) goes by the source's timestamps only where
// they are further than this from the count: a real gap or repetition in the source's sound,
// not the rounding of its container. The converter's threshold for filling or trimming sound.
constexpr double kSoundResyncSeconds = 0.1;
// Generated silence comes in frames of this many samples when the encoder takes any size.
constexpr int kSilenceFrameSamples = 1024;
// A decoded frame on its way to an encoder; an empty one marks the end of the stream.
struct StageItem {
    Frame frame;
};

using StageQueue = BoundedQueue<StageItem>;

// The first failure of any stage of one conversion. Recording one closes both queues, which
// makes the other stages give up.
class Failure {
  public:
    Failure(StageQueue& videoQueue, StageQueue& audioQueue)
        : videoQueue_(videoQueue), audioQueue_(audioQueue) {}

    // Records `error` (its message, and its code when it is a MediaError) unless a failure was
    // recorded before.
    void set(const std::exception& error) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_) {
                const auto* media = dynamic_cast<const MediaError*>(&error);
                const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
                failure_.emplace(memory ? kOutOfMemoryReason : error.what(),
                                 media != nullptr ? media->code() : 0);
            }
        }
        videoQueue_.close();
        audioQueue_.close();
    }
    // Throws the recorded failure, if any.
    void rethrow() const {
        std::lock_guard lock(mutex_);
        if (failure_) {
            throw *failure_;
        }
    }

  private:
    StageQueue& videoQueue_;
    StageQueue& audioQueue_;
    mutable std::mutex mutex_;
    std::optional<MediaError> failure_;
};

// Lowers the calling thread's priority by `steps` niceness steps; threads it creates later
// inherit it. Only ever lowers, which needs no privilege.
void lowerThisThreadsPriority(int steps) {
#ifdef __linux__
    // On Linux the niceness belongs to each thread, and `who` 0 is the calling thread.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0) {
        ::setpriority(PRIO_PROCESS, 0, std::min(current + steps, 19));
    }
#else
    (void)steps;
#endif
}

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

// A frame of black picture or of silence, exactly as the encoder takes it, to be handed out again
// and again: every copy references the same buffers, which nothing writes to.
Frame blackPicture(const AVCodecContext& encoder, AVRational sampleAspect) {
    Frame frame = makeFrame();
    frame->format = encoder.pix_fmt;
    frame->width = encoder.width;
    frame->height = encoder.height;
    frame->sample_aspect_ratio = sampleAspect;
    check(av_frame_get_buffer(frame.get(), 0), "Black picture");
    const ptrdiff_t linesizes[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2],
                                    frame->linesize[3]};
    check(av_image_fill_black(frame->data, linesizes, encoder.pix_fmt, AVCOL_RANGE_MPEG,
                              encoder.width, encoder.height),
          "Black picture");
    return frame;
}

Frame silence(AVSampleFormat format, int sampleRate, const AVChannelLayout& layout, int samples) {
    Frame frame = makeFrame();
    frame->format = format;
    frame->sample_rate = sampleRate;
    frame->nb_samples = samples;
    check(av_channel_layout_copy(&frame->ch_layout, &layout), "Silence");
    check(av_frame_get_buffer(frame.get(), 0), "Silence");
    check(av_samples_set_silence(frame->extended_data, 0, samples, layout.nb_channels, format),
          "Silence");
    return frame;
}

// The reading stage: demuxes, decodes and converts, and hands the frames to the encoders.
//
// An output that must carry a stream the source does not give (a disc) gets it from here too:
// black pictures or silence, made in step with the stream the source gives, up to its end, and
// handed to the same queue as a converted stream's frames would be.
//
// It runs a little below normal priority, and so do the decoder's own worker threads, which it
// creates: the encoders are nearly always the slower side, and their work has parts that use
// only one processor (audio, the single-threaded steps of each picture). Behind them in
// priority, decoding fills those moments instead of competing with the encoders' worker threads,
// and the queues keep it from falling behind: when the encoders run dry, nothing of ours is left
// to compete with it.
class ReadStage {
  public:
    ReadStage(OpenedSource& source, const OutputPlan& plan, const OutputStage& output,
              RunControl& control, StageQueue& videoQueue, StageQueue& audioQueue, Failure& failure)
        : input_(source.context.get()),
          summary_(source.summary),
          plan_(plan),
          control_(control),
          videoQueue_(videoQueue),
          audioQueue_(audioQueue),
          failure_(failure),
          packet_(makePacket()),
          frame_(makeFrame()) {
        if (plan.video) {
            videoTimeBase_ = output.videoEncoder()->time_base;
            if (plan.video->generated) {
                filler_ = blackPicture(*output.videoEncoder(), plan.video->sampleAspect);
                fillType_ = AVMEDIA_TYPE_VIDEO;
            } else if (summary_.videoStream >= 0) {
                video_.emplace();
                video_->stream = input_->streams[summary_.videoStream];
            }
        }
        if (plan.audio) {
            AVCodecContext* encoder = output.audioEncoder();
            audioTimeBase_ = encoder->time_base;
            if (!(encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
                audioFrameSize_ = encoder->frame_size;
            }
            if (plan.audio->generated) {
                filler_ = silence(encoder->sample_fmt, encoder->sample_rate, encoder->ch_layout,
                                  audioFrameSize_ > 0 ? audioFrameSize_ : kSilenceFrameSamples);
                fillType_ = AVMEDIA_TYPE_AUDIO;
            } else if (summary_.audioStream >= 0) {
                audio_.emplace();
                audio_->stream = input_->streams[summary_.audioStream];
            }
        }
        // The demuxer need not even read what is not converted.
        for (unsigned i = 0; i < input_->nb_streams; ++i) {
            const bool used = (video_ && video_->stream->index == static_cast<int>(i)) ||
                              (audio_ && audio_->stream->index == static_cast<int>(i));
            input_->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
    }

    // Whether the encoders get pictures, sound: converted or generated.
    bool hasVideo() const { return video_.has_value() || fillsVideo(); }
    bool hasAudio() const { return audio_.has_value() || fillsAudio(); }

    // Runs the stage to its end, on a thread of its own. Ends each stream's queue with an end
    // item; on failure records it and closes the queues instead.
    void run() noexcept {
        lowerThisThreadsPriority(kReadStageNiceness);
        try {
            openDecoders();
            read();
            if (!abandoned_) {
                finish();
            }
            if (!abandoned_ && framesOut_ == 0 && !control_.stopped()) {
                throw MediaError("No audio or video could be decoded from the source");
            }
        } catch (const std::exception& e) {
            failure_.set(e);
            return;
        }
        // The end of each stream an encoder waits on. A plan always has a stream; were there
        // none, the calling thread still waits on the sound queue.
        const bool endVideo = hasVideo();
        const bool endAudio = hasAudio() || !hasVideo();
        if (endVideo && !abandoned_ && !videoQueue_.push(StageItem{})) {
            abandoned_ = true;
        }
        if (endAudio && !abandoned_ && !audioQueue_.push(StageItem{})) {
            abandoned_ = true;
        }
    }

    // Whether reading ended because the run was stopped rather than at the source's end.
    bool stoppedEarly() const { return stoppedEarly_; }

  private:
    bool fillsVideo() const { return filler_ && fillType_ == AVMEDIA_TYPE_VIDEO; }
    bool fillsAudio() const { return filler_ && fillType_ == AVMEDIA_TYPE_AUDIO; }

    void openDecoders() {
        const int64_t start = input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0;
        for (std::optional<InputStream>* in : {&video_, &audio_}) {
            if (in->has_value()) {
                InputStream& stream = **in;
                stream.decoder = openDecoder(stream.stream);
                stream.offset = av_rescale_q(start, AV_TIME_BASE_Q, stream.stream->time_base);
            }
        }
    }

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
        const bool damaged =
            pts != AV_NOPTS_VALUE && in.nextPts != AV_NOPTS_VALUE &&
            std::fabs((static_cast<double>(pts) - static_cast<double>(in.nextPts)) * av_q2d(tb)) >
                kTimestampErrorSeconds;
        if (pts == AV_NOPTS_VALUE || damaged) {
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
            in.chain =
                FilterChain::forVideo(*frame, tb, *plan_.video, summary_.frameRate, summary_.turn);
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
        int64_t gap = 0;  // samples the source skips before this frame
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            pts = av_rescale_q(frame->best_effort_timestamp - in.offset, in.stream->time_base, tb);
            // A disc's sound runs without a break (AudioPlan::countedTimestamps).
            if (plan_.audio->countedTimestamps && in.nextPts != AV_NOPTS_VALUE) {
                const int64_t drift = pts - in.nextPts;
                const double seconds = std::fabs(static_cast<double>(drift) / frame->sample_rate);
                if (seconds < kSoundResyncSeconds || seconds > kTimestampErrorSeconds) {
                    pts = in.nextPts;  // a container's rounding, or a damaged timestamp
                } else if (drift < 0) {
                    return;  // sound the source gave already
                } else {
                    gap = drift;
                }
            }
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
        if (gap > 0 && !fillSoundGap(in, *frame, pts - gap, pts)) {
            return;
        }
        in.chain->push(frame);
        drain(in);
    }

    // Passes silence like `like` through the chain from `from` to `to` (in samples), a second at
    // a time, so that the encoders take it as it comes and memory stays bounded whatever the
    // gap. False when the run was stopped or abandoned meanwhile.
    bool fillSoundGap(InputStream& in, const AVFrame& like, int64_t from, int64_t to) {
        while (from < to) {
            if (control_.stopped()) {
                stoppedEarly_ = true;
                return false;
            }
            if (abandoned_) {
                return false;
            }
            const int samples = static_cast<int>(std::min<int64_t>(to - from, like.sample_rate));
            Frame quiet = silence(static_cast<AVSampleFormat>(like.format), like.sample_rate,
                                  like.ch_layout, samples);
            quiet->pts = from;
            from += samples;
            in.chain->push(quiet.get());
            drain(in);
        }
        return !abandoned_;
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
            // A stop ends the stream here, even among the frames of one input frame: across a gap
            // in the timestamps the constant rate may repeat a picture for hours.
            if (control_.stopped()) {
                stoppedEarly_ = true;
                return;
            }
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
            ++framesOut_;
            // Where this frame ends: the generated stream is brought up to there.
            const int64_t end = out->pts + (video ? 1 : out->nb_samples);
            if (!(video ? videoQueue_ : audioQueue_).push(StageItem{std::move(out)})) {
                abandoned_ = true;
                return;
            }
            fill(end, target);
        }
    }

    // Hands out generated frames (if any stream is generated) until they reach `end`, in
    // `timeBase`, or the run is stopped.
    void fill(int64_t end, AVRational timeBase) {
        if (!filler_) {
            return;
        }
        const bool video = fillsVideo();
        const AVRational fillTimeBase = video ? videoTimeBase_ : audioTimeBase_;
        while (av_compare_ts(fillPts_, fillTimeBase, end, timeBase) < 0) {
            // Seen between generated frames as between converted ones.
            if (control_.stopped()) {
                stoppedEarly_ = true;
                return;
            }
            Frame frame = makeFrame();
            check(av_frame_ref(frame.get(), filler_.get()), video ? "Black picture" : "Silence");
            frame->pts = fillPts_;
            fillPts_ += video ? 1 : filler_->nb_samples;
            if (!(video ? videoQueue_ : audioQueue_).push(StageItem{std::move(frame)})) {
                abandoned_ = true;
                return;
            }
        }
    }

    AVFormatContext* input_;
    const SourceSummary& summary_;
    const OutputPlan& plan_;
    RunControl& control_;
    StageQueue& videoQueue_;
    StageQueue& audioQueue_;
    Failure& failure_;
    Packet packet_;
    Frame frame_;
    std::optional<InputStream> video_;
    std::optional<InputStream> audio_;
    Frame filler_;  // the black picture or silence of a generated stream, if any
    AVMediaType fillType_ = AVMEDIA_TYPE_UNKNOWN;
    int64_t fillPts_ = 0;  // the next generated frame's timestamp, in its encoder's time base
    AVRational videoTimeBase_{1, 25};
    AVRational audioTimeBase_{1, 44100};
    int audioFrameSize_ = 0;
    int64_t framesOut_ = 0;
    bool abandoned_ = false;
    bool stoppedEarly_ = false;
};

std::size_t videoQueueCapacity(const OutputPlan& plan) {
    if (!plan.video) {
        return kVideoQueueMin;
    }
    const int bytes =
        av_image_get_buffer_size(plan.video->pixFmt, plan.video->width, plan.video->height, 1);
    if (bytes <= 0) {
        return kVideoQueueMin;
    }
    return std::clamp(kVideoQueueBytes / static_cast<std::size_t>(bytes), kVideoQueueMin,
                      kVideoQueueMax);
}

// Encodes the frames of one stream's queue until its end item, which also drains the encoder.
// False when the queue was closed first: another stage gave up. `afterFrame` runs after each
// frame.
template <typename AfterFrame>
bool encodeStream(StageQueue& queue, bool video, OutputStage& output, RunControl& control,
                  const AfterFrame& afterFrame) {
    while (auto item = queue.pop()) {
        const bool waited = control.waitWhilePaused();
        AVFrame* frame = item->frame.get();
        if (video) {
            output.encodeVideo(frame);
        } else {
            output.encodeAudio(frame);
        }
        if (!frame) {
            return true;
        }
        afterFrame(waited);
    }
    return false;
}

}  // namespace

TranscodeResult transcode(OpenedSource& source, const OutputPlan& plan,
                          const std::string& outputPath, bool replaceExisting, RunControl& control,
                          const ProgressCallback& progress) {
    TempOutput temp(outputPath);
    OutputStage output(plan, temp.path());
    StageQueue videoQueue(videoQueueCapacity(plan));
    StageQueue audioQueue(kAudioQueueCapacity);
    Failure failure(videoQueue, audioQueue);
    ReadStage reader(source, plan, output, control, videoQueue, audioQueue, failure);

    // The calling thread encodes the pictures (or the sound, when there are no pictures) and
    // reports progress; with both, the sound gets an encoding thread of its own.
    const bool videoHere = reader.hasVideo();
    const bool audioThreadNeeded = reader.hasVideo() && reader.hasAudio();

    std::thread readThread([&reader] { reader.run(); });
    std::thread audioThread;
    // Whatever happens below, the other stages are told to give up and are waited for; a paused
    // stage is released too, or a failure while paused would wait for Resume.
    struct Join {
        StageQueue& videoQueue;
        StageQueue& audioQueue;
        RunControl& control;
        std::thread& reading;
        std::thread& audio;
        bool done = false;
        void operator()() {
            if (reading.joinable()) {
                reading.join();
            }
            if (audio.joinable()) {
                audio.join();
            }
            done = true;
        }
        ~Join() {
            if (!done) {
                videoQueue.close();
                audioQueue.close();
                control.stop();
                (*this)();
            }
        }
    } join{videoQueue, audioQueue, control, readThread, audioThread};

    if (audioThreadNeeded) {
        audioThread = std::thread([&] {
            try {
                encodeStream(audioQueue, false, output, control, [](bool) {});
            } catch (const std::exception& e) {
                failure.set(e);
            }
        });
    }

    const auto started = std::chrono::steady_clock::now();
    auto lastReport = started;
    const auto report = [&](bool waited) {
        const auto now = std::chrono::steady_clock::now();
        if (waited) {
            lastReport = now;  // after a pause, the next report half a second on
        }
        if (progress && now - lastReport >= kProgressInterval) {
            lastReport = now;
            progress(TranscodeStats{output.videoFrames(), output.bytesWritten(), output.writtenUs(),
                                    std::chrono::duration<double>(now - started).count()});
        }
    };
    bool ended;
    try {
        ended =
            encodeStream(videoHere ? videoQueue : audioQueue, videoHere, output, control, report);
    } catch (const std::exception& e) {
        failure.set(e);
        ended = false;
    }
    if (!ended) {
        // Another stage gave up, or this one failed (either closed the queues): the rest stop
        // too, paused or not.
        control.stop();
    }
    join();
    failure.rethrow();
    if (!ended) {
        throw MediaError("The conversion was interrupted");
    }
    output.finish();
    TranscodeResult result;
    result.outputPath = temp.commit(replaceExisting);
    result.end = reader.stoppedEarly() ? TranscodeEnd::Stopped : TranscodeEnd::Completed;
    return result;
}

}  // namespace tavero::engine::ffmpeg
