// The writing end of a conversion: the opened encoders and the container they feed. Building one
// from a plan is also how SetOutputFile checks that the options can be applied: the encoders are
// opened and the container's header is written into memory.
#pragma once

#include <cstdint>
#include <string>

#include "engine/ffmpeg/av_handles.h"
#include "engine/ffmpeg/output_plan.h"

namespace tavero::engine::ffmpeg {

class OutputStage {
  public:
    // Opens the encoders and the container and writes the header, to the file `path` or, when
    // `path` is empty, into memory. Throws MediaError when any part refuses the plan.
    OutputStage(const OutputPlan& plan, const std::string& path);

    AVCodecContext* videoEncoder() const { return video_.get(); }
    AVCodecContext* audioEncoder() const { return audio_.get(); }

    // Encodes a frame (nullptr drains the encoder) and writes the packets it gives.
    void encodeVideo(const AVFrame* frame);
    void encodeAudio(const AVFrame* frame);
    // Drains both encoders and writes the trailer; the file is complete afterwards.
    void finish();

    int videoFrames() const { return videoFrames_; }
    int64_t bytesWritten() const;
    int64_t writtenUs() const { return writtenUs_; }

  private:
    void encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame, int64_t* lastDts);
    void applyExtraOptions(const OptionList& options);

    OutputContext muxer_;
    CodecContext video_;
    CodecContext audio_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    Packet packet_;
    int videoFrames_ = 0;
    int64_t writtenUs_ = 0;
    int64_t videoLastDts_ = INT64_MIN;
    int64_t audioLastDts_ = INT64_MIN;
    bool finished_ = false;
};

}  // namespace tavero::engine::ffmpeg
