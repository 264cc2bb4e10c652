// What the user-interface thread can do to a running conversion: hold it, let it go on, or end
// it. Shared by the task's threads; every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tavero::engine::ffmpeg {

class RunControl {
  public:
    void pause() {
        std::lock_guard lock(mutex_);
        paused_ = true;
    }
    void resume() {
        {
            std::lock_guard lock(mutex_);
            paused_ = false;
        }
        changed_.notify_all();
    }
    // Ends the run early; also releases a paused run.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }
    bool stopped() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    bool paused() const {
        std::lock_guard lock(mutex_);
        return paused_;
    }
    // Returns at once unless paused; then when resumed or stopped. True when it waited.
    bool waitWhilePaused() {
        std::unique_lock lock(mutex_);
        if (!paused_ || stopped_) {
            return false;
        }
        changed_.wait(lock, [this] { return !paused_ || stopped_; });
        return true;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool paused_ = false;
    bool stopped_ = false;
};

}  // namespace tavero::engine::ffmpeg
