// The desktop program's command line, and files handed to it ("Open With") reaching the list
// through the add run.
#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/command_line.h"
#include "desktop/desktop_program.h"
#include "media.h"
#include "qt_test_app.h"

namespace tavero::testing {
namespace {

using desktop::CommandLine;
using Action = CommandLine::Action;

TEST(DesktopCommandLine, ParsesOptionsAndMakesFilesAbsolute) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> files;
    };
    // Relative names are resolved against the directory passed to the parser, here /home/me:
    // "clip.mkv" becomes "/home/me/clip.mkv" and "../up/c.mp3" becomes "/home/up/c.mp3", while an
    // absolute path stays as it is. Any action other than Run comes with an empty file list, even
    // when a file was named beside the option.
    const Case cases[] = {
        {{}, Action::Run, {}},
        {{"clip.mkv", "/media/b.avi", "../up/c.mp3"},
         Action::Run,
         {"/home/me/clip.mkv", "/media/b.avi", "/home/up/c.mp3"}},
        // What a file manager hands over with a file address.
        {{"file:///media/my%20clip.mkv"}, Action::Run, {"/media/my clip.mkv"}},
        {{"--version", "clip.mkv"}, Action::Version, {}},
        {{"a.avi", "-h"}, Action::Help, {}},
        {{"--frobnicate"}, Action::UsageError, {}},
        // After "--" everything is a file, even a name that starts with a dash.
        {{"--", "-odd.avi", "--version"}, Action::Run, {"/home/me/-odd.avi", "/home/me/--version"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandLine line = desktop::parseCommandLine(c.args, "/home/me");
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.files, c.files);
    }
    // This check takes the arguments without a directory and obeys the same "--" rule as the
    // parser: an option counts after a file name, but not after the separator.
    EXPECT_TRUE(desktop::asksForVersionOrHelp({"x.avi", "--help"}));
    EXPECT_FALSE(desktop::asksForVersionOrHelp({"--", "--version"}));
    EXPECT_EQ(desktop::versionText(), "tavero 3.6.0\n");
}

TEST(DesktopCommandLine, FilesHandedToTheProgramAreAddedOnceTheWindowShows) {
    qtApp();
    TempDir config;
    // The variable belongs to the whole process, so its value is kept for the tests that run after
    // this one. A null array means it was not set at all, which differs from set but empty.
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    TempDir media;
    const std::string clip = makeClip(media.path().string(), "clip.mkv");
    // The audio file lies two levels down, so handing over the top folder finds it only if
    // subfolders are searched as well.
    std::filesystem::create_directories(media.path() / "folder" / "deeper");
    const std::string tone =
        makeAudioClip((media.path() / "folder" / "deeper").string(), "tone.mp3");
    {
        // The inner block ends the program's life before the environment is put back and the
        // temporary folders are removed.
        desktop::DesktopProgram program;
        ASSERT_TRUE(program.start());
        window::TForm1& form = program.application().form1();
        // Called before the event loop runs, so the paths have to be kept until the window is up.
        program.addFilesWhenShown({clip, (media.path() / "folder").string()});
        // Nothing before the window shows.
        EXPECT_EQ(form.ListView1.count(), 0);

        bool shownFirst = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The count alone is not enough: the second row may be there while the add run is
            // still going, and leaving the loop then would cut it short.
            if (form.ListView1.count() == 2 && !form.AddFileInProgress) {
                QCoreApplication::exit(0);
            }
        });
        watch.start(10);
        // A zero timer fires once the loop inside run() starts, so it records whether the window
        // is already visible at that point.
        QTimer::singleShot(0, [&] { shownFirst = program.mainWindow()->isVisible(); });
        QTimer guard;
        guard.setSingleShot(true);
        // If the two rows never come, the loop ends after 60 seconds with 99, and the check for 0
        // below fails instead of the test hanging.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(60000);

        EXPECT_EQ(program.run(), 0);
        EXPECT_TRUE(shownFirst);
        // Stops here on a wrong count, because the lines below read rows 0 and 1.
        ASSERT_EQ(form.ListView1.count(), 2);
        // Probed as a drop probes: the clip's frame size, the folder's media file.
        EXPECT_EQ(form.ListView1.item(0).caption, clip);
        // An empty status: the files were added but no conversion was started.
        EXPECT_EQ(form.ListView1.item(0).subItems[window::kStatus], "");
        EXPECT_NE(form.ListView1.item(0).subItems[window::kVideoSize].find("320"),
                  std::string::npos);
        // The folder gives a row for the file inside it, with its full path, and none for itself;
        // the rows keep the order in which the paths were handed over.
        EXPECT_EQ(form.ListView1.item(1).caption, tone);
    }
    // An unset variable is removed again rather than set to an empty value.
    if (previousConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", previousConfig);
    }
}

}  // namespace
}  // namespace tavero::testing
