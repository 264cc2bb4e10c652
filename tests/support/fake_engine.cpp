/*
 * Stands in for an encoder and a decoder without opening any media: requests are noted in `calls`,
 * and the answers come from public fields that a test sets beforehand. The encoder keeps a list of
 * tasks, but a run covers the first one only. Start marks it as running, progress reports on it,
 * and finish or Stop ends it through endTask, which raises the events. The decoder answers its
 * stream queries from the entry found by the latest LoadFile, so that call has to come first.
 */
#include "fake_engine.h"

#include <algorithm>

namespace tavero::testing {

bool FakeEncoder::LoadAVLib(const std::string& APath) {
    calls.push_back("LoadAVLib " + APath);
    return loadResult;
}

void FakeEncoder::ClearTasks() {
    calls.push_back("ClearTasks");
    if (working_) {
        throw engine::EngineError("Cannot ClearTasks while working.");
    }
    tasks_.clear();
}

int FakeEncoder::AddTask(const std::string& AFileName, const engine::TInputOptions& AOptions) {
    calls.push_back("AddTask " + AFileName);
    // The options must carry the same file name as the argument; a mismatch is refused like an
    // unopenable source.
    if (unopenable.count(AFileName) || AOptions.FileName != AFileName) {
        return -1;
    }
    tasks_.push_back({AFileName, false, {}});
    return static_cast<int>(tasks_.size()) - 1;
}

bool FakeEncoder::SetOutputFile(int ATaskIndex, const std::string& AFileName,
                                const engine::TOutputOptions& AOptions) {
    calls.push_back("SetOutputFile " + AFileName);
    // Recorded before the checks, so refused requests appear too and both lists stay in step.
    outputFiles.push_back(AFileName);
    outputOptions.push_back(AOptions);
    if (!setOutputResult || ATaskIndex < 0 || ATaskIndex >= static_cast<int>(tasks_.size())) {
        return false;
    }
    tasks_[static_cast<std::size_t>(ATaskIndex)].hasOutput = true;
    tasks_[static_cast<std::size_t>(ATaskIndex)].output = AFileName;
    return true;
}

void FakeEncoder::RemoveTask(int ATaskIndex) {
    calls.push_back("RemoveTask " + std::to_string(ATaskIndex));
    if (ATaskIndex >= 0 && ATaskIndex < static_cast<int>(tasks_.size())) {
        // Later tasks move down by one: after removing task 0, the former task 2 is task 1.
        tasks_.erase(tasks_.begin() + ATaskIndex);
    }
}

void FakeEncoder::Start(int AThreadCount) {
    calls.push_back("Start " + std::to_string(AThreadCount));
    if (working_ || startThrows) {
        throw engine::EngineError("Encoder is working.");
    }
    if (tasks_.empty()) {
        return;
    }
    working_ = true;
    runningTask_ = 0;
    lastProgress_ = {};
    // A copy, so that endTask can still name the file after RemoveTask has changed the list.
    runningOutput_ = tasks_.front().output;
    if (!tasks_.front().hasOutput) {
        // A task without an output ends at once with an error.
        loop_.post([this] {
            // Stop or finish may have ended the task before this callback runs.
            if (working_) {
                endTask(true);
            }
        });
    }
}

void FakeEncoder::Pause() {
    calls.push_back("Pause");
    paused_ = working_;
}

void FakeEncoder::Resume() {
    calls.push_back("Resume");
    paused_ = false;
}

void FakeEncoder::Stop(bool AWaitForStop) {
    calls.push_back(std::string("Stop ") + (AWaitForStop ? "true" : "false"));
    paused_ = false;
    if (working_) {
        // The task ends inside this call whatever AWaitForStop says. A stop is no exception, so it
        // is reported as Finished.
        endTask(false, {}, true);
    }
}

void FakeEncoder::progress(engine::TProgressInfo info) {
    info.TaskIndex = runningTask_;
    lastProgress_ = info;
    if (OnProgress) {
        OnProgress(this, &info);
    }
}

void FakeEncoder::finish(bool exception, const std::string& message) {
    if (working_) {
        endTask(exception, message);
    }
}

void FakeEncoder::endTask(bool exception, const std::string& message, bool stopped) {
    if (!exception) {
        engine::TProgressInfo last = lastProgress_;
        if (finalFigures) {
            last = *finalFigures;
        } else if (!stopped && last.TotalDuration > 0) {
            // With 400 of 1000 reached, finish reports 1000 while Stop reports 400.
            last.CurrentDuration = std::max(last.CurrentDuration, last.TotalDuration);
        }
        finalFigures.reset();
        last.TaskIndex = runningTask_;
        if (OnProgress) {
            OnProgress(this, &last);
        }
    }
    // The state is reset before OnTerminate, so a handler may call ClearTasks or Start without its
    // new state being overwritten here.
    working_ = false;
    engine::TTerminateInfo info;
    info.TaskIndex = runningTask_;
    info.Finished = !exception;
    info.Exception = exception;
    info.ExceptionMsg = message;
    // As the real engine does: a finished or stopped task names its file, a failed one none.
    info.outputFileName = exception ? std::string() : runningOutput_;
    if (!exception) {
        info.notes = endNotes;
    }
    endNotes.clear();
    runningTask_ = -1;
    if (OnTerminate) {
        OnTerminate(this, info);
    }
    endTimer_ = loop_.startTimer(10, [this] {
        // The timer stops itself so that the closing event, marked by task index -1, is sent once.
        loop_.stopTimer(endTimer_);
        engine::TTerminateInfo end;
        end.TaskIndex = -1;
        end.Finished = true;
        if (OnTerminate) {
            OnTerminate(this, end);
        }
    });
}

bool FakeDecoder::LoadAVLib(const std::string& APath) {
    calls.push_back("LoadAVLib " + APath);
    return loadResult;
}

bool FakeDecoder::LoadFile(const std::string& AFileName, const std::string&) {
    calls.push_back("LoadFile " + AFileName);
    auto it = files.find(AFileName);
    // Points into `files`, so the entry must stay in the map while it is loaded. A failed load
    // drops the previous file.
    loaded_ = it == files.end() ? nullptr : &it->second;
    return loaded_ != nullptr;
}

int FakeDecoder::StreamCount() {
    return loaded_ ? static_cast<int>(loaded_->videoStreams.size()) : 0;
}

bool FakeDecoder::IsVideoStream(int AStreamIndex) {
    return loaded_ && AStreamIndex >= 0 && AStreamIndex < StreamCount() &&
           loaded_->videoStreams[static_cast<std::size_t>(AStreamIndex)];
}

bool FakeDecoder::VideoStreamInfo(int AStreamIndex, engine::TVideoStreamInfo& AInfo) {
    // Cleared first, so a refused query leaves no figures from an earlier one.
    AInfo = engine::TVideoStreamInfo{};
    if (!IsVideoStream(AStreamIndex)) {
        return false;
    }
    AInfo = loaded_->video;
    return true;
}

engine::TFileStreamInfo FakeDecoder::FileStreamInfo() {
    engine::TFileStreamInfo info;
    if (loaded_) {
        info.Duration = loaded_->duration;
    }
    return info;
}

}  // namespace tavero::testing
