// Rows converting side by side (Simultaneous conversions above 1): each running row has its own
// encoder and cell, the bars follow the whole run, Stop asks once for all, and the run ends once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "convert_bench.h"

namespace tavero::testing {
namespace {

constexpr int kTick = 100;

engine::TProgressInfo progressAt(int64_t size, int64_t current, int64_t total) {
    engine::TProgressInfo info;
    info.FrameNumber = 7;
    info.CurrentSize = size;
    info.CurrentDuration = current;
    info.TotalDuration = total;
    return info;
}

// Rows side by side, and whether the controls are locked.
struct SideBench : SlotsBench {
    using SlotsBench::SlotsBench;
    bool locked() const { return !form.ButtonConvert.enabled(); }
};

TEST(sideBySide, TwoRowsRunAtOnceWithTheirOwnCellsAndTheRunInTheBars) {
    SideBench b(2, 3);
    b.form.ButtonConvert.userClick();

    ASSERT_EQ(b.extra.size(), 1u);
    EXPECT_TRUE(b.slot(0).working());
    EXPECT_TRUE(b.slot(1).working());
    EXPECT_EQ(b.count("Start"), 1);
    EXPECT_EQ(b.slot(1).calls.back(), "Start 1");
    EXPECT_EQ(b.form.ListviewItem, 1);  // the third row waits for a free slot
    EXPECT_TRUE(b.form.ConversionRunning);
    EXPECT_TRUE(b.locked());

    b.slot(0).progress(progressAt(2000000, 500000, 1000000));
    b.slot(1).progress(progressAt(1000000, 250000, 1000000));
    EXPECT_EQ(b.status(0), "50%  2 MBytes");
    EXPECT_EQ(b.status(1), "25%  1 MBytes");
    EXPECT_EQ(b.status(2), "");
    EXPECT_EQ(b.frames(1), "7");
    // 0.75 s of the run's 3 s converted; 3 MB written by both rows.
    EXPECT_EQ(b.form.ProgressBar1.position(), 25);
    EXPECT_EQ(b.form.StatusBar1.panelText(1), "File Size : 3 MBytes");

    // The second row ends first; its slot takes the third row as soon as its encoder is done
    // with the row (the end-of-tasks event, 10 ms on), well before the timer's next tick.
    b.slot(1).finish(false);
    EXPECT_EQ(b.status(1), "Done");
    EXPECT_TRUE(b.form.ConversionRunning);
    EXPECT_EQ(b.form.ListviewItem, 1);
    b.tp.loop.advance(10);
    EXPECT_EQ(b.form.ListviewItem, 2);
    EXPECT_TRUE(b.slot(1).working());
    EXPECT_TRUE(b.form.TimerConvertAgain.enabled());

    b.slot(0).finish(false);
    b.tp.loop.advance(kTick);
    EXPECT_TRUE(b.locked());
    EXPECT_TRUE(b.tp.dialogs.messages.empty());
    b.slot(1).finish(false);
    b.tp.loop.advance(kTick);

    ASSERT_EQ(b.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(b.tp.dialogs.messages[0].text, "All Conversions Completed");
    b.tp.loop.advance(10 * kTick);
    EXPECT_EQ(b.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(b.status(2), "Done");
    EXPECT_FALSE(b.locked());
    EXPECT_FALSE(b.form.ConversionRunning);
    EXPECT_EQ(b.form.StatusBar1.panelText(convert::kSummaryPanel), "3 Done, 0 Fail");
    EXPECT_EQ(b.form.ProgressBar1.position(), 0);
}

TEST(sideBySide, AFailingRowEndsAloneWhileTheOtherGoesOn) {
    SideBench b(2, 3);
    b.form.ButtonConvert.userClick();
    b.slot(0).finish(true, "No space left on the device holding /out");

    EXPECT_EQ(b.status(0), "Fail");
    EXPECT_EQ(b.form.ListView1.item(0).reason, "No space left on the device holding /out");
    EXPECT_TRUE(b.slot(1).working());
    EXPECT_TRUE(b.form.ConversionRunning);
    b.tp.loop.advance(kTick);
    EXPECT_TRUE(b.slot(0).working());  // the third row took the free slot
    EXPECT_EQ(b.form.ListviewItem, 2);

    b.slot(1).finish(false);
    b.slot(0).finish(false);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.form.StatusBar1.panelText(convert::kSummaryPanel), "2 Done, 1 Fail");
    EXPECT_EQ(b.tp.dialogs.messages.size(), 1u);
}

TEST(sideBySide, RowsThatCannotBePreparedDoNotHoldASlot) {
    SideBench b(2, 4);
    b.encoder.unopenable.insert("/in/0.avi");
    b.form.ListView1.setChecked(1, false);
    b.form.ButtonConvert.userClick();

    EXPECT_EQ(b.status(0), "Fail");
    EXPECT_EQ(b.status(1), "");
    // Both slots run: rows 2 and 3.
    EXPECT_TRUE(b.slot(0).working());
    EXPECT_TRUE(b.slot(1).working());
    EXPECT_EQ(b.form.ListviewItem, 3);
}

TEST(sideBySide, StopAsksOnceAndEveryRunningRowReadsAbort) {
    SideBench b(2, 3);
    b.form.ButtonConvert.userClick();

    // No: both rows go on.
    b.tp.dialogs.yesNoAnswers = {false};
    b.form.ButtonStopConvert.userClick();
    EXPECT_EQ(b.tp.dialogs.questions.size(), 1u);
    EXPECT_EQ(b.count("Pause"), 1);
    EXPECT_EQ(b.count("Resume"), 1);
    EXPECT_FALSE(b.slot(1).paused());
    EXPECT_TRUE(b.slot(0).working() && b.slot(1).working());

    b.tp.dialogs.yesNoAnswers = {true};
    b.form.ButtonStopConvert.userClick();
    EXPECT_EQ(b.tp.dialogs.questions.size(), 2u);
    EXPECT_EQ(b.status(0), "Abort");
    EXPECT_EQ(b.status(1), "Abort");
    EXPECT_EQ(b.form.ListView1.item(1).reason, convert::kStoppedReason);
    EXPECT_EQ(b.status(2), "");
    EXPECT_FALSE(b.locked());
    EXPECT_FALSE(b.form.ConversionRunning);
    EXPECT_EQ(b.form.StatusBar1.panelText(convert::kSummaryPanel), "0 Done, 0 Fail, 2 Abort");

    // Nothing more starts, no completion message; a new run waits for both encoders' ends.
    b.tp.loop.advance(10 * kTick);
    EXPECT_FALSE(b.slot(0).working() || b.slot(1).working());
    EXPECT_TRUE(b.tp.dialogs.messages.empty());
    b.form.ButtonConvert.userClick();
    EXPECT_TRUE(b.slot(0).working() && b.slot(1).working());
}

TEST(sideBySide, NoFreeSlotTakesARowWhileStopAsks) {
    // Rows side by side, and one row at a time: a row that ends while the question is open
    // leaves its slot free until the answer.
    for (const int jobs : {2, 1}) {
        SCOPED_TRACE(jobs);
        SideBench b(jobs, 3);
        b.form.ButtonConvert.userClick();
        FakeEncoder& last = b.slot(jobs - 1);
        b.tp.dialogs.whileOpen = [&b, &last, jobs] {
            last.finish(false);
            b.tp.loop.advance(10 * kTick);
            EXPECT_EQ(b.form.ListviewItem, jobs - 1);
            EXPECT_FALSE(last.working());
        };
        b.tp.dialogs.yesNoAnswers = {false};
        b.form.ButtonStopConvert.userClick();
        b.tp.dialogs.whileOpen = nullptr;

        // No: the run goes on, and the free slot takes the next row at the next tick.
        EXPECT_EQ(b.status(jobs - 1), "Done");
        b.tp.loop.advance(kTick);
        EXPECT_EQ(b.form.ListviewItem, jobs);
        EXPECT_TRUE(last.working());
        EXPECT_FALSE(b.slot(0).paused());
    }
}

TEST(sideBySide, RowsRunningAtOnceNeverShareAnOutputName) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        SideBench b(3, 0);
        b.form4.CheckBoxOverWrite.setChecked(overwrite);
        b.addRow("/in/a/clip.avi");
        b.addRow("/in/b/clip.avi");
        b.addRow("/in/c/clip.avi");
        b.form.ButtonConvert.userClick();
        const std::string base = (b.out.path() / "clip").string();
        EXPECT_EQ(b.slot(0).outputFiles.back(), base + ".mp4");
        EXPECT_EQ(b.slot(1).outputFiles.back(), base + "-1.mp4");
        EXPECT_EQ(b.slot(2).outputFiles.back(), base + "-2.mp4");
        EXPECT_FALSE(b.slot(1).outputOptions.back().replaceExisting);
    }
}

TEST(sideBySide, TheRunWaitsOnlyForTheTickOnceNoSlotRunsOrIsOwedAnEvent) {
    SideBench b(2, 3);
    const auto waitsOnlyForTick = [&b] { return convert::runWaitsOnlyForTick(b.form); };
    b.form.ButtonConvert.userClick();
    b.slot(1).finish(false);
    b.tp.loop.advance(10);  // the free slot takes the third row
    b.slot(0).finish(false);
    b.tp.loop.advance(10);
    EXPECT_FALSE(waitsOnlyForTick());  // the third row converts
    b.slot(1).finish(false);
    EXPECT_FALSE(waitsOnlyForTick());  // its encoder still owes the end-of-tasks event
    b.tp.loop.advance(10);
    ASSERT_TRUE(waitsOnlyForTick());
    convert::TimerConvertAgainTimer(b.form);
    ASSERT_EQ(b.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(b.tp.dialogs.messages[0].text, "All Conversions Completed");
    EXPECT_FALSE(b.locked());
    EXPECT_FALSE(waitsOnlyForTick());
}

// Each task carries its own output options record: the engine, the log and the window's record
// field all see the row's own, though the rows are prepared one after the other.
TEST(sideBySide, EachRowsTaskCarriesItsOwnRecordIntoTheLog) {
    SideBench b(2, 0);
    TestRunLog log;
    b.form.runLog = &log;
    ConvertBench::set(b.form.ComboVideoSize, "Original Video Size");
    b.addRow("/in/small.avi");
    b.addRow("/in/large.avi");
    b.decoder.files.at("/in/large.avi").video.Width = 640;
    b.decoder.files.at("/in/large.avi").video.Height = 480;
    b.form.ButtonConvert.userClick();

    ASSERT_TRUE(b.slot(0).working() && b.slot(1).working());
    EXPECT_EQ(b.slot(0).outputOptions.back().FrameSize, "320x240");
    EXPECT_EQ(b.slot(1).outputOptions.back().FrameSize, "640x480");
    EXPECT_EQ(b.form.OutputOptions.FrameSize, "640x480");  // the row prepared last
    // Each row's block in the log: its name, its output, then its record.
    std::vector<std::string> sizes;
    for (const std::string& line : log.lines) {
        if (line.find("\"FrameSize\"") != std::string::npos) {
            sizes.push_back(line);
        }
    }
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_NE(sizes[0].find("320x240"), std::string::npos) << sizes[0];
    EXPECT_NE(sizes[1].find("640x480"), std::string::npos) << sizes[1];
}

TEST(sideBySide, WithoutFurtherEncodersTheRunIsOneRowAtATime) {
    SideBench b(4, 2);
    b.form.createEncoder = nullptr;
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(convert::runOf(b.form).slotCount(), 1);
    EXPECT_EQ(b.form.ListviewItem, 0);
    EXPECT_TRUE(b.encoder.working());
}

}  // namespace
}  // namespace tavero::testing
