// The media engine's interface: the records that cross the boundary, the encoder component
// (conversion tasks on a background thread) and the decoder component (probing).
//
// Contract, for every implementation:
// - Everything here is called on the user-interface thread.
// - OnProgress and OnTerminate are invoked on the user-interface thread; the conversion
//   thread waits until each handler has returned. Handlers may call back into the encoder
//   (Pause, Stop ...).
// - A task that finishes or is stopped (not one that fails) sends one last OnProgress with its
//   final figures (frames, the output file's size with everything written) just before its
//   OnTerminate; for a task that converted its whole source, CurrentDuration is then at least
//   TotalDuration. The periodic reports before it come about every 500 ms.
// - Decoder queries never throw: they report failure through their result or the -1 values of
//   the records. The encoder throws EngineError only where documented below.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavero::engine {

// Raised by ClearTasks and Start while a task is working.
class EngineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum TOptionTargetType { ttIgnore, ttVCD, ttSVCD, ttDVD };
enum TOptionNormType { ntAuto, ntPAL, ntNTSC };

inline constexpr int64_t kNotSetInt64 = std::numeric_limits<int64_t>::min();

// TOutputOptions::FrameRate for "as the source": the source's frame rate, or the nearest one the
// encoder takes (noted when it differs); 29.97 for a source whose rate is not known. A source
// whose pictures come at a varying rate keeps their timestamps where the container holds them.
inline constexpr const char* kSourceFrameRate = "auto";

// Input options of a task. Only FileName is ever set by the program.
struct TInputOptions {
    std::string FileName;
    std::string FileFormat;  // forced input format; empty = detect
    int64_t TimeStart = kNotSetInt64;
    int64_t TimeLength = kNotSetInt64;
    int ProgramID = -1;
};

// Output options of a task. Default member values are the "not set" values: strings empty,
// Booleans false, integers -1, times the Int64 minimum.
struct TOutputOptions {
    std::string FileFormat;  // forced container; empty = from the output file's extension
    std::string VideoCodec;
    std::string AudioCodec;
    int VideoBitrate = -1;  // bits per second
    int AudioBitrate = -1;  // bits per second
    int AudioSampleRate = -1;
    int AudioChannels = -1;
    int AudioVolume = -1;  // 256 = original level; 255 is treated as "leave untouched"
    // "29.97", "25"; kSourceFrameRate: the source's own rate (see below); empty: the source's
    // rate, else 25.
    std::string FrameRate;
    std::string FrameSize;         // "640x480"
    std::string FrameAspectRatio;  // "4:3", "16:9"
    std::string VideoTag;          // four-character code, "DIVX", "xvid"
    std::string VideoFilters;
    bool DisableVideo = false;
    bool DisableAudio = false;
    std::string ExtOptions;  // "name=value\r\n" lines
    TOptionTargetType TargetType = ttIgnore;
    TOptionNormType NormType = ntAuto;
    TOptionNormType NormDefault = ntPAL;
    int64_t TimeStart = kNotSetInt64;
    int64_t TimeLength = kNotSetInt64;
    // The output is made for a player that plays one sound track (a phone, a tablet, a
    // console): it takes the source's default track, else its first, even where its container
    // could hold every track.
    bool singleSoundTrack = false;
    // Whether the finished file may replace a file already at the output path. Off, it is moved
    // into place without replacing anything: when the name has been taken meanwhile, it takes
    // the first free "-1", "-2" ... name instead (see numberedOutputName). On, only a task that
    // converted its whole source replaces; a stopped task's file is moved as with it off.
    bool replaceExisting = false;
    // Whether the finished file gets the source file's modification time, as photo and video
    // managers sort by it. A stopped task's file keeps the time it was written.
    bool keepSourceDate = false;
    // Whether a source stream that already is what the options ask for (its codec, size, rate,
    // bitrate and sound format, nothing to filter, within a device's limits, held by the
    // container) is copied as it is instead of being decoded and encoded again. A disc is always
    // encoded. Each copied stream is noted ("The picture was copied without re-encoding").
    bool copyFittingStreams = false;
};

struct TProgressInfo {
    int TaskIndex = 0;
    int FileIndex = 0;
    int FrameNumber = -1;
    int FPS = 0;
    int Quality = 0;
    int BitRate = 0;
    int64_t CurrentSize = 0;      // bytes written so far
    int64_t CurrentDuration = 0;  // microseconds of output so far
    int64_t TotalDuration = -1;   // microseconds; -1 when the source has no length
};

struct TTerminateInfo {
    int TaskIndex = -1;
    bool Finished = false;
    bool Exception = false;
    // Why the task failed, in words a user can act on, naming the file or folder concerned
    // ("No space left on the device holding /home/me/out"). Empty when it did not fail.
    std::string ExceptionMsg;
    // The file the task left: its finished output, or a stopped task's output completed as far
    // as it got. It differs from the name given to SetOutputFile when that name was taken while
    // the task ran. Empty when the task wrote nothing (a failure) and in the end-of-tasks event.
    std::string outputFileName;
    // The media libraries' own warnings and errors during the task, for the run's log; on a
    // failure, last, the libraries' own words for it where ExceptionMsg says it in plainer ones
    // ("Decoder vorbis: Invalid data found when processing input").
    std::vector<std::string> messages;
    // What the task changed that showed only while it read the source, one sentence each ("The
    // source's sound timing is damaged: it was re-timed"); the row shows them after the notes
    // of SetOutputFile. Empty when it changed nothing, and when it failed.
    std::vector<std::string> notes;
};

// `path` with "-n" put before the extension of its file-name part ("a/b.mp4", 2 -> "a/b-2.mp4";
// a name without extension gets "-n" at its end). The names tried when an output name is taken.
inline std::string numberedOutputName(const std::string& path, long long n) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        dot = path.size();
    }
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

struct TRational {
    int num = -1;
    int den = -1;
};

// Width and Height are the picture's size as shown: a stream whose display matrix turns it by a
// quarter turn (a phone video filmed upright, stored 320x240) reports the turned size (240x320).
// A conversion turns such pictures upright, so this is also its output's size when none is asked.
struct TVideoStreamInfo {
    int Width = -1;
    int Height = -1;
    TRational FrameRate;
};

struct TFileStreamInfo {
    int64_t Duration = -1;  // microseconds; -1 when the container gives none
};

// The encoder component. One task at a time runs on one background thread.
class TFFEncoder {
  public:
    using ProgressHandler = std::function<void(TFFEncoder* sender, const TProgressInfo* info)>;
    using TerminateHandler = std::function<void(TFFEncoder* sender, const TTerminateInfo& info)>;

    virtual ~TFFEncoder() = default;

    // Loads the engine from APath (a folder with its trailing separator). False when the engine
    // or a library it needs is missing, or when it is there but cannot be loaded (then
    // lastErrorMessage says why).
    virtual bool LoadAVLib(const std::string& APath) = 0;
    // Removes every task. Throws EngineError("Cannot ClearTasks while working.") while a task
    // works.
    virtual void ClearTasks() = 0;
    // Returns the new task's index, or a negative value when the source cannot be opened.
    virtual int AddTask(const std::string& AFileName, const TInputOptions& AOptions) = 0;
    // False when the options cannot be applied (unknown encoder, refused parameter, container
    // that cannot hold the codec). The output is written under a temporary name beside AFileName
    // and moved to AFileName at the end (see TOutputOptions::replaceExisting); OnTerminate's
    // outputFileName names the file really left.
    virtual bool SetOutputFile(int ATaskIndex, const std::string& AFileName,
                               const TOutputOptions& AOptions) = 0;
    virtual void RemoveTask(int ATaskIndex) = 0;
    // Starts the pending task on a background thread and returns at once. Throws EngineError
    // while the encoder is still working, and when the thread cannot be had (then nothing has
    // been started and no event follows).
    virtual void Start(int AThreadCount) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Drops pending tasks and stops the running one. With AWaitForStop it returns once the task
    // has stopped, handling user-interface events (including this encoder's own) while it waits.
    virtual void Stop(bool AWaitForStop) = 0;
    // Why the last AddTask or SetOutputFile failed, in words a user can act on ("The MP3
    // encoder cannot use 54000 Hz"); empty after one that succeeded. After a failed LoadAVLib:
    // why the engine, although there, cannot be loaded ("libavcodec.so.59: failed to map segment
    // from shared object"); empty when it or a library it needs is missing.
    virtual std::string lastErrorMessage() { return {}; }
    // What the last successful SetOutputFile changed of the options so that the encoder or the
    // device takes them, one sentence each; empty when nothing was changed.
    virtual std::vector<std::string> lastNotes() { return {}; }
    // The libraries' own words behind the last failed AddTask or SetOutputFile, for the run's
    // log: their messages during the attempt, then their error where lastErrorMessage says it in
    // plainer words ("Cannot read /home/me/a.mkv: Not yet implemented in FFmpeg, patches
    // welcome"); empty after one that succeeded.
    virtual std::vector<std::string> lastErrorDetails() { return {}; }

    ProgressHandler OnProgress;
    TerminateHandler OnTerminate;
};

// The decoder component, used for probing.
class TFFDecoder {
  public:
    virtual ~TFFDecoder() = default;

    // As the encoder's: false when the engine is missing or cannot be loaded.
    virtual bool LoadAVLib(const std::string& APath) = 0;
    // Opens a file for probing (AFormatName empty = detect); closes the file loaded before.
    virtual bool LoadFile(const std::string& AFileName, const std::string& AFormatName) = 0;
    virtual int StreamCount() = 0;
    virtual bool IsVideoStream(int AStreamIndex) = 0;
    // Fills AInfo; on a bad index or no loaded file leaves it at -1 values and returns false.
    virtual bool VideoStreamInfo(int AStreamIndex, TVideoStreamInfo& AInfo) = 0;
    virtual TFileStreamInfo FileStreamInfo() = 0;
    // Why the last LoadFile failed, in words a user can act on ("This file holds no picture or
    // sound that can be read: /home/me/notes.avi"); empty after one that succeeded. After a
    // failed LoadAVLib, as the encoder's.
    virtual std::string lastErrorMessage() { return {}; }
};

}  // namespace tavero::engine
