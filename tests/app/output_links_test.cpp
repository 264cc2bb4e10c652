// File > Open Output Folder and opening a converted file from the list, through the application's
// wiring.
#include "app/output_links.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/application.h"
#include "convert/output_names.h"
#include "fake_engine.h"
#include "media.h"
#include "test_platform.h"

namespace tavero {
namespace {

using testing::FakeDecoder;
using testing::FakeEncoder;
using testing::TempDir;
using testing::TestPlatform;

// Tests Open Output Folder and the double click on a list row, from the click through the
// application to the fake shell and dialogs. Rows come either from addRow, which goes through Add
// Files, or straight from a TListItem when a test needs a certain status. The decoder and encoder
// are fakes, but the output folder is a real temporary directory, because the menu item tells a
// missing folder from an existing one.
struct OutputLinksTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(app.Initialize());
        app.form1().Show();
        app.FormShow();
    }
    window::TForm1& form() { return app.form1(); }
    // Adds a row the way a user does. The fake decoder has to know the media under this path, and
    // the open dialog needs its answer queued, before the button is clicked.
    void addRow(const std::string& source) {
        FakeDecoder::Media media;
        media.videoStreams = {true};
        media.video.Width = 320;
        media.video.Height = 240;
        media.duration = 1000000;
        decoder.files[source] = media;
        test.dialogs.openAnswers.push_back(std::vector<std::string>{source});
        form().ButtonAddFile.userClick();
    }

    // As app is built from test.platform, encoder and decoder, these come first and are destroyed
    // after it.
    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder};
    TempDir out;
};

TEST_F(OutputLinksTest, OpenOutputFolderSitsInTheFileMenuAndOpensTheFolder) {
    std::vector<std::string> file;
    for (const window::TMenuItem* item : form().File1.items()) {
        file.push_back(item->caption());
    }
    // The whole menu is compared, separators included, so an item moved to another group fails as
    // well.
    EXPECT_EQ(file, (std::vector<std::string>{"Add Files", "-", "Convert", "Open Output Folder",
                                              "-", "Exit"}));

    form().EditOutputFolder.setText(out.path().string());
    form().OpenOutputFolder1.userClick();
    EXPECT_EQ(test.shell.opened, std::vector<std::string>{out.path().string()});
    EXPECT_TRUE(test.dialogs.messages.empty());
    EXPECT_TRUE(test.dialogs.folderRequests.empty());
}

// The folder text is read as Convert Now ! reads it: a folder whose name ends in a blank is that
// folder, not its namesake without the blank.
TEST_F(OutputLinksTest, OpenOutputFolderOpensTheFolderConvertNowWritesInto) {
    const std::string plain = out.file("out");
    const std::string blank = out.file("out ");
    // Both folders exist, so opening the trimmed name would raise no message either. Only the
    // exact path tells the two apart.
    std::filesystem::create_directory(plain);
    std::filesystem::create_directory(blank);
    form().EditOutputFolder.setText(blank);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The slash after the blank is what rules out the folder named without it.
    EXPECT_EQ(convert::MakeOutputFileName(form(), "/in/a.avi").rfind(blank + "/", 0), 0u);
    form().OpenOutputFolder1.userClick();
    EXPECT_EQ(test.shell.opened, std::vector<std::string>{blank});
}

TEST_F(OutputLinksTest, OpenOutputFolderWithoutAFolderAsksForOne) {
    struct Case {
        std::string folder;
        std::string message;
    };
    // This is only a path: the directory is never created, which makes it the missing folder of
    // the second case.
    const std::string gone = out.file("gone");
    for (const Case& c : {Case{"", "Please select an output folder!"},
                          Case{gone, "The output folder \"" + gone +
                                         "\"\n\rdoes not exist or has been deleted!\n\rPlease "
                                         "choose a new output folder."}}) {
        test.dialogs.messages.clear();
        test.dialogs.folderRequests.clear();
        // The first case leaves the picked folder in the box, so the text is set anew each time.
        form().EditOutputFolder.setText(c.folder);
        test.dialogs.folderAnswers.push_back(out.path().string());
        form().OpenOutputFolder1.userClick();
        ASSERT_EQ(test.dialogs.messages.size(), 1u) << c.folder;
        EXPECT_EQ(test.dialogs.messages[0].text, c.message);
        EXPECT_EQ(test.dialogs.folderRequests.size(), 1u) << c.folder;
        // Picking a folder does not open it in the same click. The list is not cleared between the
        // cases, so the second check covers both.
        EXPECT_TRUE(test.shell.opened.empty()) << c.folder;
    }
    // The folder chosen then is the one opened next time.
    EXPECT_EQ(form().EditOutputFolder.text(), out.path().string());
}

TEST_F(OutputLinksTest, DoubleClickOpensTheConvertedFileOfADoneRowOnly) {
    form().EditOutputFolder.setText(out.path().string());
    addRow("/in/a.avi");
    addRow("/in/b.avi");
    addRow("/in/c.avi");
    // The three rows are meant to end differently: the first is converted, the second fails
    // because the encoder cannot open it, and the third is unticked and skipped.
    encoder.unopenable.insert("/in/b.avi");
    form().ListView1.setChecked(2, false);
    form().ButtonConvert.userClick();
    // The predicate ends each encode it finds at work, and the first message marks the end of the
    // run. The assertion fails if that message never comes.
    ASSERT_TRUE(test.loop.runUntil([&] {
        if (encoder.working()) {
            encoder.finish(false);
        }
        return !test.dialogs.messages.empty();
    }));
    // Read before the format is changed below, because the file's extension comes from the format
    // used in the run.
    const std::string tag = form().CurrentOutputFormat;
    ASSERT_FALSE(tag.empty());
    // A later change of format does not change where the converted file is.
    form().ComboOutputFormat.userSelect(3);

    form().ListView1.userDblClick(0);
    EXPECT_EQ(form().ListView1.selectedIndex(), 0);
    form().ListView1.userDblClick(1);  // "Fail"
    form().ListView1.userDblClick(2);  // never converted
    form().ListView1.userDblClick(7);  // no such row
    EXPECT_EQ(form().ListView1.item(1).subItems[window::kStatus], "Fail");
    std::string lowerTag = tag;
    for (char& c : lowerTag) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Four double clicks leave one entry: the failed row, the skipped row and the index without a
    // row add nothing. The extension is the tag in lower case, so a tag "MP4" would give a.mp4.
    EXPECT_EQ(test.shell.opened, std::vector<std::string>{out.file("a." + lowerTag)});

    // "Done" alone is not enough: the row must have been converted into a file.
    form().ListView1.setStatus(2, window::RowStatus::Done);
    form().ListView1.userDblClick(2);
    EXPECT_EQ(test.shell.opened.size(), 1u);
}

TEST_F(OutputLinksTest, DoubleClickPlaysADoneRowAndSaysWhyAFailedRowFailed) {
    struct Case {
        const char* row;
        window::RowStatus status;
        std::string outputFile;
        std::string reason;
        std::string opened;   // what the desktop is asked to open; empty for nothing
        std::string message;  // the Information box's text; empty for none
    };
    const std::string full = "No space left on the device holding /out";
    // The status is what decides. Done opens the output file; Fail and Error show the reason, or a
    // fixed sentence when there is none, and leave a partial file alone. The other statuses do
    // nothing, and the Abort row shows it by carrying both a file and a reason.
    const std::vector<Case> cases = {
        {"Done", window::RowStatus::Done, "/out/a.mp4", "", "/out/a.mp4", ""},
        {"Fail", window::RowStatus::Fail, "", full, "", full},
        {"Fail with a partial file", window::RowStatus::Fail, "/out/b.mp4", full, "", full},
        {"Error", window::RowStatus::Error, "", "This file cannot be read: /in/c.txt", "",
         "This file cannot be read: /in/c.txt"},
        {"Fail without a reason", window::RowStatus::Fail, "", "", "",
         "The conversion of this file failed."},
        {"Error without a reason", window::RowStatus::Error, "", "", "",
         "This file cannot be read."},
        {"never converted", window::RowStatus::None, "", "", "", ""},
        {"Abort", window::RowStatus::Abort, "/out/d.mp4", "Stopped by the user", "", ""},
        {"converting", window::RowStatus::Running, "", "", "", ""},
    };
    for (const Case& c : cases) {
        // Emptying the list makes the new row index 0 again, the one that is double-clicked.
        form().ListView1.clear();
        test.shell.opened.clear();
        test.dialogs.messages.clear();
        window::TListItem item{"/in/a.avi", true, {"", "", "", "MP4", "", ""}};
        item.outputFile = c.outputFile;
        item.reason = c.reason;
        form().ListView1.add(item);
        // The same "45%" is passed with each status, and no expected result depends on it.
        form().ListView1.setStatus(0, c.status, "45%");
        form().ListView1.userDblClick(0);

        EXPECT_EQ(test.shell.opened, c.opened.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.opened})
            << c.row;
        if (c.message.empty()) {
            EXPECT_TRUE(test.dialogs.messages.empty()) << c.row;
            continue;
        }
        // Fatal, since the lines below read the first message.
        ASSERT_EQ(test.dialogs.messages.size(), 1u) << c.row;
        EXPECT_EQ(test.dialogs.messages[0].text, c.message) << c.row;
        EXPECT_EQ(test.dialogs.messages[0].caption, "Information") << c.row;
        EXPECT_EQ(test.dialogs.messages[0].icon, platform::MessageIcon::Information) << c.row;
    }
}

}  // namespace
}  // namespace tavero
