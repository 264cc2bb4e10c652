// Turning one source-list row into one encoder task: the output file's path (output_names.h),
// the task with its input, the probe of the source's frame size and the output options record,
// laid over the profile's derivation: the codec names, the frame rate and the disc norm.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "convert/output_names.h"
#include "engine/engine.h"
#include "window/forms.h"

namespace tavero::convert {

// A codec choice of the panel and the encoder it stands for.
struct VideoCodecName {
    const char* key;  // the choice in lower case
    const char* codec;
    const char* tag;  // four-character code written with it; empty for none
};
struct AudioCodecName {
    const char* key;
    const char* codec;
    bool experimental;  // the encoder needs the experimental line
};
extern const std::array<VideoCodecName, 7> VideoCodecNames;
extern const std::array<AudioCodecName, 9> AudioCodecNames;

// The encoder (and tag) for a panel's codec choice. The choice is looked up with outer blanks
// removed and in lower case; a choice not in the table is passed on in that form.
struct VideoCodecChoice {
    std::string codec;
    std::string tag;
};
VideoCodecChoice mapVideoCodec(const std::string& choice);
struct AudioCodecChoice {
    std::string codec;
    bool experimental = false;
};
AudioCodecChoice mapAudioCodec(const std::string& choice);

// The line that lets an experimental audio encoder run.
inline constexpr const char* kExperimentalLine = "astrict=experimental\r\n";

// The frame rate for the engine from ComboVideoFramerate: "Auto" gives the source's rate
// (engine::kSourceFrameRate), or "29.97" for a disc, whose norm sets its rate; "NTSC" gives
// "29.97", "PAL" gives "25", otherwise the text before the first blank.
std::string FrameRateFromChoice(const window::TForm1& form);

enum class PrepareOutcome {
    Ready,             // task 0 added with its output set
    Failed,            // the row's "Status" reads "Fail"
    LibrariesMissing,  // the message has been shown
    Error,             // an error ended the preparation part-way; the task is as far as it got
};

struct PreparedTask {
    PrepareOutcome outcome = PrepareOutcome::Error;
    int taskIndex = -1;
    std::string outputPath;
    // Ready: the output options record the encoder was given for the task, whatever shaped it
    // (the derivation, the program's own rules, the device's limits); Error: the record as far
    // as it was assembled. The run's log and the command line's preview read it from here.
    engine::TOutputOptions options;
    // Failed: the engine's lastErrorDetails, for the run's log.
    std::vector<std::string> errorDetails;
};

// Prepares row `row` of ListView1 as the encoder's task: clears the tasks, adds the source,
// probes its frame size into form.ProbedFrameSize, assembles the output options record (for a
// device profile, fitted to the device: see device_fit.h) into form.OutputOptions and the
// prepared task, and sets the output file. The row's note gets the engine's notes and then what
// was changed to fit the device. Starts nothing.
PreparedTask PrepareTask(window::TForm1& form, int row);
// The same with `encoder` in place of FFVCL, for a row of a run: its output is never given a
// name the run has in use.
PreparedTask PrepareTask(window::TForm1& form, int row, engine::TFFEncoder& encoder,
                         const NamesInUse& inUse);

// The message shown when the media libraries cannot be loaded because they are missing.
inline constexpr const char* kLibrariesMissingMessage =
    "Some files are missing. Please re-install this software";

// The message shown when LoadAVLib failed, from the component's lastErrorMessage: without a
// reason, the engine or a library it needs is missing (kLibrariesMissingMessage); with one, the
// engine is there but cannot be loaded, and the message gives the reason ("The media engine
// cannot be loaded: libavcodec.so.59: failed to map segment from shared object").
std::string engineFailureMessage(const std::string& reason);

}  // namespace tavero::convert
