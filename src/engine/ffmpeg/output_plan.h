// Turning a task's TOutputOptions into a concrete plan: which container, which encoders, and the
// exact picture and sound parameters each encoder gets. The fields mean what the FFmpeg
// converter's options of the same role mean ("vcodec", "b", "r", "s", "aspect", "vtag", "vn",
// "acodec", "ab", "ar", "ac", "vol", "target"); the disc targets apply the converter's presets.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/ffmpeg/keep_metadata.h"
#include "engine/ffmpeg/source.h"

namespace tavero::engine::ffmpeg {

using OptionList = std::vector<std::pair<std::string, std::string>>;

// A source stream the output holds as it is: its codec parameters and the time base of its
// packets' timestamps.
struct StreamCopy {
    std::shared_ptr<const AVCodecParameters> parameters;
    AVRational timeBase{1, AV_TIME_BASE};
};

struct VideoPlan {
    const AVCodec* encoder = nullptr;
    int width = 0;
    int height = 0;
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    AVRational frameRate{25, 1};
    // 0/1: the pictures come at frameRate, one tick of 1/frameRate each. Otherwise they keep the
    // source's timestamps, in this time base, and come as often as the source's do (a source
    // whose rate varies); frameRate is then their average.
    AVRational timeBase{0, 1};
    AVRational sampleAspect{0, 1};  // 0/1: unknown, as in the source
    int64_t bitRate = 0;            // 0: the encoder's default
    int gopSize = -1;               // -1: the encoder's default
    int64_t maxRate = 0;
    int64_t minRate = 0;
    int bufferSize = 0;
    uint32_t codecTag = 0;  // 0: the container's own tag
    // The source's pictures, as shown, of this size are cut to width x height by leaving out
    // their last column and/or line instead of being scaled; 0x0: no cut (pictures of another
    // size are scaled to width x height as usual).
    int cropFromWidth = 0;
    int cropFromHeight = 0;
    OptionList options;  // encoder options ("strict", private options)
    // The source gives no pictures to convert, but the output needs them (a disc): the
    // conversion makes black ones for as long as the sound lasts.
    bool generated = false;
    // The source's pictures already are what the plan asks for: their packets are copied as
    // they are (copyFittingStreams) and the encoder is not opened.
    std::optional<StreamCopy> copy;
};

struct AudioPlan {
    const AVCodec* encoder = nullptr;
    int sampleRate = 0;
    AVChannelLayout layout{};
    AVSampleFormat sampleFmt = AV_SAMPLE_FMT_NONE;
    int64_t bitRate = 0;
    std::optional<double> volume;  // gain factor; none: samples untouched
    OptionList options;
    // The source gives no sound to convert, but the output needs it (a disc): the conversion
    // makes silence for as long as the pictures last.
    bool generated = false;
    // The sound runs without a break, its timestamps counting the samples: the source's
    // timestamps count only where the sound really skips (silence fills the gap) or repeats
    // (left out), not where they are damaged (read_stage.h). A disc's muxer and its authoring
    // tools refuse the jitter of the source's.
    bool countedTimestamps = false;
    // The source's one sound track already is what the plan asks for: copied as it is.
    std::optional<StreamCopy> copy;
};

// A subtitle track of the source as the output keeps it: copied as it is, or converted into
// the container's own form of text subtitles.
struct SubtitlePlan {
    SourceTrack source;
    AVCodecID codec = AV_CODEC_ID_NONE;  // what the output holds
    bool copy = false;                   // its packets as they are; else decoded and encoded
};

struct OutputPlan {
    const AVOutputFormat* format = nullptr;
    std::optional<VideoPlan> video;
    std::optional<AudioPlan> audio;
    // The source's sound tracks `audio` converts, each into an output track of its own, in the
    // output's order: the source's default track (else its first) first, then the others in the
    // source's order. Empty when the sound is generated or there is none.
    std::vector<SourceTrack> soundTracks;
    // The source's subtitle tracks the output keeps, in the source's order.
    std::vector<SubtitlePlan> subtitles;
    int packetSize = 0;       // 0: the muxer's default
    OptionList muxerOptions;  // "muxrate", "preload"
    OptionList extraOptions;  // ExtOptions lines for any component that knows them
    // What the plan changed of the asked options to fit the encoder or the device, one sentence
    // each ("The MP3 encoder cannot use 54000 Hz: 48000 Hz is used").
    std::vector<std::string> notes;
    // What the output keeps of the source besides its pictures and sound (keep_metadata.h):
    // filled in from the opened source once the plan is made.
    KeptMetadata kept;
};

// Builds the plan for converting `source` into `outputPath`. Throws MediaError, its message a
// sentence for the user, when the options cannot be applied (unknown encoder or container,
// malformed value, a value the encoder does not support, a container that cannot hold the
// codec, nothing to write).
OutputPlan planOutput(const SourceSummary& source, const std::string& outputPath,
                      const TOutputOptions& options);

// The installed encoder for a name the program sends. Names of an older FFmpeg generation that
// the libraries no longer have map to the installed encoder of the same codec ("libfaac" gives
// the native AAC encoder); a codec name ("h264", "amr_nb") gives that codec's encoder.
const AVCodec* findEncoder(const std::string& name, AVMediaType type);

// "29.97", "25", "15.0", "30000/1001", "ntsc"; nullopt when malformed or not positive.
std::optional<AVRational> parseFrameRate(const std::string& text);
// "640x480" (or an abbreviation such as "vga"); nullopt when malformed or out of range.
std::optional<std::pair<int, int>> parseFrameSize(const std::string& text);
// "4:3", "16:9", "1.777"; nullopt when malformed or not positive.
std::optional<AVRational> parseAspect(const std::string& text);
// The frame rate an encoder will take that is nearest to `rate`: MPEG-1/2 video only carry
// their standard rates; encoders with a fixed list take the nearest entry; others take `rate`.
AVRational nearestFrameRate(const AVCodec* encoder, AVRational rate);

}  // namespace tavero::engine::ffmpeg
