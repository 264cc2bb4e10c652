// The run log on disk: each run's own file in a folder, the newest few of the program's own logs
// kept, the latest found; or the one file a user named, which only an earlier log may hold.
#include "app/run_log_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "media.h"
#include "ordinary_user.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A log as the program writes it: its first line, then `text`.
std::vector<std::string> logOf(const std::string& text) {
    return {app::kRunLogFirstLine, text};
}

TEST(RunLogFile, AFolderKeepsTheNewestRunsAndFindsTheLatest) {
    TempDir dir;
    const std::string folder = dir.file("state/tavero");  // made when first needed
    app::RunLogFile log = app::RunLogFile::inFolder(folder);
    EXPECT_EQ(log.latestLog(), "");
    // More runs than are kept, most within one second.
    const int runs = app::RunLogFile::kKeptRuns + 3;
    for (int run = 1; run <= runs; ++run) {
        ASSERT_TRUE(log.open());
        log.write("run " + std::to_string(run));
        log.close();
        EXPECT_EQ(linesOf(log.latestLog()), logOf("run " + std::to_string(run)));
    }
    // Files of the user's own, some named as logs are, are neither counted nor removed, and a
    // name that sorts after every log does not stop the next run's log.
    const std::vector<std::string> mine = {"notes.txt", "run-2015.log", "run-9999.log",
                                           "run-00000000-000000.log"};
    for (const std::string& name : mine) {
        std::ofstream(folder + "/" + name) << "mine\n";
    }
    ASSERT_TRUE(log.open()) << log.failure();
    log.write("last");
    log.close();
    int logs = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        logs += app::isRunLog(entry.path().string()) ? 1 : 0;
    }
    EXPECT_EQ(logs, app::RunLogFile::kKeptRuns);
    EXPECT_EQ(linesOf(log.latestLog()), logOf("last"));
    for (const std::string& name : mine) {
        EXPECT_EQ(textOf(folder + "/" + name), "mine\n") << name;
    }
    EXPECT_EQ(log.failure(), "");
}

// The clean-up removes nothing in a state folder that is a link, or that is another user's.
TEST(RunLogFile, NoCleanUpInALinkedOrForeignFolder) {
    const struct {
        const char* label;
        bool link;  // the folder is a link to a folder of logs; else another user's folder
    } cases[] = {{"a link", true}, {"another user's", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.link && ::geteuid() != 0) {
            continue;  // only root makes a folder of another user's
        }
        TempDir dir;
        const std::string target = dir.file("logs");
        const std::string folder = c.link ? dir.file("tavero") : target;
        app::RunLogFile log = app::RunLogFile::inFolder(target);
        for (int run = 0; run < app::RunLogFile::kKeptRuns; ++run) {
            ASSERT_TRUE(log.open());
            log.close();
        }
        if (c.link) {
            fs::create_directory_symlink(target, folder);
        } else {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        app::RunLogFile later = app::RunLogFile::inFolder(folder);
        ASSERT_TRUE(later.open()) << later.failure();
        later.close();
        EXPECT_EQ(std::distance(fs::directory_iterator(target), {}),
                  app::RunLogFile::kKeptRuns + 1);
    }
}

// Sets or clears a folder's immutable flag; false where the file system or the user cannot.
bool setImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A folder that cannot be written keeps no log, and says why.
TEST(RunLogFile, AFolderThatCannotBeWrittenSaysWhy) {
    TempDir dir;
    const std::string folder = dir.file("tavero");
    const struct {
        const char* label;
        std::function<bool()> make;  // false: the case cannot be made here
        bool asUser;                 // root writes there all the same
        std::string failure;
    } cases[] = {
        {"a file in its place",
         [&] { return static_cast<bool>(std::ofstream(folder) << "mine\n"); }, false,
         "\"" + folder + "\" is not a folder"},
        {"no permission",
         [&] { return fs::create_directory(folder) && ::chmod(folder.c_str(), 0555) == 0; }, true,
         "cannot write into \"" + folder + "\": Permission denied"},
        {"immutable", [&] { return fs::create_directory(folder) && setImmutable(folder, true); },
         false, "cannot write into \"" + folder + "\": Operation not permitted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(folder);
        if (!c.make()) {
            continue;
        }
        app::RunLogFile log = app::RunLogFile::inFolder(folder);
        if (c.asUser) {
            OrdinaryUser user;
            EXPECT_FALSE(log.open());
        } else {
            EXPECT_FALSE(log.open());
        }
        EXPECT_EQ(log.failure(), c.failure);
        log.write("nothing");
        log.close();
        EXPECT_EQ(log.latestLog(), "");
        setImmutable(folder, false);
        if (fs::is_directory(folder)) {
            EXPECT_TRUE(fs::is_empty(folder));
        } else {
            EXPECT_EQ(textOf(folder), "mine\n");
        }
    }
}

// A named file: a new one is written as the run goes; an earlier log stays whole until the new
// one is complete, then the new one takes its name; any other file is left as it is.
TEST(RunLogFile, ANamedFileIsReplacedOnlyByACompleteLog) {
    TempDir dir;
    const std::string path = dir.file("run.log");
    app::RunLogFile log = app::RunLogFile::namedFile(path);
    EXPECT_EQ(log.latestLog(), "");
    ASSERT_TRUE(log.open());
    log.write("first");
    EXPECT_EQ(linesOf(path), logOf("first")) << "a new file is written as the run goes";
    log.close();
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    ASSERT_TRUE(log.open());
    log.write("second");
    EXPECT_EQ(linesOf(path), logOf("first")) << "the earlier log stays until the end";
    log.close();
    EXPECT_EQ(linesOf(path), logOf("second"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "nothing beside it";
    EXPECT_EQ(log.latestLog(), path);
    EXPECT_EQ(log.failure(), "");

    // Replaced meanwhile by a file of the user's: that file stays, and the run says so.
    ASSERT_TRUE(log.open());
    log.write("third");
    std::ofstream(path, std::ios::trunc) << "mine\n";
    log.close();
    EXPECT_EQ(textOf(path), "mine\n");
    EXPECT_EQ(log.failure(), "cannot write the log \"" + path +
                                 "\": it is no longer a log Tavero wrote, and it is left as it "
                                 "is; the earlier log is kept as it was");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
    EXPECT_FALSE(log.open());
    EXPECT_EQ(textOf(path), "mine\n");
    EXPECT_EQ(log.latestLog(), "");

    EXPECT_FALSE(app::RunLogFile::namedFile(dir.file("no/such/run.log")).open());
}

// What a named log may be: a new name in a folder that takes files, or an earlier log.
TEST(RunLogFile, ANamedLogIsANewFileOrAnEarlierLog) {
    TempDir dir;
    {
        app::RunLogFile earlier = app::RunLogFile::namedFile(dir.file("earlier.log"));
        ASSERT_TRUE(earlier.open());
    }
    std::ofstream(dir.file("holiday1.avi")) << "pictures";
    // A log of the format before logs had a first line of their own is not known as one.
    std::ofstream(dir.file("older.log")) << "2026-01-01 10:00:00  Run started: 1 of 1 rows\n";
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder"));
    fs::create_symlink(dir.file("earlier.log"), dir.file("link.log"));
    fs::create_symlink(dir.file("holiday1.avi"), dir.file("link.avi"));
    fs::create_symlink(dir.file("gone.log"), dir.file("dangling.log"));
    const std::string notALog =
        "a file that is not a log Tavero wrote, and it is left as it is: remove it or name a new "
        "file for the log";
    const struct {
        std::string name;
        std::string path;  // where the log goes
        std::string refusal;
    } cases[] = {
        {"new.log", dir.file("new.log"), ""},
        {"earlier.log", dir.file("earlier.log"), ""},
        {"link.log", dir.file("earlier.log"), ""},
        {"holiday1.avi", dir.file("holiday1.avi"), "it is " + notALog},
        {"older.log", dir.file("older.log"), "it is " + notALog},
        {"link.avi", dir.file("holiday1.avi"),
         "it leads to \"" + dir.file("holiday1.avi") + "\", which is " + notALog},
        {"dangling.log", dir.file("dangling.log"), "it is a link that leads to no file"},
        {"folder", dir.file("folder"), "it is a folder"},
        {"fifo", dir.file("fifo"), "it is a device, a pipe or a socket, not a file"},
        {"/dev/full", "/dev/full", "it is a device, a pipe or a socket, not a file"},
        {"no/such/new.log", dir.file("no/such/new.log"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string given = c.name[0] == '/' ? c.name : dir.file(c.name);
        const app::NamedLogCheck check = app::checkNamedLog(given);
        EXPECT_EQ(check.refusal, c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(check.path, c.path);
        }
    }
}

}  // namespace
}  // namespace tavero::testing
