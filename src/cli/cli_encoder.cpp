/*
 * Passes each engine event on twice: first to the handler the program set on this object, then to
 * the hook of the command line. Calls go to the engine unchanged; beyond that, SetOutputFile
 * records what was accepted and Start fires a hook afterwards. The engine's handlers capture this
 * object's address, so they are set on construction and cleared on destruction.
 */
#include "cli/cli_encoder.h"

namespace tavero::cli {

CliEncoder::CliEncoder(engine::TFFEncoder& engine) : engine_(engine) {
    engine_.OnProgress = [this](engine::TFFEncoder*, const engine::TProgressInfo* info) {
        if (OnProgress) {
            OnProgress(this, info);
        }
        // The hook takes a reference, so a null info reaches only OnProgress.
        if (afterProgress && info) {
            afterProgress(*info);
        }
    };
    engine_.OnTerminate = [this](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        if (OnTerminate) {
            OnTerminate(this, info);
        }
        if (afterTerminate) {
            afterTerminate(info);
        }
    };
}

// The delegated constructor binds engine_ while the parameter still owns the engine; moving the
// pointer does not move the engine, so the reference stays valid.
CliEncoder::CliEncoder(std::unique_ptr<engine::TFFEncoder> engine) : CliEncoder(*engine) {
    owned_ = std::move(engine);
}

CliEncoder::~CliEncoder() {
    // The engine may outlive us and still report the end of its last task.
    engine_.OnProgress = nullptr;
    engine_.OnTerminate = nullptr;
}

bool CliEncoder::LoadAVLib(const std::string& APath) {
    return engine_.LoadAVLib(APath);
}

void CliEncoder::ClearTasks() {
    engine_.ClearTasks();
}

int CliEncoder::AddTask(const std::string& AFileName, const engine::TInputOptions& AOptions) {
    return engine_.AddTask(AFileName, AOptions);
}

bool CliEncoder::SetOutputFile(int ATaskIndex, const std::string& AFileName,
                               const engine::TOutputOptions& AOptions) {
    if (!engine_.SetOutputFile(ATaskIndex, AFileName, AOptions)) {
        return false;
    }
    // A refused call returns earlier and leaves the previous record standing.
    lastOutput_ = Output{ATaskIndex, AFileName, AOptions};
    return true;
}

void CliEncoder::RemoveTask(int ATaskIndex) {
    engine_.RemoveTask(ATaskIndex);
}

void CliEncoder::Start(int AThreadCount) {
    engine_.Start(AThreadCount);
    if (afterStart) {
        afterStart();
    }
}

void CliEncoder::Pause() {
    engine_.Pause();
}

void CliEncoder::Resume() {
    engine_.Resume();
}

void CliEncoder::Stop(bool AWaitForStop) {
    engine_.Stop(AWaitForStop);
}

std::string CliEncoder::lastErrorMessage() {
    return engine_.lastErrorMessage();
}

std::vector<std::string> CliEncoder::lastNotes() {
    return engine_.lastNotes();
}

std::vector<std::string> CliEncoder::lastErrorDetails() {
    return engine_.lastErrorDetails();
}

}  // namespace tavero::cli
