// The run log on disk: each run's own file in a folder, the newest few kept, the latest found;
// or the one file a user named.
#include "app/run_log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "media.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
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
        EXPECT_EQ(firstLine(log.latestLog()), "run " + std::to_string(run));
    }
    std::ofstream(folder + "/notes.txt") << "mine";  // not a log: left alone
    ASSERT_TRUE(log.open());
    log.write("last");
    log.close();
    int logs = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        logs += entry.path().extension() == ".log" ? 1 : 0;
    }
    EXPECT_EQ(logs, app::RunLogFile::kKeptRuns);
    EXPECT_EQ(firstLine(log.latestLog()), "last");
    EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
}

TEST(RunLogFile, ANamedFileIsWrittenAnewEachRun) {
    TempDir dir;
    app::RunLogFile log = app::RunLogFile::namedFile(dir.file("run.log"));
    EXPECT_EQ(log.latestLog(), "");
    for (const char* text : {"first", "second"}) {
        ASSERT_TRUE(log.open());
        log.write(text);
        log.close();
    }
    EXPECT_EQ(log.latestLog(), dir.file("run.log"));
    EXPECT_EQ(firstLine(dir.file("run.log")), "second");
    EXPECT_FALSE(app::RunLogFile::namedFile(dir.file("no/such/run.log")).open());
}

}  // namespace
}  // namespace tavero::testing
