#include "engine/ffmpeg/temp_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/engine.h"
#include "engine/ffmpeg/av_handles.h"

namespace tavero::engine::ffmpeg {

namespace fs = std::filesystem;

namespace {

// The longest file name in bytes on Linux's file systems.
constexpr std::size_t kMaxNameBytes = 255;
constexpr const char* kTag = ".tavero-";
constexpr const char* kSuffix = ".part";
// How many "-n" forms of a taken final name are tried.
constexpr long long kMaxNumberedNames = 100000;

std::string systemMessage(int error) {
    return std::generic_category().message(error);
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Reads the decimal number that starts at `at`; false unless there is one, up to `stop`.
bool readNumber(const std::string& text, std::size_t at, char stop, long long& value,
                std::size_t& next) {
    value = 0;
    std::size_t i = at;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - at < 18) {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (i == at || i >= text.size() || text[i] != stop) {
        return false;
    }
    next = i + 1;
    return true;
}

// The process id in a name of our temporary pattern, or -1 for any other name.
long long pidOfTemporary(const std::string& name) {
    if (name.empty() || name[0] != '.' || !endsWith(name, kSuffix)) {
        return -1;
    }
    const std::size_t tag = name.rfind(kTag);
    if (tag == std::string::npos || tag == 0) {
        return -1;
    }
    long long pid = 0;
    long long number = 0;
    std::size_t next = 0;
    if (!readNumber(name, tag + std::char_traits<char>::length(kTag), '-', pid, next) ||
        !readNumber(name, next, '.', number, next) ||
        next + std::char_traits<char>::length(kSuffix) - 1 != name.size()) {
        return -1;
    }
    return pid > 0 ? pid : -1;
}

bool processRuns(long long pid) {
    if (pid > 0x7fffffff) {
        return false;
    }
    // EPERM: it runs, as another user.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        return false;
    }
    // A process that has ended but not yet been collected by its parent (a zombie) runs no
    // more either: a killed conversion whose parent is slow to notice.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const std::size_t name = line.rfind(')');
    const char state = name != std::string::npos && name + 2 < line.size() ? line[name + 2] : 'R';
    return state != 'Z' && state != 'X';
}

// Moves `from` to `to` unless `to` is taken; 0 or the errno of the failure (EEXIST: taken).
int moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // A file system without that kind of rename (some network ones): a hard link fails as well
    // when the name is taken, and the temporary name is dropped after.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK) {
        return errno;
    }
    // Without hard links either (FAT-like file systems behind a network share): look first.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void removeStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const long long self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const long long pid = pidOfTemporary(name);
        if (pid < 0 || pid == self || processRuns(pid)) {
            continue;
        }
        const int fd = ::openat(::dirfd(dir), name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            continue;
        }
        struct stat st {};
        // Only when nobody holds it: a process of another machine sharing the folder does.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

TempOutput::TempOutput(const std::string& finalPath) : final_(finalPath) {
    const fs::path target(finalPath);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    removeStaleTemporaries(folder.string());

    const std::string tag = kTag + std::to_string(static_cast<long>(::getpid())) + "-";
    // The name may be as long as a name can be: keep only as much of it as leaves room for the
    // dot, the tag, the number and ".part" within the longest name a folder takes.
    std::string name = target.filename().string();
    const std::size_t room = kMaxNameBytes - 1 - tag.size() - 3 - 5;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;  // not in the middle of a UTF-8 letter
        }
        name.resize(cut);
    }
    const std::string stem = "." + name + tag;
    for (int n = 0; n < 1000; ++n) {
        const fs::path candidate = folder / (stem + std::to_string(n) + kSuffix);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            lockFd_ = fd;
            path_ = candidate.string();
            return;
        }
        if (errno != EEXIST) {
            const int error = errno;
            throw MediaError(
                "Cannot write into \"" + folder.string() + "\": " + systemMessage(error),
                AVERROR(error), {}, MediaError::Output::Creating);
        }
    }
    throw MediaError("Cannot find a free temporary name in \"" + folder.string() + "\"");
}

TempOutput::~TempOutput() {
    if (!committed_) {
        ::unlink(path_.c_str());
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

std::string TempOutput::commit(bool replace) {
    if (replace) {
        if (::rename(path_.c_str(), final_.c_str()) != 0) {
            const int error = errno;
            throw MediaError("Cannot create \"" + final_ + "\": " + systemMessage(error),
                             AVERROR(error), {}, MediaError::Output::Creating);
        }
        committed_ = true;
        return final_;
    }
    for (long long n = 0; n <= kMaxNumberedNames; ++n) {
        const std::string candidate = n == 0 ? final_ : numberedOutputName(final_, n);
        const int error = moveWithoutReplacing(path_, candidate);
        if (error == 0) {
            committed_ = true;
            return candidate;
        }
        if (error != EEXIST) {
            throw MediaError("Cannot create \"" + candidate + "\": " + systemMessage(error),
                             AVERROR(error), {}, MediaError::Output::Creating);
        }
    }
    throw MediaError("Cannot find a free name for \"" + final_ + "\"");
}

}  // namespace tavero::engine::ffmpeg
