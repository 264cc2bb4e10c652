#include "app/run_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace tavero::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "run-";
constexpr const char* kSuffix = ".log";

bool isRunLogName(const std::string& name) {
    return name.rfind(kPrefix, 0) == 0 && name.size() > 8 &&
           name.compare(name.size() - 4, 4, kSuffix) == 0;
}

// The run logs of a folder, oldest first (their names sort by time).
std::vector<std::string> runLogsIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isRunLogName(name) && it->is_regular_file(ec)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string defaultLogFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return (fs::path(state) / "tavero").string();
    }
    const char* home = std::getenv("HOME");
    return (fs::path(home != nullptr ? home : ".") / ".local" / "state" / "tavero").string();
}

RunLogFile::RunLogFile(std::string file, std::string folder)
    : file_(std::move(file)), folder_(std::move(folder)) {}

RunLogFile RunLogFile::namedFile(std::string path) {
    return RunLogFile(std::move(path), {});
}

RunLogFile RunLogFile::inFolder(std::string folder) {
    return RunLogFile({}, std::move(folder));
}

RunLogFile::RunLogFile(RunLogFile&& other) noexcept
    : file_(std::move(other.file_)),
      folder_(std::move(other.folder_)),
      out_(std::exchange(other.out_, nullptr)) {}

RunLogFile::~RunLogFile() {
    close();
}

bool RunLogFile::open() {
    close();
    if (folder_.empty()) {
        out_ = std::fopen(file_.c_str(), "we");
        return out_ != nullptr;
    }
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Two runs within one second (or two programs at once) get names of their own, each after
    // the names already there.
    const std::vector<std::string> earlier = runLogsIn(folder_);
    for (int n = 0; n < 100 && out_ == nullptr; ++n) {
        // "_01" ... "_99" sort after ".log" and among themselves in order, so that the names of
        // a folder sort in the order of the runs.
        char number[8] = "";
        if (n > 0) {
            std::snprintf(number, sizeof number, "_%02d", n);
        }
        const std::string name = std::string(kPrefix) + stamp + number + kSuffix;
        if (!earlier.empty() && name <= earlier.back()) {
            continue;
        }
        const std::string path = (fs::path(folder_) / name).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            out_ = ::fdopen(fd, "w");
            if (out_ == nullptr) {
                ::close(fd);
                return false;
            }
            file_ = path;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (out_ != nullptr) {
        removeOldRuns();
    }
    return out_ != nullptr;
}

void RunLogFile::write(const std::string& line) {
    if (out_ != nullptr) {
        std::fputs(line.c_str(), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
    }
}

void RunLogFile::close() {
    if (out_ != nullptr) {
        std::fclose(out_);
        out_ = nullptr;
    }
}

std::string RunLogFile::latestLog() const {
    if (folder_.empty()) {
        std::error_code ec;
        return fs::is_regular_file(file_, ec) ? file_ : std::string();
    }
    const std::vector<std::string> logs = runLogsIn(folder_);
    return logs.empty() ? std::string() : (fs::path(folder_) / logs.back()).string();
}

void RunLogFile::removeOldRuns() const {
    std::vector<std::string> logs = runLogsIn(folder_);
    const auto excess = static_cast<std::ptrdiff_t>(logs.size()) - kKeptRuns;
    for (std::ptrdiff_t i = 0; i < excess; ++i) {
        std::error_code ec;
        fs::remove(fs::path(folder_) / logs[static_cast<std::size_t>(i)], ec);
    }
}

}  // namespace tavero::app
