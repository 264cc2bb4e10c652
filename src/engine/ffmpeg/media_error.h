// The one exception type inside the engine module, and where it turns into the interface's
// results.
//
// Inside the module every failure is thrown: MediaError, or std::bad_alloc when memory runs out
// (FFmpeg's allocation failures are turned into it where they are seen). No function passes a
// failure to its caller as an error string or a status code: FFmpeg's negative return values
// become MediaError at the call, through check(), and the system's errno values where the
// system is called (temp_output.cpp). Parsers that answer "not a valid value" with nullopt
// (parseFrameRate ...) report no failure; their callers decide whether it is one.
//
// Thrown by: opening a source (source.h), planning an output (output_plan.h), opening and
// feeding the encoders and the container (output_stage.h), the filter chains (filter_chain.h),
// the reading stage (read_stage.h), the temporary output (temp_output.h) and the conversion
// that wires them (transcode.h).
//
// Caught only at the edge of the module, where the message becomes the reason a user reads
// (reasons.h says how; a failure of the output's folder or device is worded from the code):
// - TaskEncoder::AddTask and SetOutputFile: false or -1, the reason in lastErrorMessage();
// - the task worker (TaskEncoder::runTask): TTerminateInfo's Exception and ExceptionMsg;
// - ProbeDecoder::LoadFile: false, the reason in lastErrorMessage();
// - the module's C entry point (module_entry.cpp): a null object.
// Inside, only the conversion catches, to carry the first failure of a stage's thread to the
// thread that called transcode(), where it is thrown again. The interface's own EngineError
// (engine.h) is not one of these: TaskEncoder throws it to the program, as the interface says.
#pragma once

#include <stdexcept>
#include <string>

namespace tavero::engine::ffmpeg {

// A failure inside the media pipeline, with a message fit for TTerminateInfo::ExceptionMsg and,
// where a library or the system gave one, its error code (an AVERROR value, 0 for none). A
// message that is already the whole reason for the user (a source that cannot be read, an
// option the encoder refuses) comes without a code.
class MediaError : public std::runtime_error {
  public:
    explicit MediaError(const std::string& message, int code = 0)
        : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// The text of an AVERROR code.
std::string errorText(int code);
// The same as part of a sentence: with a lower-case first letter ("permission denied").
std::string errorWords(int code);
// Throws MediaError("<what>: <error text>", code) when code is negative; returns code otherwise.
int check(int code, const std::string& what);

}  // namespace tavero::engine::ffmpeg
