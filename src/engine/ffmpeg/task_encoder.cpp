#include "engine/ffmpeg/task_encoder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/helpers.h"
#include "engine/ffmpeg/output_stage.h"
#include "engine/ffmpeg/reasons.h"
#include "engine/ffmpeg/transcode.h"

namespace tavero::engine::ffmpeg {

namespace {

// The pause between a run's last task event and its end-of-tasks event, in which the
// user-interface thread may run other handlers.
constexpr auto kEndOfTasksGap = std::chrono::milliseconds(10);
// How long a waiting Stop lets the user interface sleep between looks at the worker.
constexpr int kStopPollMs = 10;

// Blocks of this size and more come straight from the system and go back to it when freed.
constexpr int kMappedBlockBytes = 256 * 1024;

// Makes the C library map every large block (picture planes, encoder look-ahead buffers) on its
// own. By default it raises that threshold to the largest mapped block freed so far, up to
// 32 MiB, so once the first picture buffer is freed the later ones land in its pools, where the
// holes they leave are not given back: a conversion then holds tens of MiB more than it uses,
// and two side by side hold more than twice one. A threshold the user set in the environment
// stays as it is.
void keepLargeBlocksMapped() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) {
            mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
        }
    });
#endif
}

}  // namespace

TaskEncoder::TaskEncoder(platform::EventLoop& loop) : loop_(loop) {
    quietLibraries();
    keepLargeBlocksMapped();
}

TaskEncoder::~TaskEncoder() {
    muted_ = true;
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
        dropPending_ = true;
        for (auto& run : runs_) {
            run.stopped = true;
        }
        if (current_) {
            current_->stop();
        }
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        // The worker may be waiting for the user-interface thread to take an event.
        if (loop_.isUiThread()) {
            while (!workerIdle()) {
                loop_.waitForEvents(kStopPollMs);
            }
        }
        worker_.join();
    }
}

bool TaskEncoder::LoadAVLib(const std::string&) {
    return true;
}

void TaskEncoder::ClearTasks() {
    {
        std::lock_guard lock(mutex_);
        if (activeTasks_ > 0) {
            throw EngineError("Cannot ClearTasks while working.");
        }
    }
    tasks_.clear();
}

namespace {

// What the libraries said during an attempt that failed with `error`, and their own words for the
// failure.
std::vector<std::string> errorDetails(LibraryMessages& messages, const std::exception& error) {
    std::vector<std::string> details = messages.take();
    if (std::string detail = failureDetail(error); !detail.empty()) {
        details.push_back(std::move(detail));
    }
    return details;
}

}  // namespace

int TaskEncoder::AddTask(const std::string& AFileName, const TInputOptions& AOptions) {
    lastError_.clear();
    lastErrorDetails_.clear();
    // What the libraries say while the source is opened belongs to no run, unless it fails.
    LibraryMessages attempt;
    CollectLibraryMessagesOnThisThread collecting(&attempt);
    try {
        auto task = std::make_shared<Task>();
        task->source = openSource(AFileName, AOptions.FileFormat);
        task->index = static_cast<int>(tasks_.size());
        tasks_.push_back(task);
        return task->index;
    } catch (const std::exception& e) {
        lastError_ = failureReason(e, AFileName);
        lastErrorDetails_ = errorDetails(attempt, e);
        return -1;
    }
}

std::string TaskEncoder::lastErrorMessage() {
    return lastError_;
}

std::vector<std::string> TaskEncoder::lastErrorDetails() {
    return lastErrorDetails_;
}

std::vector<std::string> TaskEncoder::lastNotes() {
    return lastNotes_;
}

TaskEncoder::Task* TaskEncoder::pendingTask(int index) {
    if (index < 0 || static_cast<size_t>(index) >= tasks_.size()) {
        return nullptr;
    }
    Task* task = tasks_[index].get();
    return task->started || task->removed ? nullptr : task;
}

bool TaskEncoder::SetOutputFile(int ATaskIndex, const std::string& AFileName,
                                const TOutputOptions& AOptions) {
    lastError_.clear();
    lastErrorDetails_.clear();
    lastNotes_.clear();
    // The trial's messages belong to no run (the task's own run says them again), unless it
    // fails.
    LibraryMessages attempt;
    CollectLibraryMessagesOnThisThread collecting(&attempt);
    try {
        Task* task = pendingTask(ATaskIndex);
        if (!task || AFileName.empty()) {
            throw MediaError("There is no task to write \"" + AFileName + "\"");
        }
        // The source is only ever read.
        if (base::sameFile(AFileName, task->source->context->url)) {
            throw MediaError("The output would replace the source " + AFileName);
        }
        OutputPlan plan = planOutput(task->source->summary, AFileName, AOptions);
        const SourceSummary& summary = task->source->summary;
        plan.kept = keepMetadata(task->source->context.get(),
                                 plan.video && !plan.video->generated ? summary.videoStream : -1,
                                 plan.audio && !plan.audio->generated ? summary.audioStream : -1,
                                 plan.format, AFileName, plan.notes);
        // The encoders and the container must accept the plan: try them, writing into memory.
        OutputStage trial(plan, std::string());
        task->plan = std::move(plan);
        task->outputPath = AFileName;
        task->replaceExisting = AOptions.replaceExisting;
        task->keepSourceDate = AOptions.keepSourceDate;
        lastNotes_ = task->plan->notes;
        return true;
    } catch (const std::exception& e) {
        lastError_ = failureReason(e, AFileName);
        lastErrorDetails_ = errorDetails(attempt, e);
        return false;
    }
}

void TaskEncoder::RemoveTask(int ATaskIndex) {
    if (Task* task = pendingTask(ATaskIndex)) {
        task->removed = true;
        task->source.reset();
    }
}

void TaskEncoder::Start(int) {
    TaskList run;
    {
        std::lock_guard lock(mutex_);
        if (activeTasks_ > 0) {
            throw EngineError("Cannot Start while working.");
        }
        // The worker comes first: without it, nothing may be queued, or a Stop would wait for
        // a run that nobody takes up.
        if (!worker_.joinable()) {
            try {
                worker_ = startThread([this] { workerLoop(); });
            } catch (const std::exception& e) {
                throw EngineError(std::string("Cannot start the conversion: ") + e.what());
            }
        }
        for (const auto& task : tasks_) {
            if (!task->started && !task->removed) {
                task->started = true;
                run.push_back(task);
            }
        }
        activeTasks_ += static_cast<int>(run.size());
        runs_.push_back(Run{std::move(run), false});
    }
    wake_.notify_all();
}

std::thread TaskEncoder::startThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

void TaskEncoder::Pause() {
    std::lock_guard lock(mutex_);
    if (current_) {
        current_->pause();
    }
}

void TaskEncoder::Resume() {
    std::lock_guard lock(mutex_);
    if (current_) {
        current_->resume();
    }
}

void TaskEncoder::Stop(bool AWaitForStop) {
    {
        std::lock_guard lock(mutex_);
        dropPending_ = true;
        for (auto& run : runs_) {
            run.stopped = true;
        }
        if (current_) {
            current_->stop();
        }
    }
    if (!AWaitForStop) {
        return;
    }
    if (!loop_.isUiThread()) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !workerBusy_ && runs_.empty(); });
        return;
    }
    if (handlerDepth_ > 0) {
        return;
    }
    while (!workerIdle()) {
        loop_.waitForEvents(kStopPollMs);
    }
}

bool TaskEncoder::workerIdle() {
    std::lock_guard lock(mutex_);
    return !workerBusy_ && runs_.empty();
}

void TaskEncoder::deliver(const std::function<void()>& fn) {
    if (muted_) {
        return;
    }
    loop_.invokeAndWait([this, &fn] {
        if (muted_) {
            return;
        }
        ++handlerDepth_;
        try {
            fn();
        } catch (...) {
            // A handler's failure must not take the conversion thread down with it.
        }
        --handlerDepth_;
    });
}

void TaskEncoder::workerLoop() {
    for (;;) {
        Run run;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return shutdown_ || !runs_.empty(); });
            if (runs_.empty()) {
                return;  // shut down
            }
            run = std::move(runs_.front());
            runs_.pop_front();
            workerBusy_ = true;
            dropPending_ = run.stopped;
        }
        bool first = true;
        for (const auto& task : run.tasks) {
            auto control = std::make_shared<RunControl>();
            bool dropped;
            {
                std::lock_guard lock(mutex_);
                dropped = dropPending_;
                if (!dropped) {
                    current_ = control;
                }
            }
            TTerminateInfo info;
            if (!dropped) {
                info = runTask(*task, *control);
            } else {
                task->source.reset();
                info.TaskIndex = task->index;
                info.ExceptionMsg = "Stopped before it began.";
            }
            const bool report = !dropped || first;
            first = false;
            {
                std::lock_guard lock(mutex_);
                current_.reset();
                --activeTasks_;
            }
            if (!report) {
                continue;
            }
            deliver([this, &info] {
                if (OnTerminate) {
                    OnTerminate(this, info);
                }
            });
        }
        std::this_thread::sleep_for(kEndOfTasksGap);
        deliver([this] {
            if (OnTerminate) {
                OnTerminate(this, TTerminateInfo{-1, true, false, {}, {}, {}, {}});
            }
            // Nothing of the run is left once this handler returns: a Stop that waits on the
            // user-interface thread right after (the queue's next tick) finds the worker idle
            // at once instead of at its next look.
            markIdle();
        });
        markIdle();
    }
}

void TaskEncoder::markIdle() {
    {
        std::lock_guard lock(mutex_);
        workerBusy_ = false;
    }
    idle_.notify_all();
}

TTerminateInfo TaskEncoder::runTask(Task& task, RunControl& control) {
    TTerminateInfo info;
    info.TaskIndex = task.index;
    if (!task.plan || !task.source) {
        info.Exception = true;
        info.ExceptionMsg = "The task has no output file.";
        task.source.reset();
        return info;
    }
    const int64_t total = task.source->summary.durationUs;
    const bool hasVideo = task.plan->video.has_value();
    // The messages of this task's threads; those of threads of no task go to the shared list,
    // whose earlier ones belong to no task of ours.
    LibraryMessages messages;
    CollectLibraryMessagesOnThisThread collecting(&messages);
    takeLibraryMessages();
    std::string detail;  // the libraries' own words for a failure
    try {
        if (base::sameFile(task.outputPath, task.source->context->url)) {
            throw MediaError("The output would replace the source");
        }
        const TranscodeResult result = transcode(
            *task.source, *task.plan, task.outputPath, task.replaceExisting, control,
            [&](const TranscodeStats& stats) {
                TProgressInfo progress;
                progress.TaskIndex = task.index;
                progress.FileIndex = 0;
                progress.FrameNumber = hasVideo ? stats.videoFrames : -1;
                progress.FPS = stats.elapsedSeconds > 0
                                   ? static_cast<int>(stats.videoFrames / stats.elapsedSeconds)
                                   : 0;
                progress.BitRate = stats.writtenUs > 0
                                       ? static_cast<int>(stats.bytes * 8000 / stats.writtenUs)
                                       : 0;  // kbit/s
                progress.CurrentSize = stats.bytes;
                progress.CurrentDuration = stats.writtenUs;
                progress.TotalDuration = total;
                if (stats.last && stats.completed && total > 0) {
                    // The whole source was converted: the task reached 100 %.
                    progress.CurrentDuration = std::max(stats.writtenUs, total);
                }
                deliver([this, &progress] {
                    if (OnProgress) {
                        OnProgress(this, &progress);
                    }
                });
            });
        info.Finished = result.end == TranscodeEnd::Completed;
        info.outputFileName = result.outputPath;
        info.notes = result.notes;
        if (task.keepSourceDate && info.Finished) {
            if (std::string note = giveSourceDate(task.source->context->url, result.outputPath);
                !note.empty()) {
                info.notes.push_back(std::move(note));
            }
        }
    } catch (const std::exception& e) {
        info.Exception = true;
        info.ExceptionMsg = failureReason(e, task.outputPath);
        detail = failureDetail(e);
    }
    task.source.reset();
    info.messages = messages.take();
    for (std::string& message : takeLibraryMessages()) {
        info.messages.push_back(std::move(message));
    }
    if (!detail.empty()) {
        info.messages.push_back(std::move(detail));
    }
    return info;
}

}  // namespace tavero::engine::ffmpeg
