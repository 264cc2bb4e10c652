// Control over a run from the list's context menu: skip the running file, pause and resume, tick
// the rows that failed; where the run stands in the status bar; the final figures of a row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/run_figures.h"
#include "convert_bench.h"

namespace tavero::testing {
namespace {

constexpr int kTick = 100;

engine::TProgressInfo progressAt(int frames, int64_t size, int64_t current, int64_t total) {
    engine::TProgressInfo info;
    info.FrameNumber = frames;
    info.CurrentSize = size;
    info.CurrentDuration = current;
    info.TotalDuration = total;
    return info;
}

// `rows` one-second rows "/in/0.avi" ..., `jobs` of them at once.
struct ControlBench : SlotsBench {
    explicit ControlBench(int rows, int jobs = 1) : SlotsBench(jobs, rows) {}
    std::string panel(std::size_t i) const { return form.StatusBar1.panelText(i); }
    // Tasks started on every slot's encoder.
    int starts() {
        int n = 0;
        for (int i = 0; i <= static_cast<int>(extra.size()); ++i) {
            for (const std::string& call : slot(i).calls) {
                n += call.rfind("Start", 0) == 0 ? 1 : 0;
            }
        }
        return n;
    }
    // The captions of the context menu's items a user sees when opening it now.
    std::vector<std::string> popup() {
        std::vector<std::string> shown;
        if (!form.PopupListView1.userPopup()) {
            return shown;
        }
        for (const window::TMenuItem* item : form.PopupListView1.items()) {
            if (item->visible()) {
                shown.push_back(item->caption() + (item->enabled() ? "" : " (off)"));
            }
        }
        return shown;
    }
};

const std::vector<std::string> kListItems = {"Check All Items", "Uncheck All Items", "-",
                                             "Remove Selected Item", "Clear All Items"};

TEST(QueueControl, TheRunCommandsShowOnlyWhileTheyApply) {
    ControlBench b(2);
    EXPECT_EQ(b.popup(), kListItems);

    b.form.ButtonConvert.userClick();
    EXPECT_FALSE(b.form.PopupListView1.autoPopup());  // the list's own commands stay locked
    EXPECT_EQ(b.popup(),
              (std::vector<std::string>{"Check All Items (off)", "Uncheck All Items (off)", "-",
                                        "Remove Selected Item (off)", "Clear All Items (off)", "-",
                                        "Skip Current File", "Pause"}));
    b.form.PauseConversion1.userClick();
    EXPECT_EQ(b.popup().back(), "Resume");
    b.form.ResumeConversion1.userClick();
    EXPECT_EQ(b.popup().back(), "Pause");

    // A failed row offers its retry once the run has ended.
    b.encoder.finish(true, "broken");
    b.tp.loop.advance(kTick * 2);
    b.encoder.finish(false);
    b.tp.loop.advance(kTick * 2);
    ASSERT_TRUE(b.form.ButtonConvert.enabled());
    std::vector<std::string> after = kListItems;
    after.insert(after.end(), {"-", "Tick Failed Rows Only"});
    EXPECT_EQ(b.popup(), after);
}

TEST(QueueControl, SkipEndsTheRunningRowAsAbortWithoutAskingAndTheRunGoesOn) {
    ControlBench b(3);
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(b.panel(convert::kSummaryPanel), "File 1 of 3");

    b.form.SkipCurrentFile1.userClick();
    EXPECT_EQ(b.status(0), "Abort");
    EXPECT_EQ(b.form.ListView1.item(0).reason, convert::kStoppedReason);
    EXPECT_TRUE(b.tp.dialogs.questions.empty());
    b.tp.loop.advance(kTick * 2);
    EXPECT_EQ(b.form.ListviewItem, 1);
    EXPECT_TRUE(b.encoder.working());
    EXPECT_EQ(b.panel(convert::kSummaryPanel), "File 2 of 3");

    // The skip was for that row only.
    b.encoder.finish(false);
    b.tp.loop.advance(kTick * 2);
    b.encoder.finish(false);
    b.tp.loop.advance(kTick * 2);
    EXPECT_EQ(b.status(1), "Done");
    EXPECT_EQ(b.status(2), "Done");
    EXPECT_EQ(b.panel(convert::kSummaryPanel), "2 Done, 0 Fail, 1 Abort");
}

TEST(QueueControl, PauseHoldsTheRunUntilResumeAndStopStillAsks) {
    // One row at a time, and two at once: the same commands, the same run.
    for (const int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        ControlBench b(jobs + 2, jobs);
        const std::string atOnce = jobs > 1 ? " (" + std::to_string(jobs) + " at once)" : "";
        b.form.ButtonConvert.userClick();
        b.form.PauseConversion1.userClick();
        for (int slot = 0; slot < jobs; ++slot) {
            EXPECT_TRUE(b.slot(slot).paused()) << slot;
        }
        EXPECT_EQ(b.panel(convert::kSummaryPanel), "Paused");

        // A row skipped while paused ends, and its slot is free; the next row waits for Resume.
        b.form.SkipCurrentFile1.userClick();
        EXPECT_EQ(b.status(0), "Abort");
        b.tp.loop.advance(kTick * 10);
        EXPECT_EQ(b.starts(), jobs);
        EXPECT_EQ(b.panel(convert::kSummaryPanel), "Paused");
        b.form.ResumeConversion1.userClick();
        for (int slot = 0; slot < jobs; ++slot) {
            EXPECT_FALSE(b.slot(slot).paused()) << slot;
        }
        b.tp.loop.advance(kTick * 2);
        EXPECT_EQ(b.starts(), jobs + 1);
        EXPECT_EQ(b.panel(convert::kSummaryPanel),
                  "File " + std::to_string(jobs + 1) + " of " + std::to_string(jobs + 2) + atOnce);

        // Stop while paused asks as always; No leaves the run paused, Yes ends it.
        b.form.PauseConversion1.userClick();
        b.form.ButtonStopConvert.userClick();
        ASSERT_EQ(b.tp.dialogs.questions.size(), 1u);
        EXPECT_EQ(b.tp.dialogs.questions[0].text, convert::kStopQuestion);
        for (int slot = 0; slot < jobs; ++slot) {
            EXPECT_TRUE(b.slot(slot).paused()) << slot;
        }
        EXPECT_EQ(b.panel(convert::kSummaryPanel), "Paused");
        b.tp.loop.advance(kTick * 10);
        EXPECT_EQ(b.starts(), jobs + 1);
        b.tp.dialogs.yesNoAnswers.push_back(true);
        b.form.ButtonStopConvert.userClick();
        for (int row = 1; row <= jobs; ++row) {
            EXPECT_EQ(b.status(row), "Abort") << row;
        }
        EXPECT_EQ(b.status(jobs + 1), "");
        EXPECT_TRUE(b.form.ButtonConvert.enabled());
        EXPECT_EQ(b.panel(convert::kSummaryPanel),
                  "0 Done, 0 Fail, " + std::to_string(jobs + 1) + " Abort");
        EXPECT_FALSE(convert::runOf(b.form).paused());
        b.tp.loop.advance(kTick * 10);
        EXPECT_EQ(b.starts(), jobs + 1);
    }
}

TEST(QueueControl, WithRowsSideBySideSkipTakesTheSelectedRunningRowElseTheTopmost) {
    ControlBench b(4, 2);
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(b.panel(convert::kSummaryPanel), "File 2 of 4 (2 at once)");

    b.form.ListView1.setSelectedIndex(1);
    b.form.SkipCurrentFile1.userClick();
    EXPECT_EQ(b.status(1), "Abort");
    EXPECT_TRUE(b.slot(0).working());

    b.form.ListView1.setSelectedIndex(3);  // not running: the topmost running row
    b.form.SkipCurrentFile1.userClick();
    EXPECT_EQ(b.status(0), "Abort");
    b.tp.loop.advance(kTick * 2);
    EXPECT_EQ(b.panel(convert::kSummaryPanel), "File 4 of 4 (2 at once)");

    // Pause reaches every running row.
    b.form.PauseConversion1.userClick();
    EXPECT_TRUE(b.slot(0).paused());
    EXPECT_TRUE(b.slot(1).paused());
    b.form.ResumeConversion1.userClick();
    EXPECT_FALSE(b.slot(0).paused() || b.slot(1).paused());
}

TEST(QueueControl, TickFailedRowsOnlyTicksFailAbortAndErrorRowsAndNothingElse) {
    ControlBench b(0);
    using window::RowStatus;
    const std::vector<RowStatus> statuses = {RowStatus::Done,  RowStatus::Fail, RowStatus::Abort,
                                             RowStatus::Error, RowStatus::None, RowStatus::Running};
    for (const RowStatus status : statuses) {
        const int row =
            b.addRow("/in/" + std::to_string(status.value()) + ".avi", status != RowStatus::Fail);
        b.form.ListView1.setStatus(row, status, "45%");
    }
    b.form.TickFailedRowsOnly1.userClick();
    std::vector<bool> ticked;
    for (const window::TListItem& item : b.form.ListView1.items()) {
        ticked.push_back(item.checked);
    }
    EXPECT_EQ(ticked, (std::vector<bool>{false, true, true, true, false, false}));
}

TEST(QueueControl, AFinishedRowShowsItsFinalFiguresAndTheTimeLeftCoversTheRun) {
    ControlBench b(3);
    b.form.ButtonConvert.userClick();
    b.tp.loop.advance(1000);
    // Half of the first row in a second: 2.5 s of the run left at that pace.
    b.encoder.progress(progressAt(488, 2000000, 500000, 1000000));
    EXPECT_EQ(b.panel(convert::kTimeLeftPanel), "Time Left : 00:00:05");

    engine::TProgressInfo last = progressAt(599, 3000000, 1000000, 1000000);
    b.encoder.finalFigures = last;
    b.encoder.finish(false);
    EXPECT_EQ(b.status(0), "Done");
    EXPECT_EQ(b.frames(0), "599");
    EXPECT_EQ(b.panel(1), "File Size : 3 MBytes");

    // Without figures of its own the fake reports the length reached in full: 100 %.
    b.tp.loop.advance(kTick * 2);
    b.encoder.progress(progressAt(100, 1000000, 800000, 1000000));
    int lastPosition = -1;
    b.encoder.OnProgress = [&, handler = b.encoder.OnProgress](engine::TFFEncoder* sender,
                                                               const engine::TProgressInfo* info) {
        handler(sender, info);
        lastPosition = b.form.ProgressBar1.position();
    };
    b.encoder.finish(false);
    EXPECT_EQ(lastPosition, 100);
}

}  // namespace
}  // namespace tavero::testing
