// The writing end of a conversion: the opened encoders and the container they feed. Building one
// from a plan is also how SetOutputFile checks that the options can be applied: the encoders are
// opened and the container's header is written into memory.
//
// Threads: the video and the audio encoder may each be driven by a thread of its own (one thread
// per stream); writing into the container and the figures below are shared under a lock.
// finish() is called once both have stopped encoding.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/ffmpeg/av_handles.h"
#include "engine/ffmpeg/output_plan.h"

namespace tavero::engine::ffmpeg {

class OutputStage {
  public:
    // Opens the encoders and the container and writes the header, to the file `path` or, when
    // `path` is empty, into memory. Throws MediaError when any part refuses the plan.
    OutputStage(const OutputPlan& plan, const std::string& path);

    AVCodecContext* videoEncoder() const { return video_.encoder.get(); }
    AVCodecContext* audioEncoder() const { return audio_.encoder.get(); }

    // Encodes a frame (nullptr drains the encoder) and writes the packets it gives. Nothing
    // happens for a stream the plan does not have.
    void encodeVideo(const AVFrame* frame);
    void encodeAudio(const AVFrame* frame);
    // Drains both encoders and writes the trailer; the file is complete afterwards.
    void finish();

    // Frames given to the video encoder: for the thread that drives it.
    int videoFrames() const { return videoFrames_; }
    int64_t bytesWritten() const;
    int64_t writtenUs() const;

  private:
    // One output stream and the encoder that feeds it; used by one thread at a time.
    struct Stream {
        CodecContext encoder;
        AVStream* stream = nullptr;
        Packet packet;
        int64_t lastDts = INT64_MIN;
    };

    void encode(Stream& out, const AVFrame* frame);
    void write(Stream& out);
    void applyExtraOptions(const OptionList& options);

    OutputContext muxer_;
    Stream video_;
    Stream audio_;
    int videoFrames_ = 0;
    mutable std::mutex muxerMutex_;  // the container, its output and writtenUs_
    int64_t writtenUs_ = 0;
    int64_t finalBytes_ = 0;  // the output's size once finish() has closed it
    bool finished_ = false;
};

}  // namespace tavero::engine::ffmpeg
