// What the engine tells a user about a failure: a sentence a user can act on, naming the file or
// folder concerned, with the system's own words where there are some.
#pragma once

#include <exception>
#include <string>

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
// such, from the error code of a MediaError; any other failure is said in its own words
// (plainReason).
std::string failureReason(const std::exception& error, const std::string& outputPath);

// The reason a source could not be opened for reading: `code` is the AVERROR value of the
// attempt.
std::string openFailureReason(int code, const std::string& path);

// How an encoder is named to a user: "MP3", "H264", "AAC".
std::string encoderLabel(const AVCodec* encoder);

}  // namespace tavero::engine::ffmpeg
