#include "cli/terminal_platform.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <clocale>
#include <exception>
#include <filesystem>
#include <system_error>

#include "cli/report.h"

namespace tavero::cli {

// ---- TerminalOutput ----

TerminalOutput::TerminalOutput(std::FILE* stream)
    : stream_(stream), terminal_(::isatty(::fileno(stream)) == 1) {}

void TerminalOutput::wipe() {
    if (progressShown_) {
        std::fputs("\r\033[K", stream_);
        progressShown_ = false;
    }
}

void TerminalOutput::line(const std::string& text) {
    wipe();
    std::fputs(terminalText(text).c_str(), stream_);
    std::fputc('\n', stream_);
    std::fflush(stream_);
}

void TerminalOutput::progress(const std::string& text) {
    if (!terminal_) {
        line(text);
        return;
    }
    std::fputs("\r\033[K", stream_);
    std::fputs(terminalText(text).c_str(), stream_);
    std::fflush(stream_);
    progressShown_ = true;
}

void TerminalOutput::keepProgress() {
    if (progressShown_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
        progressShown_ = false;
    }
}

// ---- TerminalEventLoop ----

TerminalEventLoop::TerminalEventLoop() : uiThread_(std::this_thread::get_id()) {}

void TerminalEventLoop::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    wake_.notify_all();
}

void TerminalEventLoop::invokeAndWait(std::function<void()> fn) {
    if (isUiThread()) {
        fn();
        return;
    }
    struct Call {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::exception_ptr error;
    };
    auto call = std::make_shared<Call>();
    post([call, fn = std::move(fn)] {
        std::exception_ptr error;
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(call->mutex);
            call->finished = true;
            call->error = error;
        }
        call->done.notify_all();
    });
    std::unique_lock lock(call->mutex);
    call->done.wait(lock, [&] { return call->finished; });
    if (call->error) {
        std::rethrow_exception(call->error);
    }
}

void TerminalEventLoop::processPendingEvents() {
    // Only what is pending now: work posted meanwhile waits for the next round. Items are taken
    // one at a time, so a nested call (a handler that waits for the engine) keeps their order.
    std::size_t pending;
    {
        std::lock_guard lock(mutex_);
        pending = posted_.size();
    }
    for (; pending > 0; --pending) {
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
    runDueTimers();
}

void TerminalEventLoop::runDueTimers() {
    const Clock::time_point now = Clock::now();
    std::vector<TimerId> due;
    for (const auto& [id, timer] : timers_) {
        if (!timer.ticking && timer.due <= now) {
            due.push_back(id);
        }
    }
    for (TimerId id : due) {
        auto it = timers_.find(id);
        if (it == timers_.end() || it->second.ticking) {
            continue;  // stopped or started again by an earlier tick
        }
        it->second.due = Clock::now() + it->second.interval;
        it->second.ticking = true;
        // The tick may stop its own timer: call a copy.
        std::function<void()> tick = it->second.tick;
        tick();
        it = timers_.find(id);
        if (it != timers_.end()) {
            it->second.ticking = false;
        }
    }
}

std::optional<TerminalEventLoop::Clock::time_point> TerminalEventLoop::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const auto& [id, timer] : timers_) {
        if (!timer.ticking && (!next || timer.due < *next)) {
            next = timer.due;
        }
    }
    return next;
}

void TerminalEventLoop::waitForEvents(int maxMs) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(maxMs, 0));
    if (auto due = nextDue(); due && *due < deadline) {
        deadline = *due;
    }
    {
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, deadline, [this] { return !posted_.empty() || quit_; });
    }
    processPendingEvents();
}

bool TerminalEventLoop::isUiThread() const {
    return std::this_thread::get_id() == uiThread_;
}

platform::EventLoop::TimerId TerminalEventLoop::startTimer(int intervalMs,
                                                           std::function<void()> tick) {
    const auto interval = std::chrono::milliseconds(std::max(intervalMs, 1));
    timers_[++lastTimer_] = Timer{interval, Clock::now() + interval, std::move(tick)};
    return lastTimer_;
}

void TerminalEventLoop::stopTimer(TimerId id) {
    timers_.erase(id);
}

int TerminalEventLoop::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (quit_) {
                quit_ = false;
                return exitCode_;
            }
        }
        waitForEvents(1000);
    }
}

void TerminalEventLoop::quit(int exitCode) {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        exitCode_ = exitCode;
    }
    wake_.notify_all();
}

// ---- TerminalDialogs ----

void TerminalDialogs::messageBox(const std::string& text, const std::string& caption,
                                 platform::MessageIcon) {
    out_.line(caption + ": " + text);
}

bool TerminalDialogs::askYesNo(const std::string& text, const std::string& caption) {
    out_.line(caption + ": " + text);
    return stopAnswer_ && stopAnswer_();
}

std::optional<std::vector<std::string>> TerminalDialogs::openFiles(
    const platform::OpenFilesRequest&) {
    auto files = std::move(files_);
    files_.reset();
    return files;
}

std::optional<std::string> TerminalDialogs::pickFolder(const platform::FolderRequest&) {
    return std::nullopt;
}

// ---- TerminalShell, NoSettings ----

bool TerminalShell::open(const std::string&, platform::OpenTarget) {
    return false;
}

using Status = platform::SettingsBackend::Status;

Status NoSettings::openKey(const std::string&) {
    return Status::Ok;
}
Status NoSettings::readString(const std::string&, std::string&) {
    return Status::Missing;
}
Status NoSettings::readInt(const std::string&, int32_t&) {
    return Status::Missing;
}
Status NoSettings::writeString(const std::string&, const std::string&) {
    return Status::Failed;
}
Status NoSettings::writeInt(const std::string&, int32_t) {
    return Status::Failed;
}
Status NoSettings::closeKey() {
    return Status::Ok;
}

// ---- TerminalSystemInfo ----

namespace {

std::string runningProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return "./";
    }
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The separator of the user's numeric locale, read without switching the process's own locale
// (the media libraries parse numbers and expect the C locale).
char userDecimalSeparator() {
    if (locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
        const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
        const char separator = (radix && radix[0] != '\0') ? radix[0] : '.';
        ::freelocale(user);
        return separator;
    }
    const std::lconv* conv = std::localeconv();
    return (conv && conv->decimal_point && conv->decimal_point[0] != '\0') ? conv->decimal_point[0]
                                                                           : '.';
}

}  // namespace

TerminalSystemInfo::TerminalSystemInfo()
    : programFolder_(runningProgramFolder()), decimalSeparator_(userDecimalSeparator()) {}

}  // namespace tavero::cli
