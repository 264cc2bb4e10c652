// A small user-interface event loop for the fuzzers: the fuzzer's own thread is the interface
// thread, work posted by the engine's thread runs when that thread waits for events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace tavero::fuzz {

class FuzzLoop : public platform::EventLoop {
  public:
    void post(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(fn));
        }
        cv_.notify_all();
    }

    void invokeAndWait(std::function<void()> fn) override {
        if (isUiThread()) {
            fn();
            return;
        }
        struct Handshake {
            std::mutex mutex;
            std::condition_variable cv;
            bool done = false;
        };
        auto handshake = std::make_shared<Handshake>();
        post([handshake, &fn] {
            fn();
            std::lock_guard lock(handshake->mutex);
            handshake->done = true;
            handshake->cv.notify_all();
        });
        std::unique_lock lock(handshake->mutex);
        handshake->cv.wait(lock, [&] { return handshake->done; });
    }

    void processPendingEvents() override {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex_);
                if (posted_.empty()) {
                    break;
                }
                fn = std::move(posted_.front());
                posted_.pop_front();
            }
            fn();
        }
        fireDueTimers();
    }

    void waitForEvents(int maxMs) override {
        {
            std::unique_lock lock(mutex_);
            cv_.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return !posted_.empty(); });
        }
        processPendingEvents();
    }

    bool isUiThread() const override { return std::this_thread::get_id() == uiThread_; }

    TimerId startTimer(int intervalMs, std::function<void()> tick) override {
        const TimerId id = ++lastTimer_;
        timers_[id] = Timer{std::chrono::milliseconds(intervalMs),
                            Clock::now() + std::chrono::milliseconds(intervalMs), std::move(tick)};
        return id;
    }

    void stopTimer(TimerId id) override { timers_.erase(id); }

    int run() override {
        quit_ = false;
        while (!quit_) {
            waitForEvents(10);
        }
        return exitCode_;
    }

    void quit(int exitCode) override {
        quit_ = true;
        exitCode_ = exitCode;
    }

  private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::chrono::milliseconds interval;
        Clock::time_point due;
        std::function<void()> tick;
    };

    void fireDueTimers() {
        const auto now = Clock::now();
        for (auto it = timers_.begin(); it != timers_.end();) {
            const TimerId id = it->first;
            if (it->second.due > now) {
                ++it;
                continue;
            }
            it->second.due = now + it->second.interval;
            auto tick = it->second.tick;
            tick();  // may stop this or any other timer
            it = timers_.upper_bound(id);
        }
    }

    const std::thread::id uiThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> posted_;
    std::map<TimerId, Timer> timers_;
    TimerId lastTimer_ = 0;
    bool quit_ = false;
    int exitCode_ = 0;
};

}  // namespace tavero::fuzz
