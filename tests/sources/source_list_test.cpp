// The source list on the test platform with the scripted decoder: the add run, its row texts,
// its guards and the list commands.
#include "sources/source_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "sources/source_filter.h"
#include "test_platform.h"

namespace tavero::sources {
namespace {

using testing::FakeDecoder;
using testing::TestPlatform;
using window::SubItem;
using window::TListItem;

using Cells = std::array<std::string, window::kSubItemCount>;

// Durations are counted in microseconds. The 3725400000 used below is 3725.4 seconds, shown as
// 01:02:05 with the fraction cut off.
constexpr int64_t kSecond = 1000000;

// Each entry of videoStreams says whether the stream at that index is video, so this media has its
// video first and one other stream after it. The frame rate is passed as a fraction to keep rates
// such as 30000/1001 exact.
FakeDecoder::Media video(int width, int height, int num, int den, int64_t duration) {
    FakeDecoder::Media media;
    media.videoStreams = {true, false};
    media.video.Width = width;
    media.video.Height = height;
    media.video.FrameRate = {num, den};
    media.duration = duration;
    return media;
}

// A decoder that throws while loading one path, standing in for an unexpected failure.
class ThrowingDecoder : public FakeDecoder {
  public:
    // The throw comes before the base class is reached. It stands for an exception inside the run,
    // which is a different case from LoadFile reporting that a file cannot be opened; other paths
    // go to the scripted files as usual.
    bool LoadFile(const std::string& AFileName, const std::string& AFormatName) override {
        if (AFileName == throwOn) {
            throw std::runtime_error("broken");
        }
        return FakeDecoder::LoadFile(AFileName, AFormatName);
    }
    std::string throwOn;
};

// Gives each test a form wired to the test platform and to three scripted files, with the AVI
// profile selected. A path that is not in decoder.files cannot be opened, which is how the tests
// get their "Error" rows.
class SourceListTest : public ::testing::Test {
  protected:
    SourceListTest() {
        form.platform = &test.platform;
        form.FFDecoder = &decoder;
        form.ComboOutputFormat.setItems({"AVI Movie (*.avi)", "MPEG-1 Movie (*.mpg)"});
        form.ComboOutputFormat.setItemIndex(0);
        connectSourceHandlers(form);
        decoder.files["/m/a.avi"] = video(640, 480, 25, 1, 3725400000);
        decoder.files["/m/b.mp4"] = video(320, 240, 30000, 1001, 10 * kSecond);
        // The duration of -1 stands for an unknown length and must give an empty duration cell,
        // not a time.
        decoder.files["/m/c.mkv"] = video(1280, 720, 24, 1, -1);
    }

    // The answer is queued before the click because the click opens the dialog and finishes the
    // whole run before it returns. An answer of nullopt is Cancel.
    void addFiles(std::optional<std::vector<std::string>> answer) {
        test.dialogs.openAnswers.push_back(std::move(answer));
        form.ButtonAddFile.userClick();
    }
    // Runs `action` as a user event handled between the first and second file of the run.
    void betweenFiles(std::function<void()> action) {
        // The action is posted while the dialog is open, when no file has been probed yet. The run
        // handles pending events after each file, so the action runs once the first row is in. It
        // is captured by value because it is called after this function has returned.
        test.dialogs.whileOpen = [this, action] { test.loop.post(action); };
    }
    std::vector<std::string> captions() const {
        std::vector<std::string> out;
        for (const TListItem& row : form.ListView1.items()) {
            out.push_back(row.caption);
        }
        return out;
    }
    const TListItem& row(int index) const { return form.ListView1.item(index); }

    // The form holds plain pointers to the platform and the decoder, so both are declared before
    // it and outlive it.
    TestPlatform test;
    FakeDecoder decoder;
    window::TForm1 form;
};

TEST(SourceListText, FormatDuration) {
    struct Case {
        int64_t microseconds;
        const char* text;
    };
    // Part seconds are cut off, never rounded up: one microsecond short of a minute is still
    // 00:00:59. Hours do not wrap into days, so 24 hours and 61 seconds read 24:01:01, and 100
    // hours take three digits.
    for (const Case& c : {Case{3725400000, "01:02:05"}, Case{100 * 3600 * kSecond, "100:00:00"},
                          Case{0, "00:00:00"}, Case{60 * kSecond - 1, "00:00:59"},
                          Case{24 * 3600 * kSecond + 61 * kSecond, "24:01:01"}}) {
        EXPECT_EQ(FormatDuration(c.microseconds), c.text) << c.microseconds;
    }
}

TEST(SourceListText, frameRateText) {
    struct Case {
        engine::TRational rate;
        char separator;
        const char* text;
    };
    // The quotient is rounded to 15 significant digits and trailing zeros are dropped: 30000/1001
    // is 29.970029970029970..., which rounds to 29.9700299700300 and is shown as 29.97002997003. A
    // zero denominator gives INF, -INF or NAN by the sign of the numerator, not a failure.
    for (const Case& c : {
             Case{{30000, 1001}, '.', "29.97002997003"},
             Case{{30000, 1001}, ',', "29,97002997003"},
             Case{{24000, 1001}, '.', "23.976023976024"},
             Case{{25, 1}, ',', "25"},
             Case{{50, 2}, '.', "25"},
             Case{{1, 3}, '.', "0.333333333333333"},
             Case{{15, 2}, ',', "7,5"},
             Case{{0, 1}, '.', "0"},
             Case{{5, 0}, '.', "INF"},
             Case{{-5, 0}, '.', "-INF"},
             Case{{0, 0}, '.', "NAN"},
         }) {
        EXPECT_EQ(frameRateText(c.rate, c.separator), c.text)
            << c.rate.num << "/" << c.rate.den << " '" << c.separator << "'";
    }
}

// The tag is the upper-cased extension from the entry's first pattern, so the iPod entry gives MP4
// and not M4V. An entry that breaks off early gives what is there, "OG", and one without a "*."
// pattern gives an empty tag.
TEST(SourceListText, outputFormatTag) {
    struct Case {
        const char* entry;
        const char* tag;
    };
    for (const Case& c :
         {Case{"MPEG-1 Movie (*.mpg)", "MPG"}, Case{"AVI Movie (*.avi)", "AVI"},
          Case{"  3GP Mobile Video (*.3gp)  ", "3GP"}, Case{"iPod (*.mp4) (*.m4v)", "MP4"},
          Case{"Audio (*.m4a)", "M4A"}, Case{"Ogg (*.og", "OG"}, Case{"No pattern", ""},
          Case{"", ""}, Case{"ends with *", ""}}) {
        EXPECT_EQ(outputFormatTag(c.entry), c.tag) << c.entry;
    }
}

TEST_F(SourceListTest, AddRunProbesEachFileIntoATickedRowWithTheDialogOptions) {
    bool flagWhileOpen = false;
    // Reads the flag from inside the dialog: it must be up before the dialog opens, not just while
    // files are probed.
    test.dialogs.whileOpen = [&] { flagWhileOpen = form.AddFileInProgress; };
    addFiles(std::vector<std::string>{"/m/a.avi", "/m/b.mp4", "/m/c.mkv"});

    // This has to be an ASSERT, since the lines below read the first request.
    ASSERT_EQ(test.dialogs.openRequests.size(), 1u);
    const platform::OpenFilesRequest& request = test.dialogs.openRequests[0];
    EXPECT_EQ(request.filter, SourceFileFilter);
    EXPECT_EQ(request.filterIndex, 1);
    EXPECT_TRUE(request.multiSelect);
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_TRUE(request.hideReadOnly);
    EXPECT_TRUE(request.resizable);
    EXPECT_TRUE(flagWhileOpen);
    EXPECT_FALSE(form.AddFileInProgress);

    ASSERT_EQ(captions(), (std::vector<std::string>{"/m/a.avi", "/m/b.mp4", "/m/c.mkv"}));
    EXPECT_EQ(row(0).subItems, (Cells{"640x480", "25", "01:02:05", "AVI", "", ""}));
    EXPECT_EQ(row(1).subItems, (Cells{"320x240", "29.97002997003", "00:00:10", "AVI", "", ""}));
    EXPECT_EQ(row(2).subItems, (Cells{"1280x720", "24", "", "AVI", "", ""}));
    for (const TListItem& item : form.ListView1.items()) {
        EXPECT_TRUE(item.checked);
    }
    // Scrolled to the last row, with pending events processed after every file.
    EXPECT_EQ(form.ListView1.scrollTarget(), 2);
    // One call for each of the three files; betweenFiles relies on this.
    EXPECT_EQ(test.loop.processCalls(), 3);
    EXPECT_EQ(decoder.calls, (std::vector<std::string>{"LoadFile /m/a.avi", "LoadFile /m/b.mp4",
                                                       "LoadFile /m/c.mkv"}));
}

TEST_F(SourceListTest, UnopenableFileInTheMiddleBecomesAnErrorRow) {
    // The middle path has no entry in decoder.files, so the fake decoder fails to open it.
    addFiles(std::vector<std::string>{"/m/a.avi", "/m/broken.avi", "/m/b.mp4"});

    ASSERT_EQ(captions(), (std::vector<std::string>{"/m/a.avi", "/m/broken.avi", "/m/b.mp4"}));
    EXPECT_TRUE(row(1).checked);
    EXPECT_EQ(row(1).subItems, (Cells{"", "", "", "", "Error", ""}));
    EXPECT_EQ(row(2).subItems[SubItem::kVideoSize], "320x240");
    EXPECT_EQ(form.ListView1.scrollTarget(), 2);
}

// The list does not look for duplicates: a file added again gets a row of its own.
TEST_F(SourceListTest, SameFileInTwoRunsGivesTwoIdenticalRows) {
    addFiles(std::vector<std::string>{"/m/b.mp4"});
    addFiles(std::vector<std::string>{"/m/b.mp4"});

    ASSERT_EQ(form.ListView1.count(), 2);
    EXPECT_EQ(row(0).caption, row(1).caption);
    EXPECT_EQ(row(0).checked, row(1).checked);
    EXPECT_EQ(row(0).subItems, row(1).subItems);
}

TEST_F(SourceListTest, CancelAddsNothingButClearsStatusAndFrames) {
    // One finished row and one failed row, to show that both marks go while size, rate, duration,
    // output and tick stay.
    form.ListView1.add({"/old.avi", false, {"640x480", "25", "00:00:01", "AVI", "Done", "25"}});
    form.ListView1.add({"/bad.avi", true, {"", "", "", "", "Error", ""}});

    addFiles(std::nullopt);

    ASSERT_EQ(form.ListView1.count(), 2);
    EXPECT_EQ(row(0).subItems, (Cells{"640x480", "25", "00:00:01", "AVI", "", ""}));
    EXPECT_FALSE(row(0).checked);
    EXPECT_EQ(row(1).subItems[SubItem::kStatus], "");
    EXPECT_FALSE(form.AddFileInProgress);
    EXPECT_TRUE(decoder.calls.empty());
}

TEST_F(SourceListTest, RowTextsFollowTheLocaleAndTheSelectedOutputFormat) {
    test.system.separator = ',';
    form.ComboOutputFormat.setItemIndex(1);  // "MPEG-1 Movie (*.mpg)"
    addFiles(std::vector<std::string>{"/m/b.mp4"});
    EXPECT_EQ(row(0).subItems[SubItem::kFramerate], "29,97002997003");
    EXPECT_EQ(row(0).subItems[SubItem::kOutput], "MPG");

    // With no profile selected there is no entry to take a tag from, so the cell stays empty and
    // the file is still added.
    form.ComboOutputFormat.setItemIndex(-1);
    addFiles(std::vector<std::string>{"/m/a.avi"});
    EXPECT_EQ(row(1).subItems[SubItem::kOutput], "");
}

// The tag is taken when a row is made, not once at the start of the run: a.avi already has AVI
// when the profile changes, and b.mp4 then gets MPG.
TEST_F(SourceListTest, OutputFormatIsReadForEachFile) {
    // The user picks another profile while the first file's row is already in.
    betweenFiles([this] { form.ComboOutputFormat.setItemIndex(1); });
    addFiles(std::vector<std::string>{"/m/a.avi", "/m/b.mp4"});
    EXPECT_EQ(row(0).subItems[SubItem::kOutput], "AVI");
    EXPECT_EQ(row(1).subItems[SubItem::kOutput], "MPG");
}

TEST_F(SourceListTest, VideoStreamIsTheFirstOneAndAudioOnlyRowsLeaveVideoCellsEmpty) {
    FakeDecoder::Media later = video(720, 576, 25, 1, 5 * kSecond);
    // The only video stream is at index 2, so the run has to look past the first two streams to
    // find the size and rate.
    later.videoStreams = {false, false, true};
    decoder.files["/m/later.mkv"] = later;
    FakeDecoder::Media audio;
    audio.videoStreams = {false};
    audio.duration = 3725400000;
    decoder.files["/m/song.mp3"] = audio;
    // Media with nothing filled in still opens, so its row has the output tag and no "Error".
    FakeDecoder::Media noStreams;
    decoder.files["/m/empty.wav"] = noStreams;

    addFiles(std::vector<std::string>{"/m/later.mkv", "/m/song.mp3", "/m/empty.wav"});

    EXPECT_EQ(row(0).subItems, (Cells{"720x576", "25", "00:00:05", "AVI", "", ""}));
    EXPECT_EQ(row(1).subItems, (Cells{"", "", "01:02:05", "AVI", "", ""}));
    EXPECT_EQ(row(2).subItems, (Cells{"", "", "", "AVI", "", ""}));
}

TEST_F(SourceListTest, FailureInsideTheRunEndsItSilentlyKeepingRows) {
    ThrowingDecoder throwing;
    // The scripted files are copied so that a.avi and c.mkv load normally and only b.mp4 throws.
    throwing.files = decoder.files;
    throwing.throwOn = "/m/b.mp4";
    form.FFDecoder = &throwing;

    addFiles(std::vector<std::string>{"/m/a.avi", "/m/b.mp4", "/m/c.mkv"});

    // Neither the file that threw nor the one after it gets a row, whereas a file that merely
    // cannot be opened gets an "Error" row and the run goes on.
    EXPECT_EQ(captions(), (std::vector<std::string>{"/m/a.avi"}));
    // The flag must come down even when the run ends by an exception, or later add requests would
    // be refused as if a run were still going.
    EXPECT_FALSE(form.AddFileInProgress);
    EXPECT_TRUE(test.dialogs.messages.empty());

    // The next run works as usual.
    addFiles(std::vector<std::string>{"/m/c.mkv"});
    EXPECT_EQ(form.ListView1.count(), 2);
    EXPECT_FALSE(form.AddFileInProgress);
}

TEST_F(SourceListTest, ListCommandsDuringAnAddRunDoNothing) {
    form.ListView1.add({"/old.avi", true, {}});
    form.ListView1.setSelectedIndex(0);
    // Stays -1 if the posted action never runs, so the check for 1 below also proves that the
    // clicks took place.
    int dialogsAtSecondClick = -1;
    // Capturing locals by reference works here because the action runs inside the click below,
    // before the test body ends.
    betweenFiles([&] {
        form.ButtonRemove.userClick();
        form.DeleteSelectedItem1.userClick();
        form.ButtonClear.userClick();
        form.ClearAllItems1.userClick();
        form.ButtonAddFile.userClick();
        dialogsAtSecondClick = static_cast<int>(test.dialogs.openRequests.size());
    });
    // The broken file comes first so that its "Error" is already in the list when the second
    // request arrives. A request that was let through would clear that Status cell, as each add
    // run does at its start.
    test.dialogs.openAnswers.push_back(std::vector<std::string>{"/m/broken.avi", "/m/b.mp4"});
    test.dialogs.openAnswers.push_back(std::vector<std::string>{"/m/a.avi"});  // a 2nd dialog's
    form.ButtonAddFile.userClick();

    EXPECT_EQ(dialogsAtSecondClick, 1);
    EXPECT_EQ(test.dialogs.openRequests.size(), 1u);
    EXPECT_EQ(captions(), (std::vector<std::string>{"/old.avi", "/m/broken.avi", "/m/b.mp4"}));
    // The second request leaves the running add's "Error" mark alone.
    EXPECT_EQ(row(1).subItems[SubItem::kStatus], "Error");
    EXPECT_FALSE(form.AddFileInProgress);
}

TEST_F(SourceListTest, DuringAConversionAddFilesAndClearAllDoNothing) {
    form.ListView1.add({"/m/a.avi", true, {"640x480", "25", "01:02:05", "AVI", "45%", "100"}});
    form.ConversionRunning = true;
    // An answer is ready, so a dialog that opened by mistake would add a second row and be
    // noticed.
    test.dialogs.openAnswers.push_back(std::vector<std::string>{"/m/b.mp4"});

    form.ButtonAddFile.userClick();
    form.ButtonClear.userClick();
    form.ClearAllItems1.userClick();

    EXPECT_TRUE(test.dialogs.openRequests.empty());
    ASSERT_EQ(form.ListView1.count(), 1);
    // Status and Frames hold the conversion's progress, so a refused add must return before it
    // clears them.
    EXPECT_EQ(row(0).subItems[SubItem::kStatus], "45%");
    EXPECT_EQ(row(0).subItems[SubItem::kFrames], "100");
}

TEST_F(SourceListTest, RemoveDeletesTheSelectedRowAndClearAllEveryRow) {
    addFiles(std::vector<std::string>{"/m/a.avi", "/m/b.mp4", "/m/c.mkv"});

    // Remove without a selection must leave the list alone.
    form.ButtonRemove.userClick();  // nothing selected
    EXPECT_EQ(form.ListView1.count(), 3);
    form.ListView1.setSelectedIndex(1);
    form.ButtonRemove.userClick();
    EXPECT_EQ(captions(), (std::vector<std::string>{"/m/a.avi", "/m/c.mkv"}));
    // The rows have moved up after the removal, so index 0 is still a.avi and c.mkv is now at 1.
    form.ListView1.setSelectedIndex(0);
    form.DeleteSelectedItem1.userClick();
    EXPECT_EQ(captions(), (std::vector<std::string>{"/m/c.mkv"}));

    form.ClearAllItems1.userClick();
    EXPECT_EQ(form.ListView1.count(), 0);
    addFiles(std::vector<std::string>{"/m/a.avi"});
    form.ButtonClear.userClick();
    EXPECT_EQ(form.ListView1.count(), 0);
}

TEST_F(SourceListTest, CheckAllAndUncheckAllSetEveryRow) {
    addFiles(std::vector<std::string>{"/m/a.avi", "/m/broken.avi", "/m/c.mkv"});
    // Starts from mixed ticks, so that a command which merely toggled each row would fail here.
    form.ListView1.setChecked(1, false);
    // Unlike Add Files and Clear All, the tick commands still work while a conversion runs.
    form.ConversionRunning = true;  // no guard

    form.UncheckAllItems1.userClick();
    for (const TListItem& item : form.ListView1.items()) {
        EXPECT_FALSE(item.checked);
    }
    form.ListView1.setChecked(2, true);
    form.CheckAllItems1.userClick();
    for (const TListItem& item : form.ListView1.items()) {
        EXPECT_TRUE(item.checked);
    }
}

}  // namespace
}  // namespace tavero::sources
