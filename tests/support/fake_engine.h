// A scripted engine for tests of the program's logic: it records what the program asks of it and
// lets the test decide when a task makes progress and how it ends.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/platform.h"

namespace tavero::testing {

class FakeEncoder : public engine::TFFEncoder {
  public:
    explicit FakeEncoder(platform::EventLoop& loop) : loop_(loop) {}

    bool LoadAVLib(const std::string& APath) override;
    void ClearTasks() override;
    int AddTask(const std::string& AFileName, const engine::TInputOptions& AOptions) override;
    bool SetOutputFile(int ATaskIndex, const std::string& AFileName,
                       const engine::TOutputOptions& AOptions) override;
    void RemoveTask(int ATaskIndex) override;
    void Start(int AThreadCount) override;
    void Pause() override;
    void Resume() override;
    void Stop(bool AWaitForStop) override;
    std::string lastErrorMessage() override { return lastError; }
    std::vector<std::string> lastNotes() override { return notes; }
    std::vector<std::string> lastErrorDetails() override { return errorDetails; }

    // Test side: report progress of the running task, or end it. As the real engine does, a
    // task that finishes or is stopped first reports its final figures (those of its last
    // progress, the length reached in full when it finished, or `finalFigures` when set), and
    // the end-of-tasks event follows 10 ms of virtual time later.
    void progress(engine::TProgressInfo info);
    void finish(bool exception, const std::string& message = {});

    bool working() const { return working_; }
    bool paused() const { return paused_; }

    // Script.
    bool loadResult = true;
    bool setOutputResult = true;
    bool startThrows = false;
    std::string lastError;                              // what lastErrorMessage says
    std::vector<std::string> notes;                     // what lastNotes says
    std::vector<std::string> errorDetails;              // what lastErrorDetails says
    std::set<std::string> unopenable;                   // sources whose AddTask fails
    std::optional<engine::TProgressInfo> finalFigures;  // the next task's last progress
    // The next task's own notes at its end, unless it fails.
    std::vector<std::string> endNotes;

    // Record.
    std::vector<std::string> calls;  // "LoadAVLib", "ClearTasks", "AddTask <file>", ...
    std::vector<std::string> outputFiles;
    std::vector<engine::TOutputOptions> outputOptions;

  private:
    struct Task {
        std::string source;
        bool hasOutput = false;
        std::string output;
    };
    void endTask(bool exception, const std::string& message = {}, bool stopped = false);
    platform::EventLoop& loop_;
    std::vector<Task> tasks_;
    int runningTask_ = -1;
    std::string runningOutput_;
    bool working_ = false;
    bool paused_ = false;
    int endTimer_ = 0;
    engine::TProgressInfo lastProgress_;
};

class FakeDecoder : public engine::TFFDecoder {
  public:
    struct Media {
        std::vector<bool> videoStreams;  // true for a video stream
        engine::TVideoStreamInfo video;  // of the first video stream
        int64_t duration = -1;
    };

    bool LoadAVLib(const std::string& APath) override;
    bool LoadFile(const std::string& AFileName, const std::string& AFormatName) override;
    int StreamCount() override;
    bool IsVideoStream(int AStreamIndex) override;
    bool VideoStreamInfo(int AStreamIndex, engine::TVideoStreamInfo& AInfo) override;
    engine::TFileStreamInfo FileStreamInfo() override;
    std::string lastErrorMessage() override { return lastError; }

    bool loadResult = true;
    std::string lastError;               // what lastErrorMessage says
    std::map<std::string, Media> files;  // probe results by path; others fail to load
    std::vector<std::string> calls;

  private:
    const Media* loaded_ = nullptr;
};

}  // namespace tavero::testing
