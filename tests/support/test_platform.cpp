/*
 * Queues closures under a mutex and runs them on the thread that pumps the queue, keeps timers on
 * a counter of virtual milliseconds, and answers dialog and settings calls from prepared data.
 * Posted work runs through runPosted, which the event-processing calls, advance and runUntil all
 * reach. The mutex guards just the queue: timers, clock and quit flag are plain fields, so they
 * belong to the pumping thread. Settings calls work on a copy that openKey takes and closeKey puts
 * back.
 */
#include "test_platform.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace tavero::testing {

// Whichever thread builds the loop counts as the UI thread from then on, so it has to be the one
// that will process events.
TestEventLoop::TestEventLoop() : uiThread_(std::this_thread::get_id()) {}

void TestEventLoop::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    cv_.notify_all();
}

void TestEventLoop::invokeAndWait(std::function<void()> fn) {
    // Posting and then waiting on the UI thread would block the very thread that has to run the
    // work. The direct call therefore also overtakes anything still queued.
    if (isUiThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // The closure can hold references to this frame because get() below keeps the frame alive
    // until the promise is set. An exception from fn travels through the promise to the caller
    // instead of unwinding the UI thread's loop.
    post([&] {
        try {
            fn();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool TestEventLoop::runPosted() {
    bool ran = false;
    for (;;) {
        // Each closure is taken out under the lock but run without it, since it may itself call
        // post and the mutex is not recursive. Work posted meanwhile runs in this same call.
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) {
                return ran;
            }
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        fn();
        ran = true;
    }
}

void TestEventLoop::processPendingEvents() {
    ++processCalls_;
    runPosted();
}

void TestEventLoop::waitForEvents(int maxMs) {
    {
        std::unique_lock lock(mutex_);
        // This waits in real time and leaves the virtual clock alone. Work already queued
        // satisfies the predicate at once, so an earlier notification is not missed.
        cv_.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return !posted_.empty(); });
    }
    processPendingEvents();
}

bool TestEventLoop::isUiThread() const {
    return std::this_thread::get_id() == uiThread_;
}

platform::EventLoop::TimerId TestEventLoop::startTimer(int intervalMs, std::function<void()> tick) {
    // Ids rise from 1 and are not reused, which makes the map's order the order of starting. An
    // interval below 1 becomes 1; with 0, advance would find the timer due again at the same
    // instant and not finish.
    const TimerId id = ++lastTimer_;
    timers_[id] = Timer{std::max(1, intervalMs), now_ + std::max(1, intervalMs), std::move(tick)};
    return id;
}

void TestEventLoop::stopTimer(TimerId id) {
    timers_.erase(id);
}

int TestEventLoop::run() {
    while (!quit_) {
        waitForEvents(50);
        // quit_ is tested again because the work just run may have called quit. The
        // lowest-numbered timer sets how far to jump; advance fires others that fall due on the
        // way.
        if (!quit_ && !timers_.empty()) {
            advance(timers_.begin()->second.due - now_);
        }
    }
    return exitCode_;
}

void TestEventLoop::quit(int exitCode) {
    quit_ = true;
    exitCode_ = exitCode;
}

void TestEventLoop::advance(int64_t ms) {
    // A negative step counts as 0: the clock stays, but posted work and timers already due still
    // run.
    const int64_t target = now_ + std::max<int64_t>(0, ms);
    for (;;) {
        // Posted work goes first on each round, so a timer it starts or stops is taken into
        // account when the next one is chosen.
        runPosted();
        // The earliest due timer within the target, lowest id first on ties.
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due <= target &&
                (next == timers_.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == timers_.end()) {
            break;
        }
        now_ = std::max(now_, next->second.due);
        // The next due time is set before the tick, because a tick that stops its timer erases
        // this entry. Counting from the due time keeps the beat even: an interval of 100 started
        // at 0 and advanced by 350 ticks at 100, 200 and 300, then waits for 400.
        next->second.due += next->second.intervalMs;
        auto tick = next->second.tick;  // the tick may stop or restart its own timer
        tick();
    }
    now_ = target;
    runPosted();
}

bool TestEventLoop::runUntil(const std::function<bool()>& pred, int64_t maxVirtualMs,
                             int maxRealSeconds) {
    const int64_t virtualLimit = now_ + maxVirtualMs;
    const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(maxRealSeconds);
    for (;;) {
        // Events are processed and pred is tried before the limits are looked at, so even a limit
        // of 0 gives pred one chance.
        processPendingEvents();
        if (pred()) {
            return true;
        }
        if (now_ >= virtualLimit || std::chrono::steady_clock::now() >= realLimit) {
            return false;
        }
        bool arrived;
        {
            std::unique_lock lock(mutex_);
            // The short wait before a jump gives other threads real time to post before virtual
            // time moves on. Without timers there is nothing to jump to, so the wait is longer.
            arrived = cv_.wait_for(lock, std::chrono::milliseconds(timers_.empty() ? 200 : 20),
                                   [this] { return !posted_.empty(); });
        }
        if (!arrived && !timers_.empty()) {
            // The map is ordered by id, not by due time, so the earliest one has to be searched
            // for.
            int64_t due = timers_.begin()->second.due;
            for (const auto& [id, timer] : timers_) {
                due = std::min(due, timer.due);
            }
            advance(std::max<int64_t>(0, due - now_));
        }
    }
}

void TestDialogs::messageBox(const std::string& text, const std::string& caption,
                             platform::MessageIcon icon) {
    messages.push_back({text, caption, icon});
    if (onMessage) {
        onMessage(messages.back());
    }
    if (whileOpen) {
        whileOpen();
    }
}

bool TestDialogs::askYesNo(const std::string& text, const std::string& caption) {
    questions.push_back({text, caption, platform::MessageIcon::Question});
    // This runs before the queue is read, so the callback can still supply the answer to this very
    // question.
    if (whileOpen) {
        whileOpen();
    }
    if (yesNoAnswers.empty()) {
        return false;
    }
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

std::optional<std::vector<std::string>> TestDialogs::openFiles(
    const platform::OpenFilesRequest& request) {
    openRequests.push_back(request);
    if (whileOpen) {
        whileOpen();
    }
    if (openAnswers.empty()) {
        return std::nullopt;
    }
    // A queued nullopt is a scripted Cancel, which lets a test cancel one dialog and answer the
    // next.
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<std::string> TestDialogs::pickFolder(const platform::FolderRequest& request) {
    folderRequests.push_back(request);
    if (whileOpen) {
        whileOpen();
    }
    if (folderAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

MemorySettings::Status MemorySettings::openKey(const std::string& key) {
    ++openCount;
    lastKey = key;
    if (failOpen) {
        return Status::Failed;
    }
    // Writes go to this copy and can be read back before closeKey, while `values` still shows the
    // old state. Opening again without closing drops them. One map serves whatever key is named.
    pending_ = values;
    open_ = true;
    return Status::Ok;
}

MemorySettings::Status MemorySettings::readString(const std::string& name, std::string& value) {
    if (!open_) {
        return Status::Failed;
    }
    auto it = pending_.find(name);
    if (it == pending_.end()) {
        return Status::Missing;
    }
    // On a wrong type, as on a missing name, the caller's variable is left as it was.
    if (!std::holds_alternative<std::string>(it->second)) {
        return Status::WrongType;
    }
    value = std::get<std::string>(it->second);
    return Status::Ok;
}

MemorySettings::Status MemorySettings::readInt(const std::string& name, int32_t& value) {
    if (!open_) {
        return Status::Failed;
    }
    auto it = pending_.find(name);
    if (it == pending_.end()) {
        return Status::Missing;
    }
    if (!std::holds_alternative<int32_t>(it->second)) {
        return Status::WrongType;
    }
    value = std::get<int32_t>(it->second);
    return Status::Ok;
}

MemorySettings::Status MemorySettings::writeString(const std::string& name,
                                                   const std::string& value) {
    if (!open_ || failWrites) {
        return Status::Failed;
    }
    pending_[name] = value;
    return Status::Ok;
}

MemorySettings::Status MemorySettings::writeInt(const std::string& name, int32_t value) {
    if (!open_ || failWrites) {
        return Status::Failed;
    }
    pending_[name] = value;
    return Status::Ok;
}

MemorySettings::Status MemorySettings::closeKey() {
    ++closeCount;
    if (!open_) {
        return Status::Failed;
    }
    // The key counts as closed even when the commit fails below. In that case the whole session's
    // writes are dropped, including those accepted before failWrites was set.
    open_ = false;
    if (failWrites) {
        return Status::Failed;
    }
    values = pending_;
    return Status::Ok;
}

bool TestSystemInfo::hasScreenFont(const std::string& family) const {
    return std::find(fonts.begin(), fonts.end(), family) != fonts.end();
}

}  // namespace tavero::testing
