// Shared helpers of the engine tests: fixtures made once per test program, and a way to run one
// conversion through an encoder on the deterministic event loop while recording its events.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "media.h"
#include "test_platform.h"

namespace tavero::testing {

// The folder holding the generated sources, shared by the engine's test programs.
const std::string& fixtureFolder();
// The fixture `name` in that folder, made by `make` (given the path to write) when missing.
std::string fixture(const std::string& name, const std::function<void(const std::string&)>& make);
// 1 s of 320x240 25 fps video with 44.1 kHz stereo audio in the container of `extension`.
std::string clip(const std::string& extension);
// 1 s of 44.1 kHz stereo audio.
std::string audioOnlyClip(const std::string& extension);
// 1 s of 320x240 25 fps video without sound (MP4).
std::string videoOnlyClip();
// 1 s of 30000/1001 fps video with audio (MP4).
std::string ntscClip();
// A Matroska file written as a stream: no duration in its header.
std::string clipWithoutDuration();
// 40 s of 320x240 video with audio: long enough to be stopped and paused midway.
std::string longClip();
// A phone's video: 1 s of 320x240 25 fps H.264 (sample aspect 2:1) with audio in MP4, each
// picture white in its stored top-left quarter and black elsewhere, with a display matrix made
// from the ffmpeg command's "rotate" tag `degrees` (0: none; 90, 180, 270).
std::string turnedClip(int degrees);

struct RecordedEvents {
    std::vector<std::string> order;  // "progress", "terminate 0", "terminate -1"
    std::vector<engine::TProgressInfo> progress;
    std::vector<engine::TTerminateInfo> terminates;
    bool allDone() const;  // the end-of-tasks event has come
};

// Installs handlers that record into `events`.
void recordEvents(engine::TFFEncoder& encoder, RecordedEvents& events);

// Adds a task for `source` with `options` writing `output`, starts it and pumps the loop until
// the end-of-tasks event. Fails the current test when a step fails.
RecordedEvents convert(TestEventLoop& loop, engine::TFFEncoder& encoder, const std::string& source,
                       const std::string& output, const engine::TOutputOptions& options);

// A quick output: 320x240 25 fps MPEG-4 with 128 kbit/s stereo MP3, volume untouched.
engine::TOutputOptions mpeg4Avi();

// While it lives, the process's standard error goes into the file at `path`; text() gives it back
// and reads what was written.
class StandardErrorFile {
  public:
    explicit StandardErrorFile(const std::string& path);
    ~StandardErrorFile();
    StandardErrorFile(const StandardErrorFile&) = delete;
    StandardErrorFile& operator=(const StandardErrorFile&) = delete;
    std::string text();

  private:
    void restore();
    std::string path_;
    int saved_ = -1;
};

// The peak level of a file's audio in dBFS, read by the ffmpeg command; 0 when unreadable.
double peakLevelDb(const std::string& path);

// Which quarters of the first picture of `path`, as the ffmpeg command shows it (turned by any
// display matrix), are bright: top-left, top-right, bottom-left, bottom-right, '#' for a bright
// quarter and '.' for a dark one ("..#." when only the bottom-left one is); empty when unreadable.
std::string brightQuarters(const std::string& path);

}  // namespace tavero::testing
