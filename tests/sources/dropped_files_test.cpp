// Files and folders dropped onto the list: which files a drop stands for, and that they go
// through the add run of Add Files with its rows and guards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_engine.h"
#include "media.h"
#include "ordinary_user.h"
#include "sources/source_filter.h"
#include "sources/source_list.h"
#include "test_platform.h"

namespace tavero::sources {
namespace {

using testing::FakeDecoder;
using testing::TempDir;
using testing::TestPlatform;

void touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(DroppedPaths, FoldersGiveTheirMediaFilesThroughSubFoldersInNameOrder) {
    TempDir dir;
    const std::filesystem::path root = dir.path() / "drop";
    for (const char* name : {"b.MP4", "A.avi", "c.mkv", "notes.txt", "cover.jpg", ".hidden.avi",
                             "sub/z.wav", "sub/deeper/d.mp3", "sub/f.flac", "Sub2/e.mov",
                             ".cache/x.avi", "noextension", "dir.avi/inner.flv", "page.html"}) {
        touch(root / name);
    }
    // A link back to the folder itself is not followed.
    std::filesystem::create_directory_symlink(root, root / "loop");
    touch(dir.path() / "single.txt");

    const auto r = [&](const char* name) { return (root / name).string(); };
    // Dropped files are taken as they are, even without a media extension; folders are expanded
    // where they stand among the dropped paths.
    const AddedPaths added = expandDroppedPaths({dir.file("single.txt"), root.string()});
    EXPECT_EQ(added.files,
              (std::vector<std::string>{dir.file("single.txt"), r("A.avi"), r("b.MP4"), r("c.mkv"),
                                        r("dir.avi/inner.flv"), r("sub/deeper/d.mp3"),
                                        r("sub/f.flac"), r("sub/z.wav"), r("Sub2/e.mov")}));
    EXPECT_TRUE(added.unreadFolders.empty());
    // A path that is gone is passed on; probing turns it into an "Error" row.
    EXPECT_EQ(expandDroppedPaths({r("gone")}).files, std::vector<std::string>{r("gone")});
}

// Converting a folder into a folder inside it: the outputs of the last run are not sources of the
// next, however the output folder is spelt. A folder given itself is taken as it is, the output
// folder included.
TEST(DroppedPaths, TheOutputFolderInsideAnAddedFolderIsLeftOut) {
    TempDir dir;
    const std::filesystem::path lib = dir.path() / "lib";
    for (const char* name : {"x.avi", "out/x.mp4", "out/deeper/x-1.mp4", "sub/y.mp3"}) {
        touch(lib / name);
    }
    std::filesystem::create_directory_symlink(lib / "out", dir.path() / "link-to-out");
    const auto l = [&](const char* name) { return (lib / name).string(); };
    for (const std::string& output : {l("out"), l("sub/../out/"), dir.file("link-to-out")}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(expandDroppedPaths({lib.string()}, output).files,
                  (std::vector<std::string>{l("sub/y.mp3"), l("x.avi")}));
    }
    EXPECT_EQ(expandDroppedPaths({l("out")}, l("out")).files,
              (std::vector<std::string>{l("out/deeper/x-1.mp4"), l("out/x.mp4")}));
    // No output folder, or one that is not there: nothing is left out.
    EXPECT_EQ(expandDroppedPaths({lib.string()}, "").files.size(), 4u);
    EXPECT_EQ(expandDroppedPaths({lib.string()}, l("gone")).files.size(), 4u);
}

// A folder the ordinary user may not list while this lives.
class LockedFolder {
  public:
    explicit LockedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        std::filesystem::permissions(folder_, std::filesystem::perms::none);
    }
    ~LockedFolder() {
        std::error_code ec;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

  private:
    std::filesystem::path folder_;
};

// Readable by anyone, so that the ordinary user reaches what lies below.
void openToAll(const std::filesystem::path& folder) {
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
}

TEST(DroppedPaths, FoldersThatCannotBeReadAreNamedAndPassedOver) {
    TempDir dir;
    openToAll(dir.path());
    const std::filesystem::path root = dir.path() / "drop";
    touch(root / "a.avi");
    touch(root / "sub" / "c.avi");
    touch(root / "locked" / "b.avi");
    const LockedFolder locked(root / "locked");
    const LockedFolder inSub(root / "sub" / "private");
    const LockedFolder alone(dir.path() / "alone");

    OrdinaryUser asUser;
    const AddedPaths added = expandDroppedPaths({root.string(), dir.file("alone")});
    EXPECT_EQ(added.files,
              (std::vector<std::string>{(root / "a.avi").string(), (root / "sub/c.avi").string()}));
    ASSERT_EQ(added.unreadFolders.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {(root / "locked").string(), "drop/locked"},
        {(root / "sub/private").string(), "drop/sub/private"},
        {dir.file("alone"), "alone"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(added.unreadFolders[i].path, expected[i].first);
        EXPECT_EQ(added.unreadFolders[i].shownName, expected[i].second);
        EXPECT_EQ(added.unreadFolders[i].reason, "permission denied");
    }
    EXPECT_EQ(unreadFoldersNotice({added.unreadFolders[2]}),
              "Cannot read \"alone\": permission denied");
    EXPECT_EQ(unreadFoldersNotice(added.unreadFolders), "Cannot read 3 folders: permission denied");
    EXPECT_EQ(unreadFoldersNotice({added.unreadFolders[0], {"/x", "x", "it no longer exists"}}),
              "Cannot read 2 folders");
    EXPECT_EQ(unreadFoldersNotice({}), "");
}

TEST(DroppedPaths, MediaNamesFollowTheSourceFilter) {
    for (const char* name : {"a.avi", "a.MKV", "x.y.mp4", "song.mp3", "clip.3g2", "old.qt",
                             "show.rmvb", "sound.aiff", "anim.gif", "a.webm", "a.m4v", "a.ts",
                             "a.MTS", "a.m2ts", "a.flac", "a.opus", "a.oga", "a.ogv"}) {
        EXPECT_TRUE(isMediaFileName(name)) << name;
    }
    // The filter's "All Files" choice makes no name a media name.
    for (const char* name : {"a.txt", "avi", "a.", "", "a.mp", "a.mp4.part", "a.*", "*", "a.pdf"}) {
        EXPECT_FALSE(isMediaFileName(name)) << name;
    }
}

// The filter's choices as (description, patterns) pairs, blanks around patterns dropped.
std::vector<std::pair<std::string, std::set<std::string>>> filterChoices() {
    std::vector<std::string> fields;
    std::stringstream text(SourceFileFilter);
    for (std::string field; std::getline(text, field, '|');) {
        fields.push_back(field);
    }
    std::vector<std::pair<std::string, std::set<std::string>>> choices;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        std::set<std::string> patterns;
        std::stringstream list(fields[i + 1]);
        for (std::string pattern; std::getline(list, pattern, ';');) {
            pattern.erase(0, pattern.find_first_not_of(' '));
            patterns.insert(pattern);
        }
        choices.emplace_back(fields[i], patterns);
    }
    return choices;
}

TEST(SourceFilter, TheFirstChoiceShowsEveryMediaFileAndTheLastEveryFile) {
    const auto choices = filterChoices();
    ASSERT_EQ(choices.size(), 5u);
    EXPECT_EQ(choices.front().first, "All Supported Files");
    EXPECT_EQ(choices.back().first, "All Files");
    EXPECT_EQ(choices.back().second, std::set<std::string>{"*"});

    const std::set<std::string>& all = choices.front().second;
    for (std::size_t i = 1; i + 1 < choices.size(); ++i) {
        for (const std::string& pattern : choices[i].second) {
            EXPECT_TRUE(all.count(pattern)) << pattern << " of " << choices[i].first;
        }
    }
    for (const char* pattern : {"*.webm", "*.m4v", "*.ts", "*.mts", "*.m2ts", "*.flac", "*.opus",
                                "*.oga", "*.ogv", "*.mp3", "*.avi", "*.mkv", "*.wmv", "*.wav"}) {
        EXPECT_TRUE(all.count(pattern)) << pattern;
    }
    // The choices in between keep their own lists.
    EXPECT_EQ(choices[1], (std::pair<std::string, std::set<std::string>>{
                              "QuickTime Files (*.mov, *.qt)", {"*.mov", "*.qt"}}));
    EXPECT_EQ(choices[2], (std::pair<std::string, std::set<std::string>>{
                              "MPEG-4 Audio Files (*.m4a, *.mp4)", {"*.m4a", "*.mp4"}}));
    EXPECT_EQ(choices[3].first, "Any Video Files");
    EXPECT_EQ(choices[3].second.size(), 39u);
}

class DropTest : public ::testing::Test {
  protected:
    DropTest() {
        form.platform = &test.platform;
        form.FFDecoder = &decoder;
        form.ComboOutputFormat.setItems({"MPEG-1 Movie (*.mpg)"});
        form.ComboOutputFormat.setItemIndex(0);
        connectSourceHandlers(form);
        FakeDecoder::Media media;
        media.videoStreams = {false, true};
        media.video.Width = 640;
        media.video.Height = 480;
        media.video.FrameRate = {25, 1};
        media.duration = 3725400000;
        for (const char* name : {"a.avi", "b.mp4"}) {
            touch(dir.path() / "in" / name);
            decoder.files[dir.file(std::string("in/") + name)] = media;
        }
        touch(dir.path() / "in" / "broken.mkv");
    }

    TempDir dir;
    TestPlatform test;
    FakeDecoder decoder;
    window::TForm1 form;
};

TEST_F(DropTest, DropRunsTheAddRunWithTheDroppedFiles) {
    form.ListView1.add({"/old.avi", true, {"", "", "", "MPG", "Done", "12"}});
    // The flag is up as each row comes in.
    std::vector<bool> flagWhileProbing;
    int rows = form.ListView1.count();
    form.ListView1.subscribe([&] {
        if (form.ListView1.count() != rows) {
            rows = form.ListView1.count();
            flagWhileProbing.push_back(form.AddFileInProgress);
        }
    });

    ASSERT_TRUE(form.ListView1.acceptsDroppedFiles());
    form.ListView1.userDropFiles({dir.file("in")});

    EXPECT_FALSE(form.AddFileInProgress);
    EXPECT_EQ(flagWhileProbing, std::vector<bool>(3, true));
    EXPECT_TRUE(test.dialogs.openRequests.empty());
    ASSERT_EQ(form.ListView1.count(), 4);
    // The old row's Status and Frames are cleared as Add Files clears them.
    EXPECT_EQ(form.ListView1.item(0).subItems[window::kStatus], "");
    EXPECT_EQ(form.ListView1.item(0).subItems[window::kFrames], "");
    const window::TListItem& a = form.ListView1.item(1);
    EXPECT_EQ(a.caption, dir.file("in/a.avi"));
    EXPECT_TRUE(a.checked);
    EXPECT_EQ(a.subItems, (std::array<std::string, window::kSubItemCount>{
                              "640x480", "25", "01:02:05", "MPG", "", ""}));
    // A file the decoder cannot open is an "Error" row, in name order among the others.
    EXPECT_EQ(form.ListView1.item(3).caption, dir.file("in/broken.mkv"));
    EXPECT_EQ(form.ListView1.item(3).subItems[window::kStatus], "Error");
    EXPECT_EQ(form.ListView1.scrollTarget(), 3);
    EXPECT_GE(test.loop.processCalls(), 3);
}

// A dropped folder leaves out the output folder inside it. A folder the drop could not read is
// said in the status bar, where the time left shows during a run; the first panel keeps its
// "Ready", and the next add run takes the notice away.
TEST_F(DropTest, ADroppedFolderLeavesOutTheOutputFolderAndSaysWhatItCannotRead) {
    openToAll(dir.path());
    openToAll(dir.path() / "in");
    touch(dir.path() / "in" / "out" / "a.mpg");
    form.EditOutputFolder.setText(dir.file("in/out"));
    const LockedFolder locked(dir.path() / "in" / "private");
    {
        OrdinaryUser asUser;
        form.ListView1.userDropFiles({dir.file("in")});
    }
    EXPECT_EQ(form.ListView1.count(), 3);
    EXPECT_EQ(form.StatusBar1.panelText(window::kTimeLeftPanel),
              "Cannot read \"in/private\": permission denied");
    EXPECT_EQ(form.StatusBar1.panelText(0), window::kReadyText);

    form.ButtonAddFile.userClick();  // and Cancel in the dialog
    EXPECT_EQ(form.StatusBar1.panelText(window::kTimeLeftPanel), "");
}

TEST_F(DropTest, DropsAreRefusedWhileAddFilesIsLockedOrBusy) {
    struct Case {
        const char* what;
        bool conversionRunning;
        bool addButtonEnabled;
        bool addInProgress;
    };
    for (const Case& c :
         {Case{"converting", true, false, false}, Case{"between two rows", false, false, false},
          Case{"adding", false, true, true}}) {
        form.ConversionRunning = c.conversionRunning;
        form.ButtonAddFile.setEnabled(c.addButtonEnabled);
        form.AddFileInProgress = c.addInProgress;
        form.ListView1.add({"/old.avi", true, {"", "", "", "MPG", "Done", "7"}});
        EXPECT_FALSE(form.ListView1.acceptsDroppedFiles()) << c.what;
        // Even a drop that a view lets through changes nothing.
        ListView1DropFiles(form, {dir.file("in/a.avi")});
        EXPECT_EQ(form.ListView1.count(), 1) << c.what;
        EXPECT_EQ(form.ListView1.item(0).subItems[window::kStatus], "Done") << c.what;
        EXPECT_TRUE(decoder.calls.empty()) << c.what;
        form.ListView1.clear();
    }
    form.ConversionRunning = false;
    form.ButtonAddFile.setEnabled(true);
    form.AddFileInProgress = false;
    EXPECT_TRUE(form.ListView1.acceptsDroppedFiles());
}

TEST_F(DropTest, CommandsDuringADroppedRunAreGuardedAsDuringAnAdd) {
    form.ListView1.add({"/old.avi", true, {}});
    form.ListView1.setSelectedIndex(0);
    // Between two files the user presses Remove and drops again.
    test.loop.post([this] {
        form.ButtonRemove.userClick();
        form.ListView1.userDropFiles({dir.file("in/b.mp4")});
        EXPECT_TRUE(form.AddFileInProgress);
    });
    form.ListView1.userDropFiles({dir.file("in/a.avi"), dir.file("in/b.mp4")});
    ASSERT_EQ(form.ListView1.count(), 3);
    EXPECT_EQ(form.ListView1.item(0).caption, "/old.avi");
    EXPECT_FALSE(form.AddFileInProgress);
}

}  // namespace
}  // namespace tavero::sources
