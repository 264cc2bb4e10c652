// The reading end of a conversion: demuxes the source, decodes it and converts the frames to
// what the encoders take, and hands them to the encoders through one bounded queue per stream.
//
// An output that must carry a stream the source does not give (a disc) gets it from here too:
// black pictures or silence, made in step with the stream the source gives, up to its end, and
// handed to the same queue as a converted stream's frames would be.
//
// Ownership: the stage owns its decoders, filter chains and frames. The source, the plan, the
// run control and the queues are the caller's and must outlive it; the source is only read.
//
// Threads: it is built on the calling thread once the output stage is open (it takes the
// encoders' time bases and frame sizes from it). run() then goes on a thread of its own, and
// stoppedEarly() is read once that thread has been joined. The queues and the run control are
// the only things it shares with the other stages while it runs.
//
// It runs a little below normal priority, and so do the decoder's own worker threads, which it
// creates: the encoders are nearly always the slower side, and their work has parts that use
// only one processor (audio, the single-threaded steps of each picture). Behind them in
// priority, decoding fills those moments instead of competing with the encoders' worker threads,
// and the queues keep it from falling behind: when the encoders run dry, nothing of ours is left
// to compete with it.
//
// Damaged sound timing: sound whose timestamps leave its sample count (a gap, a repetition) is
// held back until they run in step with the count again for a moment; a real gap or repetition
// does, and is then treated as the plan says. Timestamps that leave the count again meanwhile,
// or leap further than any real gap, are damaged: from there on the sound is re-timed by its
// sample count, every sample kept and none made up. The sound's start is held back the same
// way, and the pictures wait for it undecoded (up to a bound): sound found damaged at its
// start starts with the first picture, and both start the output, whatever the damaged
// timestamps made the source's start. soundRetimed() tells, once run() has returned.
//
// Failure: the constructor and run() throw MediaError (std::bad_alloc when memory runs out).
// After a throw from run() no end item has been pushed; the caller records the failure and
// closes the queues, which makes the other stages give up. Damaged packets and frames of the
// source are skipped, not failures. A queue closed by another stage ends run() quietly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "engine/ffmpeg/av_handles.h"
#include "engine/ffmpeg/filter_chain.h"
#include "engine/ffmpeg/frame_queue.h"
#include "engine/ffmpeg/output_plan.h"
#include "engine/ffmpeg/run_control.h"
#include "engine/ffmpeg/source.h"

namespace tavero::engine::ffmpeg {

class OutputStage;

// A decoded frame on its way to an encoder; an empty one marks the end of the stream (of every
// sound track, on the sound queue).
struct StageItem {
    Frame frame;
    int track = 0;  // the output's sound track it belongs to, counted from 0
    // Instead of a frame: a packet of a stream the plan copies, its timestamps from the
    // output's start.
    Packet packet;
};

using StageQueue = BoundedQueue<StageItem>;

// One source stream being read: its decoder, the chain that converts its frames, and where its
// timestamps stand. Defined outside ReadStage so that it is complete where ReadStage holds it
// in an optional.
struct InputStream {
    AVStream* stream = nullptr;
    CodecContext decoder;
    std::optional<FilterChain> chain;
    int64_t offset = 0;                // the container's start time, in the stream's time base
    int64_t nextPts = AV_NOPTS_VALUE;  // where the next frame is expected (video: stream
                                       // time base; audio: samples)
    int64_t endPts = 0;                // end of the latest frame, in the chain's input time base
    int track = 0;                     // sound: the output's track it becomes
    bool copy = false;                 // its packets go to the output as they are
};

class ReadStage {
  public:
    // Prepares reading `source` for `plan`, whose encoders `output` has opened; the streams the
    // plan does not convert are not even read.
    ReadStage(OpenedSource& source, const OutputPlan& plan, OutputStage& output,
              RunControl& control, StageQueue& videoQueue, StageQueue& audioQueue);

    // Whether the encoders get pictures, sound: converted or generated.
    bool hasVideo() const { return video_.has_value() || fillsVideo(); }
    bool hasAudio() const { return audio_.has_value() || fillsAudio(); }

    // Runs the stage to the source's end or until the run is stopped, then ends each stream's
    // queue with an end item. The sound queue gets one even without sound when there are no
    // pictures either, since the calling thread then waits on it.
    void run();

    // Whether reading ended because the run was stopped rather than at the source's end.
    bool stoppedEarly() const { return stoppedEarly_; }
    // Whether the source's sound timing was found damaged, and the sound re-timed.
    bool soundRetimed() const { return soundDamaged_; }

  private:
    // One decoded stream of the source.
    bool fillsVideo() const { return filler_ && fillType_ == AVMEDIA_TYPE_VIDEO; }
    bool fillsAudio() const { return filler_ && fillType_ == AVMEDIA_TYPE_AUDIO; }

    void openDecoders();
    void read();
    void finish();
    // Feeds a packet (nullptr: the end) and passes on every frame it gives. Damaged data is
    // skipped, as the converter does.
    void decode(InputStream& in, const AVPacket* packet);
    // Hands a packet of a copied stream on to its queue, its timestamps from the output's start.
    void passCopied(InputStream& in, const AVPacket& packet);
    void videoFrame(InputStream& in, AVFrame* frame);
    // Passes sound on, or holds it back while its timestamps are in doubt (see above).
    void audioFrame(InputStream& in, AVFrame* frame);
    // Whether `in` is the sound track whose timing is watched (the first of the plan's).
    bool watchedSound(const InputStream& in) const { return audio_ && &in == &*audio_; }
    // Whether the sound held back can be let go: its timestamps ran in step long enough, or they
    // are damaged and where to count from is known.
    bool heldSoundDecided(int sampleRate) const;
    // Passes on the sound held back, re-timed by its count when it was found damaged.
    void releaseSound(InputStream& in);
    // Decodes the pictures that waited for the sound's start, and the later ones as they come.
    void letPicturesGo();
    // Gives a frame of sound its timestamp and passes it through the chain.
    void passSound(InputStream& in, AVFrame* frame);
    // The frame's timestamp in samples from the container's start; AV_NOPTS_VALUE if none.
    int64_t sourceSamples(const InputStream& in, const AVFrame& frame) const;
    // Passes silence like `like` through the chain from `from` to `to` (in samples), a second at
    // a time, so that the encoders take it as it comes and memory stays bounded whatever the
    // gap. False when the run was stopped or abandoned meanwhile.
    bool fillSoundGap(InputStream& in, const AVFrame& like, int64_t from, int64_t to);
    // A stream whose picture size or sample layout changes midway gets a new chain; what the
    // old one still holds is passed on first.
    void restartChainIfChanged(InputStream& in, const AVFrame& frame);
    void drain(InputStream& in);
    // Hands out generated frames (if any stream is generated) until they reach `end`, in
    // `timeBase`, or the run is stopped.
    void fill(int64_t end, AVRational timeBase);

    AVFormatContext* input_;
    const SourceSummary& summary_;
    const OutputPlan& plan_;
    RunControl& control_;
    StageQueue& videoQueue_;
    StageQueue& audioQueue_;
    OutputStage& output_;
    Packet packet_;
    Frame frame_;
    std::optional<InputStream> video_;
    std::optional<InputStream> audio_;
    std::deque<InputStream> moreAudio_;  // the plan's further sound tracks
    // The plan's subtitle tracks: their source streams and where the output's time starts in
    // each one's time base.
    std::vector<int> subtitleStreams_;
    std::vector<int64_t> subtitleOffsets_;
    Frame filler_;  // the black picture or silence of a generated stream, if any
    AVMediaType fillType_ = AVMEDIA_TYPE_UNKNOWN;
    int64_t fillPts_ = 0;  // the next generated frame's timestamp, in its encoder's time base
    AVRational videoTimeBase_{1, 25};
    AVRational audioTimeBase_{1, 44100};
    int audioFrameSize_ = 0;
    int64_t framesOut_ = 0;
    bool abandoned_ = false;
    bool stoppedEarly_ = false;
    // Sound held back while its timestamps are in doubt: how many samples, how many since they
    // last left the count, whether they did, and where the last held frame ends by its
    // timestamp (at its sample rate).
    std::vector<Frame> heldSound_;
    int64_t heldSamples_ = 0;
    int64_t heldSteady_ = 0;
    bool heldBreak_ = false;
    int64_t heldEnd_ = AV_NOPTS_VALUE;
    int heldRate_ = 0;
    // Where counting goes on should sound held back midway prove damaged (samples), and
    // whether any sound has been let go yet (its start is placed then).
    int64_t soundAnchor_ = 0;
    bool soundStarted_ = false;
    // The first and the last converted picture's timestamps, in its encoder's time base.
    int64_t firstPicture_ = AV_NOPTS_VALUE;
    int64_t lastPicture_ = AV_NOPTS_VALUE;
    // The pictures' packets, held undecoded while the sound's start is in doubt, and their
    // size; whether the first picture to come starts the output (the sound's start was
    // damaged).
    std::deque<Packet> heldPictures_;
    std::size_t heldPictureBytes_ = 0;
    bool picturesWait_ = false;
    bool picturesFromZero_ = false;
    // The sound's timing was found damaged: from then on it is counted.
    bool soundDamaged_ = false;
};

}  // namespace tavero::engine::ffmpeg
