// Speed and time left of the running row in the status bar, on the test loop's virtual clock; the
// converted file remembered per row; the desktop notice at the end of a run.
#include "convert/run_figures.h"

#include <gtest/gtest.h>

#include "convert_bench.h"

namespace tavero::testing {
namespace {

constexpr int64_t kSecond = 1000000;

engine::TProgressInfo progressAt(int64_t current, int64_t total) {
    engine::TProgressInfo info;
    info.FrameNumber = 1;
    info.CurrentDuration = current;
    info.TotalDuration = total;
    return info;
}

std::string speed(const ConvertBench& b) {
    return b.form.StatusBar1.panelText(convert::kSpeedPanel);
}
std::string timeLeft(const ConvertBench& b) {
    return b.form.StatusBar1.panelText(convert::kTimeLeftPanel);
}

TEST(ConversionPace, Texts) {
    struct Case {
        int64_t convertedUs;
        int64_t totalUs;
        int64_t elapsedMs;
        const char* speed;
        const char* timeLeft;
    };
    for (const Case& c : {
             Case{32 * kSecond, 64 * kSecond, 10000, "3.2x", "Time Left : 00:00:10"},
             Case{kSecond / 2, 3600 * kSecond, 1000, "0.5x", "Time Left : 01:59:59"},
             Case{kSecond, 2 * kSecond, 3000, "0.3x", "Time Left : 00:00:03"},
             // Rounded up, so that a row never reads no time left before it is done.
             Case{999 * kSecond / 1000, kSecond, 1000, "1.0x", "Time Left : 00:00:01"},
             Case{kSecond, kSecond, 500, "2.0x", "Time Left : 00:00:00"},
             Case{2 * kSecond, kSecond, 500, "4.0x", "Time Left : 00:00:00"},
             // No length: speed only. Nothing converted yet, or no time passed: nothing.
             Case{kSecond, -1, 1000, "1.0x", ""},
             Case{0, kSecond, 1000, "", ""},
             Case{kSecond, kSecond, 0, "", "Time Left : 00:00:00"},
         }) {
        EXPECT_EQ(convert::speedText(c.convertedUs, c.elapsedMs), c.speed) << c.convertedUs;
        EXPECT_EQ(convert::timeLeftText(c.convertedUs, c.totalUs, c.elapsedMs), c.timeLeft)
            << c.convertedUs << " of " << c.totalUs << " in " << c.elapsedMs;
    }
}

TEST(ConversionPace, FollowsTheRunningRowAndEndsWithTheRun) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(speed(b), "");

    b.tp.loop.advance(2000);
    b.encoder.progress(progressAt(5 * kSecond, 20 * kSecond));
    EXPECT_EQ(speed(b), "2.5x");
    EXPECT_EQ(timeLeft(b), "Time Left : 00:00:06");
    // The size text keeps its panel.
    EXPECT_EQ(b.form.StatusBar1.panelText(1), "File Size : 0 MBytes");

    b.tp.loop.advance(2000);
    b.encoder.progress(progressAt(8 * kSecond, 20 * kSecond));
    EXPECT_EQ(speed(b), "2.0x");
    EXPECT_EQ(timeLeft(b), "Time Left : 00:00:06");

    // The next row is measured from its own start.
    b.encoder.finish(false);
    EXPECT_EQ(speed(b), "");
    EXPECT_EQ(timeLeft(b), "");
    b.tp.loop.advance(100);
    ASSERT_EQ(b.form.ListviewItem, 1);
    b.tp.loop.advance(1000);
    b.encoder.progress(progressAt(4 * kSecond, 8 * kSecond));
    EXPECT_EQ(speed(b), "4.0x");
    EXPECT_EQ(timeLeft(b), "Time Left : 00:00:01");

    EXPECT_TRUE(b.tp.shell.notices.empty());
    b.encoder.finish(false);
    b.tp.loop.advance(100);
    ASSERT_EQ(b.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(speed(b), "");
    EXPECT_EQ(timeLeft(b), "");
    // The desktop is told as well, once.
    ASSERT_EQ(b.tp.shell.notices.size(), 1u);
    EXPECT_EQ(b.tp.shell.notices[0].text, "All Conversions Completed: 2 Done, 0 Fail");
    EXPECT_EQ(b.tp.shell.notices[0].caption, "Tavero");

    // Each row remembers the file it was converted into.
    EXPECT_EQ(b.form.ListView1.item(0).outputFile, b.out.file("a.mp4"));
    EXPECT_EQ(b.form.ListView1.item(1).outputFile, b.out.file("b.mp4"));
}

TEST(ConversionPace, StopQuestionTimeDoesNotCountAndAStoppedRunIsNotAnnounced) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.form.ButtonConvert.userClick();
    b.tp.loop.advance(1000);

    // The question stays open for a minute; answered No, the pace ignores that minute.
    b.tp.dialogs.whileOpen = [&b] { b.tp.loop.advance(60000); };
    b.form.ButtonStopConvert.userClick();
    b.tp.dialogs.whileOpen = nullptr;
    b.tp.loop.advance(1000);
    b.encoder.progress(progressAt(3 * kSecond, 6 * kSecond));
    EXPECT_EQ(speed(b), "1.5x");
    EXPECT_EQ(timeLeft(b), "Time Left : 00:00:02");

    b.tp.dialogs.yesNoAnswers.push_back(true);
    b.form.ButtonStopConvert.userClick();
    EXPECT_EQ(b.status(0), "Abort");
    EXPECT_EQ(speed(b), "");
    EXPECT_EQ(timeLeft(b), "");
    b.tp.loop.advance(1000);
    EXPECT_TRUE(b.tp.shell.notices.empty());
    EXPECT_TRUE(b.tp.dialogs.messages.empty());
}

TEST(ConversionPace, OnlyARowWhoseTaskWroteAFileRemembersIt) {
    ConvertBench b;
    b.addRow("/in/a.avi", false);
    b.addRow("/in/b.avi");
    b.addRow("/in/c.avi");
    b.addRow("/in/d.avi");
    b.form.ListView1.setOutputFile(1, b.out.file("old.mp4"));  // of an earlier run
    b.encoder.setOutputResult = false;
    b.form.ButtonConvert.userClick();
    b.tp.loop.advance(100);
    EXPECT_EQ(b.status(1), "Fail");
    b.encoder.setOutputResult = true;
    b.tp.loop.advance(1000);
    b.encoder.finish(true);
    b.tp.loop.advance(1000);
    EXPECT_EQ(b.status(2), "Fail");
    b.encoder.finish(false);
    b.tp.loop.advance(1000);
    EXPECT_EQ(b.status(3), "Done");
    EXPECT_EQ(b.form.ListView1.item(0).outputFile, "");
    EXPECT_EQ(b.form.ListView1.item(1).outputFile, "");
    EXPECT_EQ(b.form.ListView1.item(2).outputFile, "");
    EXPECT_EQ(b.form.ListView1.item(3).outputFile, b.out.file("d.mp4"));
    EXPECT_EQ(convert::runOf(b.form).namesInUse().written,
              std::vector<std::string>{b.out.file("d.mp4")});
    EXPECT_EQ(speed(b), "");
}

}  // namespace
}  // namespace tavero::testing
