// The conversion between decoded frames and what an encoder takes: frame rate, picture size and
// pixel format for video; volume, sample rate, sample format, channel layout and frame size for
// audio. A filter graph from a buffer source to a buffer sink; a step that is not needed (same
// size, same format, same rate) is left out, so nothing is converted for nothing.
//
// One chain is used by one thread at a time. Building and feeding it throw MediaError when the
// filters refuse (media_error.h).
#pragma once

#include <functional>
#include <string>

#include "engine/ffmpeg/av_handles.h"
#include "engine/ffmpeg/output_plan.h"

namespace tavero::engine::ffmpeg {

class FilterChain {
  public:
    // For video frames like `first` (timestamps in `timeBase`) becoming what `plan` asks;
    // `sourceRate` is the source's nominal frame rate (0/1 when unknown). The frames are first
    // turned by `turn`, so `plan`'s size applies to the pictures as shown.
    static FilterChain forVideo(const AVFrame& first, AVRational timeBase, const VideoPlan& plan,
                                AVRational sourceRate, const UprightTurn& turn);
    // For audio frames like `first` (timestamps in 1/sample rate). `frameSize` > 0 makes the
    // sink hand out frames of exactly that many samples (the last one may be shorter).
    static FilterChain forAudio(const AVFrame& first, const AudioPlan& plan, int frameSize);

    // Whether a frame has the parameters this chain was built for.
    bool accepts(const AVFrame& frame) const;
    // Feeds a frame (its references move into the chain).
    void push(AVFrame* frame);
    // Ends the input; `pts` (in the input time base) is where the stream ends.
    void close(int64_t pts);
    // The next converted frame into `out`; false when none is ready yet or the end was reached.
    bool pull(AVFrame* out);
    AVRational outputTimeBase() const;

  private:
    FilterChain() = default;
    void build(const char* source, const std::string& sourceArgs, const std::string& filters,
               const char* sink, const std::function<void(AVFilterContext*)>& constrainSink);
    // How a failure of this chain starts, in a user's words ("The sound conversion failed").
    std::string failureSubject() const;

    FilterGraph graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    bool video_ = false;
    int width_ = 0;
    int height_ = 0;
    int format_ = -1;
    int sampleRate_ = 0;
    int channels_ = 0;
};

}  // namespace tavero::engine::ffmpeg
