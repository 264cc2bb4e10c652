/*
 * Looks up, by the muxer's name, which extras an output container can hold. The constant table is
 * scanned from the top for an exact, case-sensitive match; a muxer without a row gets a per-thread
 * fallback row with every extra turned off, so callers always receive a usable reference.
 */
#include "engine/ffmpeg/container_keeps.h"

#include <array>
#include <cstring>

namespace tavero::engine::ffmpeg {

namespace {

constexpr AVCodecID kNone = AV_CODEC_ID_NONE;

// clang-format off
constexpr std::array kTable{
    //             format      name     tags   cover  chapters several text subtitles         pictures
    ContainerKeeps{"matroska", "MKV",   true,  true,  true,    true,   AV_CODEC_ID_SUBRIP,   true},
    ContainerKeeps{"webm",     "WebM",  true,  false, true,    true,   AV_CODEC_ID_WEBVTT,   false},
    ContainerKeeps{"mp4",      "MP4",   true,  true,  true,    true,   AV_CODEC_ID_MOV_TEXT, false},
    ContainerKeeps{"mov",      "MOV",   true,  false, true,    true,   AV_CODEC_ID_MOV_TEXT, false},
    ContainerKeeps{"ipod",     "M4A",   true,  true,  true,    false,  kNone,                false},
    ContainerKeeps{"psp",      "PSP",   false, false, false,   false,  AV_CODEC_ID_MOV_TEXT, false},
    ContainerKeeps{"3gp",      "3GP",   true,  false, true,    false,  AV_CODEC_ID_MOV_TEXT, false},
    ContainerKeeps{"3g2",      "3G2",   true,  false, true,    false,  AV_CODEC_ID_MOV_TEXT, false},
    ContainerKeeps{"avi",      "AVI",   true,  false, false,   true,   kNone,                false},
    ContainerKeeps{"asf",      "ASF",   true,  false, true,    true,   kNone,                false},
    ContainerKeeps{"mpeg",     "MPEG",  false, false, false,   true,   kNone,                false},
    ContainerKeeps{"dvd",      "DVD",   false, false, false,   true,   kNone,                false},
    ContainerKeeps{"vcd",      "VCD",   false, false, false,   false,  kNone,                false},
    ContainerKeeps{"svcd",     "SVCD",  false, false, false,   false,  kNone,                false},
    ContainerKeeps{"flv",      "FLV",   true,  false, false,   false,  kNone,                false},
    ContainerKeeps{"swf",      "SWF",   false, false, false,   false,  kNone,                false},
    ContainerKeeps{"mp3",      "MP3",   true,  true,  true,    false,  kNone,                false},
    ContainerKeeps{"ogg",      "OGG",   true,  true,  false,   false,  kNone,                false},
    ContainerKeeps{"opus",     "Opus",  true,  true,  true,    false,  kNone,                false},
    ContainerKeeps{"flac",     "FLAC",  true,  true,  false,   false,  kNone,                false},
    ContainerKeeps{"wav",      "WAV",   true,  false, false,   false,  kNone,                false},
    ContainerKeeps{"adts",     "AAC",   false, false, false,   false,  kNone,                false},
};
// clang-format on

}  // namespace

// A table row stays valid for the whole program, but the fallback row is overwritten by the next
// failed lookup on the same thread and ends with that thread: copy it to keep it longer. Its two
// strings point at the muxer's own name, which is not copied.
const ContainerKeeps& containerKeeps(const AVOutputFormat* format) {
    // Thread-local so that the returned reference outlives the call and threads looking up unknown
    // formats at once do not overwrite each other's row.
    thread_local ContainerKeeps unknown;
    // A null format or name must not reach strcmp, so it is replaced by an empty string.
    const char* name = format && format->name ? format->name : "";
    for (const ContainerKeeps& row : kTable) {
        if (std::strcmp(row.format, name) == 0) {
            return row;
        }
    }
    // Only the two names are given; the other fields take their defaults, false and
    // AV_CODEC_ID_NONE. A muxer called "nut" thus yields "nut" for both names and no extras.
    unknown = ContainerKeeps{name, name};
    return unknown;
}

}  // namespace tavero::engine::ffmpeg
