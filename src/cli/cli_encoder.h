// The encoder as the command line hands it to the program: it forwards every operation to the
// engine, remembers the output file and the output options record each task was given (so that
// they can be shown without converting), and lets the terminal follow the task's events.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"

namespace tavero::cli {

class CliEncoder : public engine::TFFEncoder {
  public:
    struct Output {
        int taskIndex = -1;
        std::string fileName;
        engine::TOutputOptions options;
    };

    explicit CliEncoder(engine::TFFEncoder& engine);
    // One that owns its engine: a further encoder for rows converted side by side.
    explicit CliEncoder(std::unique_ptr<engine::TFFEncoder> engine);
    ~CliEncoder() override;
    CliEncoder(const CliEncoder&) = delete;
    CliEncoder& operator=(const CliEncoder&) = delete;

    // The output last accepted by SetOutputFile, and forgetting it.
    const std::optional<Output>& lastOutput() const { return lastOutput_; }
    void forgetLastOutput() { lastOutput_.reset(); }

    // Called once a task has been started, and after the program's own handlers have seen an
    // event.
    std::function<void()> afterStart;
    std::function<void(const engine::TProgressInfo&)> afterProgress;
    std::function<void(const engine::TTerminateInfo&)> afterTerminate;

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
    std::string lastErrorMessage() override;
    std::vector<std::string> lastNotes() override;
    std::vector<std::string> lastErrorDetails() override;

  private:
    std::unique_ptr<engine::TFFEncoder> owned_;
    engine::TFFEncoder& engine_;
    std::optional<Output> lastOutput_;
};

}  // namespace tavero::cli
