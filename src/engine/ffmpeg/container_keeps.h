// What each container has a place for beyond one picture and one sound: the one table the output
// plan consults to keep the source's tags, cover, sound tracks, subtitles and chapters, and to say
// in a note what it could not keep ("The AVI format has no place for subtitles: 1 subtitle track
// was not kept").
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tavero::engine::ffmpeg {

struct ContainerKeeps {
    const char* format = "";  // the muxer's name ("matroska", "ipod")
    const char* name = "";    // what a note calls it ("MKV", "M4A")
    // The source's file tags and creation time, and each stream's language, title and default
    // and forced flags.
    bool tags = false;
    // A cover picture: as an attached picture stream, or (Ogg, Opus) as the picture comment.
    bool cover = false;
    bool chapters = false;
    // Every sound track of the source; false: one (the source's default, else its first).
    bool severalSoundTracks = false;
    // The form text subtitles take in it (AV_CODEC_ID_NONE: no place for them);
    // AV_CODEC_ID_SUBRIP for Matroska means "as they are", SubRip for what it cannot hold as is.
    AVCodecID textSubtitles = AV_CODEC_ID_NONE;
    // Picture subtitles (DVD, PGS, DVB), copied as they are.
    bool pictureSubtitles = false;
};

// The row of the table for `format`; a container the table does not know keeps nothing beyond
// one picture and one sound (its name is then the muxer's).
const ContainerKeeps& containerKeeps(const AVOutputFormat* format);

}  // namespace tavero::engine::ffmpeg
