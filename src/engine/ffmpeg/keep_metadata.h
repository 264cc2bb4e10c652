// What a conversion keeps of its source besides the pictures and the sound: the file's tags and
// creation time, each converted stream's language, title and default and forced flags, the
// cover picture and the chapters. Read from the source once, when the task's output is set
// (keepMetadata), as far as the container has a place for them (container_keeps.h), and written
// by the output stage when it sets up the container (the write* functions).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavero::engine::ffmpeg {

// What a converted stream takes from the source's stream it comes from.
struct KeptStreamTags {
    std::string language;  // "eng"; empty: none
    std::string title;
    bool isDefault = false;
    bool forced = false;
};

struct KeptChapter {
    AVRational timeBase{1, 1000};
    int64_t start = 0;  // in timeBase, from the output's start
    int64_t end = 0;
    std::string title;
};

struct KeptCover {
    AVCodecID codec = AV_CODEC_ID_NONE;  // PNG, MJPEG (JPEG) or BMP
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;  // the picture file's bytes
    std::string description;    // "Cover (front)"; may be empty
};

struct KeptMetadata {
    // The file tags under FFmpeg's common names ("title", "album_artist", "track"), and
    // "creation_time" when the source has one.
    std::vector<std::pair<std::string, std::string>> tags;
    KeptStreamTags video;
    KeptStreamTags audio;
    std::optional<KeptCover> cover;
    std::vector<KeptChapter> chapters;
};

// What `format` keeps of `source` (its streams `videoStream` and `audioStream` converted, -1 for
// none) in the file `outputPath`. What the source holds and the container has no place for is a
// note appended to `notes` ("FLV has no place for chapters: 2 chapters were not kept").
KeptMetadata keepMetadata(const AVFormatContext* source, int videoStream, int audioStream,
                          const AVOutputFormat* format, const std::string& outputPath,
                          std::vector<std::string>& notes);

// Before the header: the file tags and chapters on `muxer`, the stream tags on `video` and
// `audio` (either may be null), and the muxer's own options that decide how tags are written
// (ID3v2.3 in MP3) into `muxerOptions`. For Ogg and Opus, whose streams carry the tags, the file
// tags and the cover (as its picture comment) go on `audio`. Returns the stream added for the
// cover picture, or null when the cover goes with the tags or there is none.
AVStream* writeKeptMetadata(AVFormatContext* muxer, const KeptMetadata& kept, AVStream* video,
                            AVStream* audio, AVDictionary** muxerOptions);

// After the header: the cover picture's one packet for `coverStream` (from writeKeptMetadata).
// Throws MediaError when the container refuses it.
void writeCoverPacket(AVFormatContext* muxer, AVStream* coverStream, const KeptCover& cover);

// Gives the file `output` the modification time of the file `source`. Returns an empty string,
// or the note that says why it could not.
std::string giveSourceDate(const std::string& source, const std::string& output);

}  // namespace tavero::engine::ffmpeg
