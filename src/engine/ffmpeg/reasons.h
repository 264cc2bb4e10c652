// What the engine tells a user about a failure: a sentence a user can act on, naming the file or
// folder concerned, with the system's own words where there are some.
#pragma once

#include <exception>
#include <string>

#include "engine/ffmpeg/media_error.h"

extern "C" {
struct AVCodec;
}

namespace tavero::engine::ffmpeg {

// Followed by the file's path.
inline constexpr const char* kNothingReadable =
    "This file holds no picture or sound that can be read: ";
inline constexpr const char* kOutOfMemoryReason =
    "There was not enough memory to convert this file";

// The reason `error` gives in its own words: its message, or kOutOfMemoryReason when memory ran
// out.
std::string plainReason(const std::exception& error);

// The reason a conversion into `outputPath` failed with `error`: a failure of the folder or
// device that holds the output ("No space left on the device holding /home/me/out") is said as
// such, from the error code of a MediaError thrown where the output file was created or written
// (MediaError::output); any other failure is said in its own words (plainReason).
std::string failureReason(const std::exception& error, const std::string& outputPath);

// FFmpeg's own words for `error` where the reason a user reads words it otherwise (the
// MediaError's detail), for the log; empty when there are none.
std::string failureDetail(const std::exception& error);

// The reason a source could not be opened for reading: `code` is the AVERROR value of the
// attempt. A permission the system refuses is said as such only when the file really cannot be
// opened for reading: a reader's own -1 is EPERM too.
std::string openFailureReason(int code, const std::string& path);
// The same as an error to throw, with FFmpeg's words as its detail.
MediaError openFailure(int code, const std::string& path);

// How an encoder (or a decoder) is named to a user: "MP3", "H264", "AAC".
std::string encoderLabel(const AVCodec* encoder);

}  // namespace tavero::engine::ffmpeg
