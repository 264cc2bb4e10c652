#include "engine/ffmpeg/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace tavero::engine::ffmpeg {

namespace {

std::mutex captureMutex;

// Writes all of `text` on `fd`, as far as the descriptor takes it.
void writeAll(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // nowhere to write: standard error is gone
        }
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::string readAll(int fd) {
    std::string text;
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// A file in memory, or -1.
int memoryFile() {
#if defined(__linux__)
    return ::memfd_create("tavero-standard-error", MFD_CLOEXEC);
#else
    return -1;
#endif
}

// Standard error pointed at a memory file while it lives, and back at what it was after.
class Redirection {
  public:
    Redirection() {
        std::fflush(stderr);
        capture_ = memoryFile();
        if (capture_ < 0) {
            return;
        }
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0 || ::dup2(capture_, STDERR_FILENO) < 0) {
            close();
        }
    }
    ~Redirection() {
        restore();
        close();
    }
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;

    bool active() const { return saved_ >= 0 && capture_ >= 0; }

    // Points standard error back where it was; returns what was written meanwhile.
    std::string restore() {
        if (!active() || restored_) {
            return {};
        }
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        restored_ = true;
        return readAll(capture_);
    }

  private:
    void close() {
        if (saved_ >= 0) {
            ::close(saved_);
            saved_ = -1;
        }
        if (capture_ >= 0) {
            ::close(capture_);
            capture_ = -1;
        }
    }
    int capture_ = -1;
    int saved_ = -1;
    bool restored_ = false;
};

// Passes `captured` on to standard error but for the lines that contain `tag`, which it returns.
std::vector<std::string> takeTaggedLines(const std::string& captured, const std::string& tag) {
    std::vector<std::string> taken;
    std::size_t from = 0;
    while (from < captured.size()) {
        std::size_t end = captured.find('\n', from);
        end = end == std::string::npos ? captured.size() : end + 1;
        const std::size_t found = std::string_view(captured).substr(from, end - from).find(tag);
        const std::size_t at = found == std::string_view::npos ? std::string::npos : from + found;
        if (at != std::string::npos) {
            // Another writer's unfinished line before the tag goes on as it was.
            writeAll(STDERR_FILENO, captured.data() + from, at - from);
            std::string line = captured.substr(at, end - at);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                line.pop_back();
            }
            taken.push_back(std::move(line));
        } else {
            writeAll(STDERR_FILENO, captured.data() + from, end - from);
        }
        from = end;
    }
    return taken;
}

}  // namespace

std::vector<std::string> runCapturingStandardError(const std::function<void()>& call,
                                                   const std::string& tag) {
    const std::lock_guard lock(captureMutex);
    Redirection redirection;
    if (!redirection.active()) {
        call();
        return {};
    }
    try {
        call();
    } catch (...) {
        takeTaggedLines(redirection.restore(), tag);
        throw;
    }
    return takeTaggedLines(redirection.restore(), tag);
}

}  // namespace tavero::engine::ffmpeg
