// Opening a source file: for probing (fast, header only where the container allows it) and for
// conversion (full stream analysis), with the facts the rest of the engine needs.
#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ffmpeg/av_handles.h"

namespace tavero::engine::ffmpeg {

// Frames larger than this in either direction, or with more pixels than kMaxPixels, are refused:
// a damaged or hostile header must not make the engine allocate gigabytes.
inline constexpr int kMaxDimension = 16384;
inline constexpr int64_t kMaxPixels = int64_t{8192} * 8192;

// How a stream's decoded pictures are turned to show as its display matrix asks (a phone
// filming upright stores its pictures on their side and says so in the matrix).
struct UprightTurn {
    // Filters for the filter graph ("transpose=clock", "hflip,vflip"); empty when the pictures
    // are stored as they are shown, or turned by an angle other than a multiple of 90 degrees.
    std::string filters;
    bool swapsAxes = false;  // a quarter turn: the shown width is the stored height
};

// The turn that shows `stream` upright, read from its display matrix as the ffmpeg command's
// automatic rotation reads it.
UprightTurn uprightTurn(const AVStream* stream);

// A sound or subtitle track of the source, as the output keeps it.
struct SourceTrack {
    int index = -1;  // in the container
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::string language;                  // its "language" tag; empty when it has none
    std::string title;                     // its "title" tag
    int disposition = 0;                   // AV_DISPOSITION_* flags
    AVRational timeBase{1, AV_TIME_BASE};  // its packets' timestamps
    // Its codec parameters (extradata included), for a subtitle track that is copied or
    // decoded; null for sound tracks.
    std::shared_ptr<const AVCodecParameters> parameters;
};

// The picture facts are those of the pictures as shown, once turned upright: for a quarter
// turn, width and height are the stored height and width and the sample aspect is inverted.
struct SourceSummary {
    int videoStream = -1;  // index in the container, -1 when none is converted
    int audioStream = -1;
    int width = 0;  // as shown
    int height = 0;
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    AVRational sampleAspect{0, 1};      // as shown
    UprightTurn turn;                   // from the stored pictures to the shown ones
    AVRational frameRate{0, 1};         // the stream's real frame rate; 0/1 when unknown
    AVRational averageFrameRate{0, 1};  // its pictures over its length; 0/1 when unknown
    AVRational timeBase{0, 1};          // of the stream's timestamps
    int sampleRate = 0;
    int channels = 0;
    AVSampleFormat sampleFmt = AV_SAMPLE_FMT_NONE;
    int64_t durationUs = -1;  // -1 when the container gives none
    // The converted picture stream's and sound track's codec parameters as stored (extradata,
    // profile, level, stored size, pixel format), for copying them as they are; null when none.
    std::shared_ptr<const AVCodecParameters> videoParameters;
    std::shared_ptr<const AVCodecParameters> audioParameters;
    AVRational audioTimeBase{0, 1};  // of the sound track's timestamps
    // Their bitrates in bit/s, from the stream or its "BPS" tag; 0 when the source does not say.
    int64_t videoBitRate = 0;
    int64_t audioBitRate = 0;
    // Every sound track that can be converted, in the source's order; audioStream is among
    // them: the one marked default, else the first.
    std::vector<SourceTrack> soundTracks;
    // Every subtitle track, in the source's order.
    std::vector<SourceTrack> subtitleTracks;
};

struct OpenedSource {
    InputContext context;
    SourceSummary summary;
};

// Opens `path`'s container (`formatName` empty: detect it) with the demuxer options `options`
// (may be null), reading its header only. Only regular files are opened (links are followed):
// FFmpeg would wait for a writer on a named pipe and could read a device or a socket without
// end, on the thread that asked. Throws MediaError, its message the whole reason in words a user
// can act on, when the format is unknown or the file is no regular file or cannot be read.
InputContext openInput(const std::string& path, const std::string& formatName,
                       AVDictionary** options);

// Opens a source for conversion, with full stream analysis. Throws MediaError as openInput
// does, and when the file holds no audio or video stream that can be decoded.
OpenedSource openSource(const std::string& path, const std::string& formatName);

// Duration of an opened container in microseconds, from its header or its streams; -1 if none.
int64_t containerDurationUs(const AVFormatContext* ctx);

// The real frame rate of a stream (r_frame_rate, else the average); 0/1 when unknown.
AVRational streamFrameRate(const AVStream* stream);

// True for a video stream that carries moving pictures (not an attached cover picture).
bool isMovingVideo(const AVStream* stream);

bool sizeIsSane(int width, int height);

}  // namespace tavero::engine::ffmpeg
