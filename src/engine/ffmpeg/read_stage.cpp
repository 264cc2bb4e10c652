#include "engine/ffmpeg/read_stage.h"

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
#include <new>
#include <thread>

#include "engine/ffmpeg/output_stage.h"
#include "engine/ffmpeg/reasons.h"

namespace tavero::engine::ffmpeg {

namespace {

// How far below normal priority the reading stage runs, in niceness steps (see ReadStage). A
// small step: enough for the encoders to come first on an otherwise idle machine, while
// decoding still gets a fair share when other busy programs compete for the processors (at 10
// steps a conversion beside two busy loops took 60% longer; at 5 as long as at 0).
constexpr int kReadStageNiceness = 5;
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
// Sound whose timestamps leave its sample count by kSoundResyncSeconds or more (a gap, a
// repetition) must then run in step with the count this long before they are believed; a real
// gap or repetition does. Timestamps that keep leaving the count are damaged. The start of the
// sound is held back as long, so that damage there shows before anything is placed.
constexpr double kSoundSettleSeconds = 1.0;
// Sound found damaged at its start starts with the first picture; it waits for it this long at
// most (a source may give much sound before its first picture).
constexpr double kSoundWaitForPictureSeconds = 10.0;
// The pictures wait undecoded for the sound's start up to this many bytes of the source (a
// file may give much more picture than sound at its start); then they go ahead, and sound found
// damaged at its start starts with the first of them where it was.
constexpr std::size_t kHeldPictureBytes = 32 << 20;

// Whether a frame of sound whose timestamp lies `drift` samples off where the sound before it
// ended (at `rate`) leaves the sample count: further than a container's rounding.
bool outOfStep(int64_t drift, int rate) {
    return std::fabs(static_cast<double>(drift) / rate) >= kSoundResyncSeconds;
}

// Whether it leaps further than any real gap or repetition: a damaged timestamp.
bool leaps(int64_t drift, int rate) {
    return std::fabs(static_cast<double>(drift) / rate) > kTimestampErrorSeconds;
}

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
    // "The source's sound (VORBIS) cannot be decoded"
    const std::string subject = std::string("The source's ") +
                                (codec->type == AVMEDIA_TYPE_VIDEO ? "pictures" : "sound") + " (" +
                                encoderLabel(codec) + ") cannot be decoded";
    check(avcodec_parameters_to_context(ctx.get(), stream->codecpar), "Decoder parameters", subject,
          Side::Source);
    ctx->pkt_timebase = stream->time_base;
    tagWithThisThreadsCollector(ctx.get());
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
        ctx->thread_count = 0;  // frame and slice threads, as many as the machine has
        ctx->framerate = stream->avg_frame_rate;
    }
    check(avcodec_open2(ctx.get(), codec, nullptr), std::string("Decoder ") + codec->name, subject,
          Side::Source);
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

}  // namespace

ReadStage::ReadStage(OpenedSource& source, const OutputPlan& plan, OutputStage& output,
                     RunControl& control, StageQueue& videoQueue, StageQueue& audioQueue)
    : input_(source.context.get()),
      summary_(source.summary),
      plan_(plan),
      control_(control),
      videoQueue_(videoQueue),
      audioQueue_(audioQueue),
      output_(output),
      packet_(makePacket()),
      frame_(makeFrame()) {
    if (plan.video && plan.video->copy) {
        video_.emplace();
        video_->stream = input_->streams[summary_.videoStream];
        video_->copy = true;
    } else if (plan.video) {
        videoTimeBase_ = output.videoEncoder()->time_base;
        if (plan.video->generated) {
            filler_ = blackPicture(*output.videoEncoder(), plan.video->sampleAspect);
            fillType_ = AVMEDIA_TYPE_VIDEO;
        } else if (summary_.videoStream >= 0) {
            video_.emplace();
            video_->stream = input_->streams[summary_.videoStream];
        }
    }
    if (plan.audio && plan.audio->copy) {
        audio_.emplace();
        audio_->stream = input_->streams[plan.soundTracks.front().index];
        audio_->copy = true;
    } else if (plan.audio) {
        AVCodecContext* encoder = output.audioEncoder();
        audioTimeBase_ = encoder->time_base;
        if (!(encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
            audioFrameSize_ = encoder->frame_size;
        }
        if (plan.audio->generated) {
            filler_ = silence(encoder->sample_fmt, encoder->sample_rate, encoder->ch_layout,
                              audioFrameSize_ > 0 ? audioFrameSize_ : kSilenceFrameSamples);
            fillType_ = AVMEDIA_TYPE_AUDIO;
        } else if (!plan.soundTracks.empty()) {
            audio_.emplace();
            audio_->stream = input_->streams[plan.soundTracks.front().index];
            for (std::size_t i = 1; i < plan.soundTracks.size(); ++i) {
                InputStream& more = moreAudio_.emplace_back();
                more.stream = input_->streams[plan.soundTracks[i].index];
                more.track = static_cast<int>(i);
            }
        } else if (summary_.audioStream >= 0) {
            audio_.emplace();
            audio_->stream = input_->streams[summary_.audioStream];
        }
    }
    for (const SubtitlePlan& subtitle : plan.subtitles) {
        subtitleStreams_.push_back(subtitle.source.index);
    }
    // Copied packets keep their own timing: nothing waits for them, nor they for anything.
    picturesWait_ = video_.has_value() && audio_.has_value() && !video_->copy && !audio_->copy;
    // The demuxer need not even read what is not converted.
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        const int index = static_cast<int>(i);
        bool used = (video_ && video_->stream->index == index) ||
                    (audio_ && audio_->stream->index == index) ||
                    std::find(subtitleStreams_.begin(), subtitleStreams_.end(), index) !=
                        subtitleStreams_.end();
        for (const InputStream& more : moreAudio_) {
            used = used || more.stream->index == index;
        }
        input_->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

void ReadStage::run() {
    lowerThisThreadsPriority(kReadStageNiceness);
    openDecoders();
    read();
    if (!abandoned_) {
        finish();
    }
    if (!abandoned_ && framesOut_ == 0 && !control_.stopped()) {
        throw MediaError("No audio or video could be decoded from the source");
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

void ReadStage::openDecoders() {
    const int64_t start = input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0;
    for (std::optional<InputStream>* in : {&video_, &audio_}) {
        if (in->has_value()) {
            InputStream& stream = **in;
            if (!stream.copy) {
                stream.decoder = openDecoder(stream.stream);
            }
            stream.offset = av_rescale_q(start, AV_TIME_BASE_Q, stream.stream->time_base);
        }
    }
    for (InputStream& more : moreAudio_) {
        more.decoder = openDecoder(more.stream);
        more.offset = av_rescale_q(start, AV_TIME_BASE_Q, more.stream->time_base);
    }
    for (const int index : subtitleStreams_) {
        subtitleOffsets_.push_back(
            av_rescale_q(start, AV_TIME_BASE_Q, input_->streams[index]->time_base));
    }
}

void ReadStage::read() {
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
        } else {
            for (InputStream& more : moreAudio_) {
                if (packet_->stream_index == more.stream->index) {
                    target = &more;
                }
            }
        }
        if (!target) {
            for (std::size_t i = 0; i < subtitleStreams_.size(); ++i) {
                if (packet_->stream_index == subtitleStreams_[i]) {
                    output_.writeSubtitle(i, *packet_, subtitleOffsets_[i]);
                }
            }
        }
        // Pictures wait for the sound's start (see ReadStage), up to a bound.
        if (picturesWait_ && target == &*video_) {
            if (heldPictureBytes_ + static_cast<std::size_t>(packet_->size) <= kHeldPictureBytes) {
                Packet held = makePacket();
                av_packet_move_ref(held.get(), packet_.get());
                heldPictureBytes_ += static_cast<std::size_t>(held->size);
                heldPictures_.push_back(std::move(held));
                continue;
            }
            letPicturesGo();
        }
        if (target) {
            decode(*target, packet_.get());
        }
        av_packet_unref(packet_.get());
        if (picturesWait_ && soundStarted_) {
            letPicturesGo();
        }
    }
}

void ReadStage::letPicturesGo() {
    picturesWait_ = false;
    std::deque<Packet> held = std::move(heldPictures_);
    heldPictures_.clear();
    heldPictureBytes_ = 0;
    for (Packet& packet : held) {
        if (abandoned_ || control_.stopped()) {
            return;
        }
        decode(*video_, packet.get());
    }
}

void ReadStage::finish() {
    // Pictures still waiting for the sound's start wait for the last of the sound.
    const bool soundFirst = picturesWait_;
    if (soundFirst && !abandoned_) {
        decode(*audio_, nullptr);
        if (!heldSound_.empty() && !abandoned_) {
            releaseSound(*audio_);
        }
    }
    if (picturesWait_ && !abandoned_) {
        letPicturesGo();
    }
    for (InputStream* in : {video_ ? &*video_ : nullptr, audio_ ? &*audio_ : nullptr}) {
        if (!in || abandoned_) {
            continue;
        }
        const bool sound = in == (audio_ ? &*audio_ : nullptr);
        if (!(sound && soundFirst)) {
            decode(*in, nullptr);
        }
        if (sound && !heldSound_.empty() && !abandoned_) {
            releaseSound(*in);
        }
        if (in->chain && !abandoned_) {
            in->chain->close(in->endPts);
            drain(*in);
        }
    }
    for (InputStream& more : moreAudio_) {
        if (abandoned_) {
            return;
        }
        decode(more, nullptr);
        if (more.chain && !abandoned_) {
            more.chain->close(more.endPts);
            drain(more);
        }
    }
}

void ReadStage::passCopied(InputStream& in, const AVPacket& packet) {
    Packet copy = makePacket();
    check(av_packet_ref(copy.get(), &packet), "Copied packet");
    if (copy->pts != AV_NOPTS_VALUE) {
        copy->pts -= in.offset;
    }
    if (copy->dts != AV_NOPTS_VALUE) {
        copy->dts -= in.offset;
    }
    StageQueue& queue = &in == (video_ ? &*video_ : nullptr) ? videoQueue_ : audioQueue_;
    if (!queue.push(StageItem{Frame{}, in.track, std::move(copy)})) {
        abandoned_ = true;
        return;
    }
    ++framesOut_;
}

void ReadStage::decode(InputStream& in, const AVPacket* packet) {
    if (in.copy) {
        if (packet) {
            passCopied(in, *packet);
        }
        return;
    }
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
        } else if (watchedSound(in)) {
            audioFrame(in, frame_.get());
        } else if (frame_->sample_rate > 0 && frame_->ch_layout.nb_channels > 0 &&
                   frame_->nb_samples > 0) {
            passSound(in, frame_.get());
        }
        av_frame_unref(frame_.get());
        if (abandoned_) {
            return;
        }
    }
}

void ReadStage::videoFrame(InputStream& in, AVFrame* frame) {
    if (!sizeIsSane(frame->width, frame->height)) {
        return;
    }
    const AVRational tb = in.stream->time_base;
    int64_t pts = frame->best_effort_timestamp;
    const bool damaged = pts != AV_NOPTS_VALUE && in.nextPts != AV_NOPTS_VALUE &&
                         std::fabs((static_cast<double>(pts) - static_cast<double>(in.nextPts)) *
                                   av_q2d(tb)) > kTimestampErrorSeconds;
    if (pts == AV_NOPTS_VALUE || damaged) {
        pts = in.nextPts != AV_NOPTS_VALUE ? in.nextPts : in.offset;
    }
    int64_t duration = frame->pkt_duration;
    if (duration <= 0) {
        const AVRational rate =
            summary_.frameRate.num > 0 ? summary_.frameRate : plan_.video->frameRate;
        duration = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), tb));
    }
    if (picturesFromZero_) {
        // The sound's start was damaged: this first picture starts the output, and the sound
        // with it.
        picturesFromZero_ = false;
        in.offset = pts;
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

int64_t ReadStage::sourceSamples(const InputStream& in, const AVFrame& frame) const {
    if (frame.best_effort_timestamp == AV_NOPTS_VALUE) {
        return AV_NOPTS_VALUE;
    }
    return av_rescale_q(frame.best_effort_timestamp - in.offset, in.stream->time_base,
                        AVRational{1, frame.sample_rate});
}

void ReadStage::audioFrame(InputStream& in, AVFrame* frame) {
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 || frame->nb_samples <= 0) {
        return;
    }
    const int rate = frame->sample_rate;
    const int64_t at = sourceSamples(in, *frame);
    if (heldSound_.empty() && soundStarted_) {
        const int64_t drift =
            at != AV_NOPTS_VALUE && in.nextPts != AV_NOPTS_VALUE ? at - in.nextPts : 0;
        if (soundDamaged_ || !outOfStep(drift, rate)) {
            passSound(in, frame);
            return;
        }
        if (leaps(drift, rate)) {
            soundDamaged_ = true;
            passSound(in, frame);
            return;
        }
        // Off the count: a real gap or repetition, or damage. Held back until that shows.
        soundAnchor_ = in.nextPts;
        heldBreak_ = true;
        heldSteady_ = 0;
    } else if (at != AV_NOPTS_VALUE && heldEnd_ != AV_NOPTS_VALUE && rate == heldRate_ &&
               outOfStep(at - heldEnd_, rate)) {
        // Held sound that leaves its count a second time before it ran in step for long, or
        // leaps, is damaged. Its first break (at the start) may be a real gap or repetition.
        if (heldBreak_ || leaps(at - heldEnd_, rate)) {
            soundDamaged_ = true;
        }
        heldBreak_ = true;
        heldSteady_ = 0;
    }
    if (at != AV_NOPTS_VALUE) {
        heldEnd_ = at;
    }
    if (heldEnd_ != AV_NOPTS_VALUE) {
        heldEnd_ += frame->nb_samples;
    }
    heldRate_ = rate;
    heldSamples_ += frame->nb_samples;
    heldSteady_ += frame->nb_samples;
    Frame held = makeFrame();
    av_frame_move_ref(held.get(), frame);
    heldSound_.push_back(std::move(held));
    if (heldSoundDecided(rate)) {
        releaseSound(in);
    }
}

bool ReadStage::heldSoundDecided(int sampleRate) const {
    if (!soundDamaged_) {
        return static_cast<double>(heldSteady_) / sampleRate >= kSoundSettleSeconds;
    }
    const double held = static_cast<double>(heldSamples_) / sampleRate;
    // Damaged midway, counting goes on from where the sound was; damaged at its start, it starts
    // with the first converted picture (generated ones start at 0).
    const bool pictureKnown = !video_ || picturesWait_ || firstPicture_ != AV_NOPTS_VALUE;
    return soundStarted_ || pictureKnown || held >= kSoundWaitForPictureSeconds;
}

void ReadStage::releaseSound(InputStream& in) {
    std::vector<Frame> held = std::move(heldSound_);
    heldSound_.clear();
    heldSamples_ = 0;
    heldSteady_ = 0;
    heldEnd_ = AV_NOPTS_VALUE;
    heldBreak_ = false;
    if (soundDamaged_) {
        int64_t start = soundAnchor_;
        if (!soundStarted_) {
            start = 0;
            if (picturesWait_) {
                picturesFromZero_ = true;
            } else if (firstPicture_ != AV_NOPTS_VALUE) {
                start = av_rescale_q(firstPicture_, videoTimeBase_,
                                     AVRational{1, held.front()->sample_rate});
            }
        }
        in.nextPts = start;
    }
    soundStarted_ = true;
    for (Frame& frame : held) {
        if (abandoned_) {
            return;
        }
        passSound(in, frame.get());
    }
}

void ReadStage::passSound(InputStream& in, AVFrame* frame) {
    const int64_t at = sourceSamples(in, *frame);
    int64_t pts;
    int64_t gap = 0;  // samples the source skips before this frame
    if ((soundDamaged_ && watchedSound(in)) || at == AV_NOPTS_VALUE) {
        pts = in.nextPts != AV_NOPTS_VALUE ? in.nextPts : 0;  // by the count
    } else {
        pts = at;
        // A disc's sound runs without a break (AudioPlan::countedTimestamps).
        if (plan_.audio->countedTimestamps && in.nextPts != AV_NOPTS_VALUE) {
            const int64_t drift = pts - in.nextPts;
            if (!outOfStep(drift, frame->sample_rate)) {
                pts = in.nextPts;  // a container's rounding
            } else if (drift < 0) {
                return;  // sound the source gave already
            } else {
                gap = drift;
            }
        }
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

bool ReadStage::fillSoundGap(InputStream& in, const AVFrame& like, int64_t from, int64_t to) {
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

void ReadStage::restartChainIfChanged(InputStream& in, const AVFrame& frame) {
    if (in.chain && !in.chain->accepts(frame)) {
        in.chain->close(frame.pts);
        drain(in);
        in.chain.reset();
        in.endPts = 0;
    }
}

void ReadStage::drain(InputStream& in) {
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
            // Pictures that keep their own timestamps (VideoPlan::timeBase) may meet on one
            // tick of the encoder's time base: the later ones are left out, as an encoder
            // takes one picture a tick.
            if (plan_.video->timeBase.num > 0 && lastPicture_ != AV_NOPTS_VALUE &&
                out->pts <= lastPicture_) {
                continue;
            }
            lastPicture_ = out->pts;
            out->pict_type = AV_PICTURE_TYPE_NONE;
            out->sample_aspect_ratio = plan_.video->sampleAspect;
            if (firstPicture_ == AV_NOPTS_VALUE) {
                firstPicture_ = out->pts;
            }
        }
        ++framesOut_;
        // Where this frame ends: the generated stream is brought up to there.
        const int64_t end = out->pts + (video ? 1 : out->nb_samples);
        if (!(video ? videoQueue_ : audioQueue_).push(StageItem{std::move(out), in.track, {}})) {
            abandoned_ = true;
            return;
        }
        fill(end, target);
    }
}

void ReadStage::fill(int64_t end, AVRational timeBase) {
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
        if (!(video ? videoQueue_ : audioQueue_).push(StageItem{std::move(frame), 0, {}})) {
            abandoned_ = true;
            return;
        }
    }
}

}  // namespace tavero::engine::ffmpeg
