// One conversion from an opened source to an output file: the wiring of its stages. A helper
// thread runs the reading stage (read_stage.h), which reads, decodes and converts frames; the
// calling thread drives the output stage (output_stage.h), which encodes and writes, and with
// both pictures and sound the sound gets an encoding thread of its own (one for all its tracks).
// A small bounded queue per kind of stream joins them, and the first failure of any stage ends
// them all. Subtitles are few and small: the reading thread converts and writes them.
//
// The output is written under a temporary name in the output folder and moved to its own name
// only once the container is complete, so a failed conversion leaves nothing under the output
// name (and an older file of that name is kept). A stopped conversion is completed as far as it
// got: its file is closed properly and kept. Unless told to replace an existing file, the move
// replaces nothing: a name taken meanwhile gives way to the first free "-1", "-2" ... form. Told
// to replace, only a conversion that was not stopped does; a stopped one's file never replaces
// an existing file, and a paused one waits to be resumed or stopped before it replaces.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ffmpeg/output_plan.h"
#include "engine/ffmpeg/run_control.h"
#include "engine/ffmpeg/source.h"

namespace tavero::engine::ffmpeg {

struct TranscodeStats {
    int videoFrames = 0;    // frames given to the video encoder so far
    int64_t bytes = 0;      // bytes of output so far
    int64_t writtenUs = 0;  // output time so far
    double elapsedSeconds = 0;
    // The report made once the output is complete, with its final figures.
    bool last = false;
    // With `last`: the whole source was converted (not stopped early).
    bool completed = false;
};

enum class TranscodeEnd { Completed, Stopped };

struct TranscodeResult {
    TranscodeEnd end = TranscodeEnd::Completed;
    std::string outputPath;  // the file written: outputPath or a numbered form of it
    // What reading the source made the conversion change, one sentence each.
    std::vector<std::string> notes;
};

// Called on the calling thread about every 500 ms, and once more with `last` set when the output
// is complete (a stopped conversion's too), before transcode returns.
using ProgressCallback = std::function<void(const TranscodeStats&)>;

// Converts. Throws MediaError on failure. `control` may pause or stop it from any thread.
TranscodeResult transcode(OpenedSource& source, const OutputPlan& plan,
                          const std::string& outputPath, bool replaceExisting, RunControl& control,
                          const ProgressCallback& progress);

}  // namespace tavero::engine::ffmpeg
