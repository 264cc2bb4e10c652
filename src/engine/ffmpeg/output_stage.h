// The writing end of a conversion: the opened encoders and the container they feed. Building one
// from a plan is also how SetOutputFile checks that the options can be applied: the encoders are
// opened and the container's header is written into memory.
//
// Streams, in the container's order: the pictures, one sound track for each of the plan's sound
// tracks (or one for generated sound), then the plan's subtitle tracks. Each keeps its source
// track's language and title; the first sound track is marked default.
//
// Threads: the video encoder and the sound encoders may each be driven by a thread of its own
// (one thread for the pictures, one for every sound track), and the subtitles by a third;
// writing into the container and the figures below are shared under a lock. finish() is called
// once all of them have stopped.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ffmpeg/av_handles.h"
#include "engine/ffmpeg/output_plan.h"

namespace tavero::engine::ffmpeg {

class OutputStage {
  public:
    // Opens the encoders and the container and writes the header, to the file `path` or, when
    // `path` is empty, into memory. Throws MediaError when any part refuses the plan.
    OutputStage(const OutputPlan& plan, const std::string& path);

    AVCodecContext* videoEncoder() const { return video_.encoder.get(); }
    // The first sound track's encoder; every sound track's is set up alike.
    AVCodecContext* audioEncoder() const {
        return audio_.empty() ? nullptr : audio_.front().encoder.get();
    }

    // Encodes a frame (nullptr drains the encoder) and writes the packets it gives. Nothing
    // happens for a stream the plan does not have. For sound, `track` counts the output's sound
    // tracks from 0; nullptr drains every sound track's encoder.
    void encodeVideo(const AVFrame* frame);
    void encodeAudio(const AVFrame* frame, int track = 0);
    // Writes a packet of the plan's subtitle track `index`, as it is or converted as the plan
    // says; its timestamps are the source stream's, and `offset` (in the same time base) is
    // where the output's time starts. Lines before that start and damaged ones are left out.
    void writeSubtitle(std::size_t index, const AVPacket& packet, int64_t offset);
    // Writes a packet of a stream the plan copies (the pictures, or sound track `track`) as it
    // is; its timestamps are the source stream's, from the output's start. Takes the packet's
    // data and leaves it empty. A picture counts as a frame.
    void copyPacket(AVPacket* packet, bool video, int track = 0);
    // Drains both encoders and writes the trailer; the file is complete afterwards.
    void finish();

    // Frames given to the video encoder: for the thread that drives it.
    int videoFrames() const { return videoFrames_; }
    int64_t bytesWritten() const;
    int64_t writtenUs() const;

  private:
    // One output stream and the encoder that feeds it; used by one thread at a time.
    struct Stream {
        CodecContext encoder;             // null for a copied stream
        AVRational copiedTimeBase{0, 1};  // a copied stream's packets'
        AVStream* stream = nullptr;
        Packet packet;
        int64_t lastDts = INT64_MIN;
    };

    // A subtitle track: copied, or decoded and encoded again into the container's form.
    struct SubtitleStream {
        CodecContext decoder;  // null when copied
        CodecContext encoder;
        AVStream* stream = nullptr;
        AVRational sourceTimeBase{1, AV_TIME_BASE};
        Packet packet;
        std::vector<uint8_t> buffer;  // an encoded line
    };

    void encode(Stream& out, const AVFrame* frame);
    void write(Stream& out);
    void writeSubtitlePacket(AVPacket* packet, const AVStream* stream);
    // Writes `packet` into the container under the lock and unreferences it; the output time
    // moves on to `endUs` when that is later.
    void interleave(AVPacket* packet, int64_t endUs);
    void applyExtraOptions(const OptionList& options, bool copying);
    // A stream of the container that holds `copy`'s packets as they are.
    AVStream* newCopiedStream(const StreamCopy& copy, uint32_t codecTag);
    void openSubtitle(const SubtitlePlan& plan);

    OutputContext muxer_;
    Stream video_;
    std::vector<Stream> audio_;
    std::vector<SubtitleStream> subtitles_;
    int videoFrames_ = 0;
    mutable std::mutex muxerMutex_;  // the container, its output and writtenUs_
    int64_t writtenUs_ = 0;
    int64_t finalBytes_ = 0;  // the output's size once finish() has closed it
    bool finished_ = false;
};

}  // namespace tavero::engine::ffmpeg
