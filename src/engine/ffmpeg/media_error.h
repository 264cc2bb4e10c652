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
#include <utility>

namespace tavero::engine::ffmpeg {

// A failure inside the media pipeline, with a message fit for TTerminateInfo::ExceptionMsg and,
// where a library or the system gave one, its error code (an AVERROR value, 0 for none). A
// message that is already the whole reason for the user (a source that cannot be read, an
// option the encoder refuses) comes without a code.
class MediaError : public std::runtime_error {
  public:
    // What the failed step did to the output file. Only there does a system error code speak of
    // the folder or device that holds the output (reasons.h words it so); elsewhere the same code
    // is a library's (a decoder's -1 is EPERM, not a permission of the folder).
    enum class Output {
        NotConcerned,
        Creating,  // making, naming or moving the file: every failure of the folder counts
        Writing,   // writing into the open file: a full, limited or failing device counts
    };

    explicit MediaError(const std::string& message, int code = 0, std::string detail = {},
                        Output output = Output::NotConcerned)
        : std::runtime_error(message), code_(code), detail_(std::move(detail)), output_(output) {}
    int code() const { return code_; }
    // FFmpeg's own words for the failure, where the message says it in plainer ones ("Decoder
    // vorbis: Invalid data found when processing input"); empty when the message is all there
    // is. Kept for the log.
    const std::string& detail() const { return detail_; }
    Output output() const { return output_; }

  private:
    int code_;
    std::string detail_;
    Output output_;
};

// The text of an AVERROR code.
std::string errorText(int code);
// The same as part of a sentence: with a lower-case first letter ("permission denied").
std::string errorWords(int code);

// The side of the conversion a failed step is on, which decides how its error code reads: the
// source's data (a reader or decoder refusing it means the data is damaged), or what is made of
// it (an encoder, the filters or the container refusing what they are given).
enum class Side { Source, Output };

// What an AVERROR code means for a user, as words to follow a colon: "it is damaged", "it uses a
// feature that the installed media libraries cannot read yet", "the settings or the data were
// refused". Codes with nothing plainer to say
// give FFmpeg's own words (errorWords). Not for ENOMEM, which is a reason of its own.
std::string plainCause(int code, Side side);

// Throws MediaError when code is negative; returns code otherwise. The message is `subject`, the
// step in a user's words ("The source's sound (VORBIS) cannot be decoded"), then ": " and the
// code's plainCause; when memory ran out, it is kOutOfMemoryReason (reasons.h). The error's
// detail is `what`, the step in the libraries' terms ("Decoder vorbis"), with FFmpeg's text of
// the code.
int check(int code, const std::string& what, const std::string& subject, Side side,
          MediaError::Output output = MediaError::Output::NotConcerned);
// The same for a step that only fails when memory runs out (copying a channel layout, making a
// frame): any other failure reads as "The conversion failed: " and the code's plainCause.
int check(int code, const std::string& what);

}  // namespace tavero::engine::ffmpeg
