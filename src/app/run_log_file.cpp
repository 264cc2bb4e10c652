#include "app/run_log_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

std::string inQuotes(const std::string& path) {
    return "\"" + path + "\"";
}

// Whether the open file `fd` is a regular file whose first line is kRunLogFirstLine.
bool startsAsRunLog(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const std::string expected = std::string(kRunLogFirstLine) + "\n";
    std::string head(expected.size(), '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return head == expected;
}

// Opens a file to read its first line: never through a link, never waiting on a pipe or a
// device, never taking a terminal.
constexpr int kPeekFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The logs of this program in the open folder `dir`, oldest first (their names sort by time).
std::vector<std::string> runLogsIn(int dir) {
    std::vector<std::string> names;
    const int listing = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) {
        return names;
    }
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (!isRunLogName(name)) {
            continue;
        }
        const int fd = ::openat(dir, name.c_str(), kPeekFlags);
        if (fd >= 0) {
            if (startsAsRunLog(fd)) {
                names.push_back(name);
            }
            ::close(fd);
        }
    }
    ::closedir(entries);
    std::sort(names.begin(), names.end());
    return names;
}

// The same for a folder named by its path, whether or not it is reached through a link.
std::vector<std::string> runLogsIn(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return {};
    }
    std::vector<std::string> names = runLogsIn(dir);
    ::close(dir);
    return names;
}

// Why nothing can be made in the folder of `path`; empty when a file can be.
std::string folderRefusal(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    return {};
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

bool isRunLog(const std::string& path) {
    const int fd = ::open(path.c_str(), kPeekFlags);
    if (fd < 0) {
        return false;
    }
    const bool log = startsAsRunLog(fd);
    ::close(fd);
    return log;
}

NamedLogCheck checkNamedLog(const std::string& path) {
    NamedLogCheck check{path, {}};
    // What the refusal says of the file: "it is ...", or for a link "it leads to ..., which is".
    std::string it = "it is ";
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::canonical(path, ec);
        if (ec) {
            check.refusal = "it is a link that leads to no file";
            return check;
        }
        check.path = target.string();
        it = "it leads to " + inQuotes(check.path) + ", which is ";
    }
    if (::lstat(check.path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            check.refusal = std::strerror(errno);
            return check;
        }
        // A new name: its folder must take a new file.
        check.refusal = folderRefusal(check.path);
        return check;
    }
    if (S_ISDIR(st.st_mode)) {
        check.refusal = it + "a folder";
    } else if (!S_ISREG(st.st_mode)) {
        check.refusal = it + "a device, a pipe or a socket, not a file";
    } else if (!isRunLog(check.path)) {
        check.refusal = it +
                        "a file that is not a log Tavero wrote, and it is left as it is: remove it "
                        "or name a new file for the log";
    } else {
        // The new log is written beside it, then takes its name.
        check.refusal = folderRefusal(check.path);
    }
    return check;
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
      writing_(std::move(other.writing_)),
      failure_(std::move(other.failure_)),
      out_(std::exchange(other.out_, nullptr)) {}

RunLogFile::~RunLogFile() {
    close();
}

bool RunLogFile::open() {
    close();
    failure_.clear();
    return folder_.empty() ? openNamed() : openInFolder();
}

void RunLogFile::fail(const std::string& what, int error) {
    if (failure_.empty()) {
        failure_ = what + ": " + std::strerror(error);
    }
}

bool RunLogFile::start(int fd) {
    out_ = ::fdopen(fd, "w");
    if (out_ == nullptr) {
        fail("cannot write the log " + inQuotes(file_), errno);
        ::close(fd);
        return false;
    }
    write(kRunLogFirstLine);
    return failure_.empty();
}

bool RunLogFile::openNamed() {
    const std::string cannot = "cannot write the log " + inQuotes(file_);
    struct stat st {};
    if (::lstat(file_.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            fail(cannot, errno);
            return false;
        }
        const int fd =
            ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            fail(cannot, errno);
            return false;
        }
        return start(fd);
    }
    if (!isRunLog(file_)) {
        failure_ = cannot + ": it is not a log Tavero wrote, and it is left as it is";
        return false;
    }
    // The earlier log stays until the new one is complete: written beside it, it then takes
    // its name.
    const fs::path target(file_);
    std::string beside =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(beside.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(cannot, errno);
        return false;
    }
    ::fchmod(fd, st.st_mode & 0777);
    writing_ = beside;
    return start(fd);
}

bool RunLogFile::openInFolder() {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0) {
        fail("cannot make the folder " + inQuotes(folder_), ec ? ec.value() : errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        failure_ = inQuotes(folder_) + " is not a folder";
        return false;
    }
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Two runs within one second (or two programs at once) get names of their own, each after
    // the names of the logs already there.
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
            file_ = path;
            if (!start(fd)) {
                return false;
            }
        } else if (errno != EEXIST) {
            fail("cannot write into " + inQuotes(folder_), errno);
            return false;
        }
    }
    if (out_ == nullptr) {
        failure_ = "no free name for a new log in " + inQuotes(folder_);
        return false;
    }
    removeOldRuns();
    return true;
}

void RunLogFile::write(const std::string& line) {
    // After a failure nothing more is written: the log would have a hole.
    if (out_ == nullptr || !failure_.empty()) {
        return;
    }
    if (std::fputs(line.c_str(), out_) == EOF || std::fputc('\n', out_) == EOF ||
        std::fflush(out_) == EOF) {
        fail("cannot write the log " + inQuotes(file_), errno);
    }
}

void RunLogFile::close() {
    if (out_ == nullptr) {
        return;
    }
    if (std::fclose(out_) != 0) {
        fail("cannot write the log " + inQuotes(file_), errno);
    }
    out_ = nullptr;
    if (writing_.empty()) {
        return;
    }
    // Only a complete log replaces the earlier one, and only while that is still a log.
    if (failure_.empty()) {
        if (isRunLog(file_) || ::access(file_.c_str(), F_OK) != 0) {
            if (::rename(writing_.c_str(), file_.c_str()) != 0) {
                fail("cannot write the log " + inQuotes(file_), errno);
            }
        } else {
            failure_ = "cannot write the log " + inQuotes(file_) +
                       ": it is no longer a log Tavero wrote, and it is left as it is";
        }
    }
    if (!failure_.empty()) {
        ::unlink(writing_.c_str());
        failure_ += "; the earlier log is kept as it was";
    }
    writing_.clear();
}

std::string RunLogFile::latestLog() const {
    if (folder_.empty()) {
        return isRunLog(file_) ? file_ : std::string();
    }
    const std::vector<std::string> logs = runLogsIn(folder_);
    return logs.empty() ? std::string() : (fs::path(folder_) / logs.back()).string();
}

void RunLogFile::removeOldRuns() const {
    // Only in a folder of the user's own, reached by its own name: a folder that is a link may
    // lead among files the user keeps there, and another user's folder is not ours to clear.
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        return;
    }
    struct stat st {};
    if (::fstat(dir, &st) == 0 && st.st_uid == ::geteuid()) {
        const std::vector<std::string> logs = runLogsIn(dir);
        const auto excess = static_cast<std::ptrdiff_t>(logs.size()) - kKeptRuns;
        for (std::ptrdiff_t i = 0; i < excess; ++i) {
            ::unlinkat(dir, logs[static_cast<std::size_t>(i)].c_str(), 0);
        }
    }
    ::close(dir);
}

}  // namespace tavero::app
