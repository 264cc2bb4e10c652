// The window's run logs in its state folder, with the whole program and the FFmpeg engine: the
// clean-up after a run touches no file the program did not write, and a folder that takes no log
// is said once in the status bar while every run goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/run_log_file.h"
#include "media.h"
#include "reliability_support.h"

namespace tavero::testing {
namespace {

namespace fs = std::filesystem;

// A user keeps logs of their own named as the program names its logs, in the folder the state
// folder is, or in the folder it links to. A run removes only the oldest of the program's own
// logs beyond those it keeps, and none at all where the state folder is a link or another
// user's.
TEST(StateFolderLogs, TheCleanUpRemovesOnlyLogsTheProgramWrote) {
    const struct {
        const char* label;
        bool link;     // the state folder is a link to the folder of logs
        bool foreign;  // the folder of logs is another user's
        int ownLogsLeft;
    } cases[] = {
        {"the user's own folder", false, false, app::RunLogFile::kKeptRuns},
        {"a link to a folder of the user's", true, false, app::RunLogFile::kKeptRuns + 1},
        {"another user's folder", false, true, app::RunLogFile::kKeptRuns + 1},
    };
    TempDir in;
    const std::string clip = makeClip(in.path().string(), "clip.avi");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.foreign && ::geteuid() != 0) {
            continue;  // only root makes a folder of another user's
        }
        TempDir work;
        const std::string logs = work.file("logs");
        const std::string state = c.link ? work.file("tavero") : logs;
        fs::create_directory(logs);
        std::set<std::string> mine;
        for (int year = 2015; year <= 2026; ++year) {
            const std::string name = "run-" + std::to_string(year) + ".log";
            std::ofstream(logs + "/" + name) << "my notes of " << year << "\n";
            mine.insert(name);
        }
        // As many logs of the program as are kept, from earlier runs.
        app::RunLogFile earlier = app::RunLogFile::inFolder(logs);
        for (int run = 0; run < app::RunLogFile::kKeptRuns; ++run) {
            ASSERT_TRUE(earlier.open());
            earlier.close();
        }
        if (c.link) {
            fs::create_directory_symlink(logs, state);
        }
        if (c.foreign) {
            ASSERT_EQ(::chown(logs.c_str(), 65534, 65534), 0);
        }
        FolderPicture before = pictureOf(logs);
        TempDir out;
        app::RunLogFile runLog = app::RunLogFile::inFolder(state);
        RealProgram program(out.path().string());
        program.form().runLog = &runLog;
        program.add({clip});
        ASSERT_TRUE(program.convert());
        EXPECT_EQ(program.status(0), "Done");

        // The user's files are as they were; the program's are the earlier ones and this run's,
        // less the oldest where the folder is the user's own.
        FolderPicture after = pictureOf(logs);
        int own = 0;
        for (const std::string& name : namesIn(logs)) {
            if (mine.count(name) != 0) {
                EXPECT_EQ(after[name], before[name]) << name;
            } else {
                ++own;
            }
        }
        EXPECT_EQ(own, c.ownLogsLeft);
        for (const std::string& name : mine) {
            EXPECT_TRUE(after.count(name)) << name;
        }
    }
}

// The state folder cannot take a log (a file in its place): the first run says so in the status
// bar's first panel while it runs, and converts all the same; a later run does not say it again.
TEST(StateFolderLogs, AFolderThatTakesNoLogIsSaidOnceAndTheRunsGoOn) {
    TempDir in;
    TempDir out;
    TempDir work;
    const std::string clip = makeClip(in.path().string(), "clip.avi");
    const std::string state = work.file("tavero");
    std::ofstream(state) << "my file\n";
    const FolderPicture before = pictureOf(work.path());

    app::RunLogFile runLog = app::RunLogFile::inFolder(state);
    RealProgram program(out.path().string());
    program.form().runLog = &runLog;
    program.add({clip});
    const std::string said = "No log is kept: \"" + state + "\" is not a folder";
    for (const std::string& shown : {said, std::string()}) {
        SCOPED_TRACE(shown.empty() ? "later run" : "first run");
        const std::size_t messages = program.tp.dialogs.messages.size();
        program.form().ButtonConvert.userClick();
        // The run has started: the first panel tells of the log, or follows the run.
        const std::string first = program.form().StatusBar1.panelText(0);
        if (shown.empty()) {
            EXPECT_EQ(first.find("No log is kept"), std::string::npos) << first;
        } else {
            EXPECT_EQ(first, shown);
        }
        ASSERT_TRUE(program.tp.loop.runUntil([&] {
            return program.tp.dialogs.messages.size() > messages &&
                   !program.form().ConversionRunning;
        }));
        EXPECT_EQ(program.status(0), "Done");
        EXPECT_EQ(program.form().StatusBar1.panelText(0), "1 Done, 0 Fail");
    }
    EXPECT_EQ(pictureOf(work.path()), before);
}

}  // namespace
}  // namespace tavero::testing
