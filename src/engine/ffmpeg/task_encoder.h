// The encoder component: a list of conversion tasks, run one at a time on a worker thread of
// its own.
//
// Threads: every public member is called on the user-interface thread. The worker delivers
// OnProgress and OnTerminate through EventLoop::invokeAndWait and waits for each handler.
//
// Events of one Start: for each task, progress about every 500 ms and then the task's own
// OnTerminate (TaskIndex >= 0; Exception set on failure, Finished set when it ran to the end);
// about 10 ms later one OnTerminate with TaskIndex -1, Finished true, Exception false.
//
// "Working" lasts from Start until the last task's own OnTerminate is delivered: ClearTasks and
// Start throw EngineError meanwhile. A Start in the short gap before the end-of-tasks event is
// queued behind it.
//
// Stop: the running task ends early (its file is completed as far as it got); tasks of the run
// that have not begun are dropped without events, except that the first task of a Start always
// gets its own OnTerminate (Finished false) and every Start gets its end-of-tasks event.
//
// Failure: this is where the module's exceptions (media_error.h) become the interface's results.
// AddTask and SetOutputFile catch them and return -1 or false, the reason in lastErrorMessage()
// and the libraries' own words in lastErrorDetails(); a task's failure on the worker becomes its
// OnTerminate (Exception set, the reason in ExceptionMsg, the libraries' own words last in its
// messages). The reason is worded by failureReason (reasons.h). Only EngineError leaves,
// where engine.h says; a handler's exception is dropped so that it cannot end the worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/ffmpeg/output_plan.h"
#include "engine/ffmpeg/run_control.h"
#include "engine/ffmpeg/source.h"
#include "platform/platform.h"

namespace tavero::engine::ffmpeg {

class TaskEncoder : public TFFEncoder {
  public:
    explicit TaskEncoder(platform::EventLoop& loop);
    // Stops a running task and waits for the worker; handlers are no longer called.
    ~TaskEncoder() override;

    bool LoadAVLib(const std::string& APath) override;
    void ClearTasks() override;
    int AddTask(const std::string& AFileName, const TInputOptions& AOptions) override;
    bool SetOutputFile(int ATaskIndex, const std::string& AFileName,
                       const TOutputOptions& AOptions) override;
    void RemoveTask(int ATaskIndex) override;
    void Start(int AThreadCount) override;
    void Pause() override;
    void Resume() override;
    // With AWaitForStop, returns once the worker has delivered every event of the stopped run,
    // processing user-interface events meanwhile. Called from inside one of this encoder's own
    // handlers it cannot wait (the worker waits for that handler), so it only asks for the stop.
    void Stop(bool AWaitForStop) override;
    std::string lastErrorMessage() override;
    std::vector<std::string> lastErrorDetails() override;
    std::vector<std::string> lastNotes() override;

  protected:
    // Starts the worker thread. Throws (std::system_error) when the system has no thread to
    // give, as under a small limit of processes or address space.
    virtual std::thread startThread(std::function<void()> body);

  private:
    struct Task {
        int index = 0;
        std::optional<OpenedSource> source;
        std::string outputPath;
        bool replaceExisting = false;
        bool keepSourceDate = false;
        std::optional<OutputPlan> plan;
        bool started = false;
        bool removed = false;
    };
    using TaskList = std::vector<std::shared_ptr<Task>>;
    // The tasks one Start hands to the worker.
    struct Run {
        TaskList tasks;
        bool stopped = false;  // Stop came before the worker took it up
    };

    Task* pendingTask(int index);
    void workerLoop();
    TTerminateInfo runTask(Task& task, RunControl& control);
    // On the worker: runs fn on the user-interface thread and waits for it.
    void deliver(const std::function<void()>& fn);
    bool workerIdle();
    // The worker has finished its run (called on either thread).
    void markIdle();

    platform::EventLoop& loop_;
    TaskList tasks_;                             // user-interface thread only
    std::string lastError_;                      // user-interface thread only
    std::vector<std::string> lastErrorDetails_;  // user-interface thread only
    std::vector<std::string> lastNotes_;         // user-interface thread only
    int handlerDepth_ = 0;  // user-interface thread only: handlers of ours on the stack

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Run> runs_;      // started runs waiting for the worker
    int activeTasks_ = 0;       // started tasks whose own OnTerminate has not been delivered
    bool workerBusy_ = false;   // the worker is inside a run, end-of-tasks event included
    bool dropPending_ = false;  // Stop: skip the rest of the current run
    bool shutdown_ = false;
    std::shared_ptr<RunControl> current_;
    std::thread worker_;
    std::atomic<bool> muted_{false};
};

}  // namespace tavero::engine::ffmpeg
