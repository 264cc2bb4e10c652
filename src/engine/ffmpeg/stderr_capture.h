// What a library prints on the process's standard error during one call, for a library that has
// no other way to say why it failed: x265 prints "x265 [error]: Picture height must be an integer
// multiple of the specified chroma subsampling" there and gives its caller only a null encoder.
//
// Standard error is one file descriptor for the whole process, shared by every thread, so:
// - One capture at a time: a process-wide lock is held for the length of the call. Other threads
//   wait only when they capture too (rows side by side opening x265 at once).
// - Whatever other threads write on standard error meanwhile (another row's libraries, the
//   command line's progress) lands in the capture as well. When the call returns it is written on
//   the real standard error, in the order it came and byte for byte; only the lines that carry
//   the library's tag are taken out. A thread that prints during the call is delayed, not lost.
// - The capture is a file in memory, not a pipe: a writer never blocks on it, however much it
//   writes before the call returns.
// - A line with the tag that another thread's copy of the same library prints during the call is
//   taken too; x265 prints only at the opening of an encoder and, told to keep to its errors, only
//   when that opening fails, which the lock keeps to one thread at a time.
// Where standard error cannot be redirected (it is closed, or the system has no memory files),
// the call runs without a capture and nothing is taken.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavero::engine::ffmpeg {

// Runs `call` with standard error captured and returns the lines printed meanwhile that contain
// `tag` ("x265 ["), from the tag to the end of the line, without the line's end; everything else
// goes on to standard error when the call returns (or throws). Any thread.
std::vector<std::string> runCapturingStandardError(const std::function<void()>& call,
                                                   const std::string& tag);

}  // namespace tavero::engine::ffmpeg
