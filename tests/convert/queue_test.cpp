#include "convert/queue.h"

#include <gtest/gtest.h>

#include <fstream>

#include "convert_bench.h"

namespace tavero::testing {
namespace {

constexpr int kTick = 100;

engine::TProgressInfo progressAt(int frame, int64_t size, int64_t current, int64_t total) {
    engine::TProgressInfo info;
    info.FrameNumber = frame;
    info.CurrentSize = size;
    info.CurrentDuration = current;
    info.TotalDuration = total;
    return info;
}

// Records both terminate events among the encoder's calls, to see what the queue does after them.
void recordTerminates(ConvertBench& b) {
    auto handler = b.encoder.OnTerminate;
    b.encoder.OnTerminate = [&b, handler](engine::TFFEncoder* sender,
                                          const engine::TTerminateInfo& info) {
        b.encoder.calls.push_back("terminate " + std::to_string(info.TaskIndex));
        handler(sender, info);
    };
}

std::vector<window::Control*> lockedControls(window::TForm1& f) {
    return {
        &f.ButtonAddFile,     &f.ButtonClear,        &f.ButtonRemove,      &f.ButtonConvert,
        &f.ComboOutputFormat, &f.ComboVideoSize,     &f.ComboVideoBitrate, &f.ComboVideoFramerate,
        &f.ComboAudioBitrate, &f.ComboAudioChannels, &f.ComboVideoCodec,   &f.ComboSamplingRate,
        &f.ComboAudioCodec,   &f.TrackBar1,          &f.ComboAspectRatio,  &f.ComboLetterBox};
}

void expectLocked(ConvertBench& b, bool locked) {
    for (window::Control* c : lockedControls(b.form)) {
        EXPECT_EQ(c->enabled(), !locked) << c->name();
    }
    EXPECT_EQ(b.form.PopupListView1.autoPopup(), !locked);
    for (window::TMenuItem* item : b.form.MainMenu1.items()) {
        EXPECT_EQ(item->enabled(), !locked) << item->name();
    }
    for (window::Control* c :
         std::vector<window::Control*>{&b.form.ListView1, &b.form.ButtonBrowseForFolder,
                                       &b.form.ButtonStopSmall, &b.form.ButtonStopConvert}) {
        EXPECT_TRUE(c->enabled()) << c->name();
    }
}

std::vector<std::string> messageTexts(const ConvertBench& b) {
    std::vector<std::string> texts;
    for (const ShownMessage& m : b.tp.dialogs.messages) {
        texts.push_back(m.text);
    }
    return texts;
}

const std::vector<std::string> kCompleted{"All Conversions Completed"};

TEST(ConvertQueue, ConvertsTickedRowsInTurnAndEndsWithTheMessage) {
    ConvertBench b;
    recordTerminates(b);
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    b.form.ButtonConvert.userClick();

    expectLocked(b, true);
    EXPECT_TRUE(b.form.ConversionRunning);
    EXPECT_EQ(b.form.ListviewItem, 0);
    EXPECT_EQ(b.encoder.calls.back(), "Start 1");

    b.encoder.progress(progressAt(12, 1500000, 500000, 1000000));
    EXPECT_EQ(b.status(0), "50%");
    EXPECT_EQ(b.frames(0), "12");
    EXPECT_EQ(b.form.ProgressBar1.position(), 50);
    EXPECT_EQ(b.form.StatusBar1.panelText(1), "File Size : 2 MBytes");
    EXPECT_EQ(b.form.ListView1.scrollTarget(), 0);

    // Ticks while the task runs change nothing.
    b.tp.loop.advance(5 * kTick);
    EXPECT_EQ(b.form.ListviewItem, 0);
    EXPECT_EQ(b.count("AddTask"), 1);

    b.encoder.finish(false);
    EXPECT_EQ(b.status(0), "Done");
    EXPECT_FALSE(b.form.ConversionRunning);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.form.ListviewItem, 1);
    EXPECT_TRUE(b.form.ThisIsTheLastItem);
    EXPECT_TRUE(b.form.NoMoreFilesToConvert);
    EXPECT_TRUE(b.form.ConversionRunning);
    EXPECT_EQ(b.form.ProgressBar1.position(), 0);

    b.encoder.progress(progressAt(25, 3000000, 1000000, 1000000));
    b.encoder.finish(false);
    EXPECT_TRUE(b.tp.dialogs.messages.empty());
    b.tp.loop.advance(kTick);
    EXPECT_EQ(messageTexts(b), kCompleted);
    EXPECT_EQ(b.tp.dialogs.messages[0].caption, "Information");
    EXPECT_EQ(b.status(1), "Done");
    EXPECT_EQ(b.frames(1), "25");
    EXPECT_EQ(b.form.ProgressBar1.position(), 0);
    EXPECT_EQ(b.form.StatusBar1.panelText(1), "File Size : 3 MBytes");
    EXPECT_FALSE(b.form.TimerConvertAgain.enabled());
    expectLocked(b, false);

    // The tasks are cleared only once the engine is done with the previous one.
    EXPECT_EQ(b.encoder.calls, (std::vector<std::string>{
                                   "ClearTasks", "ClearTasks", "AddTask /in/a.avi",
                                   "SetOutputFile " + b.out.path().string() + "/a.mp4", "Start 1",
                                   "terminate 0", "terminate -1", "ClearTasks", "AddTask /in/b.avi",
                                   "SetOutputFile " + b.out.path().string() + "/b.mp4", "Start 1",
                                   "terminate 0", "terminate -1", "Stop true", "ClearTasks"}));
    b.tp.loop.advance(10 * kTick);
    EXPECT_EQ(b.tp.dialogs.messages.size(), 1u);
}

// What the task found while converting follows on the row what was changed before it began.
TEST(ConvertQueue, NotesOfTheTasksEndFollowTheNotesOfItsStart) {
    ConvertBench b;
    b.encoder.notes = {"The MP3 encoder cannot use 54000 Hz: 48000 Hz is used"};
    b.addRow("/in/a.avi");
    b.form.ButtonConvert.userClick();
    b.encoder.endNotes = {"The source's sound timing is damaged: it was re-timed"};
    b.encoder.finish(false);
    EXPECT_EQ(b.status(0), "Done");
    EXPECT_EQ(b.form.ListView1.item(0).note,
              "The MP3 encoder cannot use 54000 Hz: 48000 Hz is used\n"
              "The source's sound timing is damaged: it was re-timed");
}

TEST(ConvertQueue, NextRowWaitsForTheEndOfTasksEvent) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    b.form.ButtonConvert.userClick();
    // The task ends 5 ms before a tick; the engine's end-of-tasks event comes 5 ms after it.
    b.tp.loop.advance(kTick - 5);
    b.encoder.finish(false);
    b.tp.loop.advance(5);
    EXPECT_EQ(b.form.ListviewItem, 0);
    EXPECT_EQ(b.count("ClearTasks"), 2);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.form.ListviewItem, 1);
    EXPECT_EQ(b.count("AddTask"), 2);
}

TEST(ConvertQueue, AllRowsUntickedArePassedOnePerTick) {
    ConvertBench b;
    for (const char* name : {"/in/a.avi", "/in/b.avi", "/in/c.avi"}) {
        b.addRow(name, false);
    }
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(b.form.ListviewItem, 0);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.form.ListviewItem, 1);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.form.ListviewItem, 2);
    EXPECT_TRUE(b.form.NoMoreFilesToConvert);
    EXPECT_TRUE(b.tp.dialogs.messages.empty());
    b.tp.loop.advance(kTick);
    EXPECT_EQ(messageTexts(b), kCompleted);
    EXPECT_EQ(b.count("AddTask"), 0);
    EXPECT_EQ(b.count("Start"), 0);
    expectLocked(b, false);
}

TEST(ConvertQueue, LastRowUntickedEndsAfterTheLastTickedRow) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi", false);
    b.form.ButtonConvert.userClick();
    b.encoder.finish(false);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.form.ListviewItem, 1);
    EXPECT_TRUE(b.tp.dialogs.messages.empty());
    b.tp.loop.advance(kTick);
    EXPECT_EQ(messageTexts(b), kCompleted);
    EXPECT_EQ(b.count("Start"), 1);
    EXPECT_EQ(b.status(1), "");
}

TEST(ConvertQueue, TicksChangedDuringTheRun) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    b.addRow("/in/c.avi");
    b.form.ListView1.setStatus(1, window::RowStatus::Fail);
    b.form.ButtonConvert.userClick();
    // Unticking the row being converted does not affect it; a later row is skipped.
    b.form.ListView1.userSetChecked(0, false);
    b.form.ListView1.userSetChecked(1, false);
    b.encoder.finish(false);
    EXPECT_EQ(b.status(0), "Done");
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.form.ListviewItem, 1);
    EXPECT_EQ(b.count("AddTask"), 1);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.form.ListviewItem, 2);
    EXPECT_EQ(b.encoder.calls.back(), "Start 1");
    b.encoder.finish(false);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(messageTexts(b), kCompleted);
    EXPECT_EQ(b.status(1), "Fail");
    EXPECT_EQ(b.status(2), "Done");
}

TEST(ConvertQueue, StopAnsweredNoResumes) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    bool pausedWhileAsking = false;
    b.tp.dialogs.whileOpen = [&] { pausedWhileAsking = b.encoder.paused(); };
    b.tp.dialogs.yesNoAnswers = {false};
    b.form.ButtonConvert.userClick();
    b.form.ButtonStopConvert.userClick();

    ASSERT_EQ(b.tp.dialogs.questions.size(), 1u);
    EXPECT_EQ(b.tp.dialogs.questions[0].text, "Stop all conversions?");
    EXPECT_EQ(b.tp.dialogs.questions[0].caption, "Confirmation");
    EXPECT_TRUE(pausedWhileAsking);
    EXPECT_FALSE(b.encoder.paused());
    EXPECT_TRUE(b.encoder.working());
    EXPECT_TRUE(b.form.ConversionRunning);
    expectLocked(b, true);

    b.tp.dialogs.whileOpen = nullptr;
    b.encoder.finish(false);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.status(0), "Done");
    EXPECT_EQ(messageTexts(b), kCompleted);
}

TEST(ConvertQueue, StopAnsweredYesAbortsTheRowAndEndsTheRun) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    b.form.ListView1.setStatus(1, window::RowStatus::Done);
    b.tp.dialogs.yesNoAnswers = {true};
    b.form.ButtonConvert.userClick();
    b.encoder.progress(progressAt(5, 100000, 200000, 1000000));
    b.form.ButtonStopConvert.userClick();

    EXPECT_EQ(b.status(0), "Abort");
    EXPECT_EQ(b.form.ListView1.item(0).reason, "Stopped before the end");
    EXPECT_EQ(b.form.StatusBar1.panelText(0), "0 Done, 0 Fail, 1 Abort");
    EXPECT_EQ(b.status(1), "Done");
    EXPECT_FALSE(b.encoder.working());
    EXPECT_FALSE(b.form.ConversionRunning);
    EXPECT_TRUE(b.form.StoppedByUser);
    EXPECT_FALSE(b.form.TimerConvertAgain.enabled());
    EXPECT_EQ(b.form.ProgressBar1.position(), 0);
    expectLocked(b, false);
    b.tp.loop.advance(10 * kTick);
    EXPECT_TRUE(b.tp.dialogs.messages.empty());
    EXPECT_EQ(b.count("AddTask"), 1);
}

TEST(ConvertQueue, StopBetweenRowsAsksNothing) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    b.form.ButtonConvert.userClick();
    b.encoder.finish(false);
    b.form.ButtonStopConvert.userClick();
    EXPECT_TRUE(b.tp.dialogs.questions.empty());
    expectLocked(b, false);
    b.tp.loop.advance(10 * kTick);
    EXPECT_TRUE(b.tp.dialogs.messages.empty());
    EXPECT_EQ(b.count("AddTask"), 1);
    EXPECT_EQ(b.status(0), "Done");
    EXPECT_FALSE(b.form.StoppedByUser);
}

TEST(ConvertQueue, SecondRunAfterAStop) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    b.form.ButtonConvert.userClick();
    b.encoder.progress(progressAt(9, 0, 0, 1000000));
    b.encoder.finish(false);
    b.tp.loop.advance(kTick);
    b.encoder.progress(progressAt(3, 0, 0, 1000000));
    b.tp.dialogs.yesNoAnswers = {true};
    b.form.ButtonStopConvert.userClick();
    EXPECT_EQ(b.status(1), "Abort");

    // Started again at once, before the stopped task's end-of-tasks event has come.
    b.form.ListView1.userSetChecked(1, false);
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(b.frames(0), "");
    EXPECT_EQ(b.frames(1), "");
    EXPECT_EQ(b.status(1), "Abort");
    EXPECT_FALSE(b.form.StoppedByUser);
    b.encoder.finish(false);
    EXPECT_EQ(b.status(0), "Done");
    b.tp.loop.advance(kTick);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(messageTexts(b), kCompleted);
    EXPECT_EQ(b.status(1), "Abort");
    EXPECT_EQ(b.count("AddTask"), 3);
}

TEST(ConvertQueue, FailingRowsDoNotStopTheRunAndEachSaysWhy) {
    ConvertBench b;
    b.addRow("/in/broken.avi");
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    b.addRow("/in/c.avi");
    b.form.ListView1.setReason(2, "from an earlier run");
    b.encoder.unopenable.insert("/in/broken.avi");
    b.encoder.lastError = "This file holds no picture or sound that can be read: /in/broken.avi";
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(b.status(0), "Fail");
    EXPECT_FALSE(b.form.ConversionRunning);
    b.encoder.lastError.clear();
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.form.ListviewItem, 1);
    // The engine ends the task with an error.
    b.encoder.finish(true, "No space left on the device holding /out");
    EXPECT_EQ(b.status(1), "Fail");
    b.tp.loop.advance(kTick);
    b.encoder.setOutputResult = false;  // the next row is refused, and the engine says not why
    b.encoder.finish(false);
    EXPECT_EQ(b.status(2), "Done");
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.status(3), "Fail");
    b.tp.loop.advance(kTick);
    EXPECT_EQ(messageTexts(b), kCompleted);

    const std::vector<std::string> reasons = {
        "This file holds no picture or sound that can be read: /in/broken.avi",
        "No space left on the device holding /out",
        "",
        "The settings of this format cannot be used for this file",
    };
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(b.form.ListView1.item(row).reason, reasons[static_cast<std::size_t>(row)]);
    }
    EXPECT_EQ(b.form.StatusBar1.panelText(0), "1 Done, 3 Fail");
}

TEST(ConvertQueue, RefusedOptionsOnTheLastRowFinishTheRun) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.encoder.setOutputResult = false;
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(b.status(0), "Fail");
    EXPECT_TRUE(b.form.NoMoreFilesToConvert);
    EXPECT_EQ(b.count("Start"), 0);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(messageTexts(b), kCompleted);
}

TEST(ConvertQueue, DerivationErrorStartsTheTaskWhichFails) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    ConvertBench::set(b.form.ComboSamplingRate, "");
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(b.count("SetOutputFile"), 0);
    EXPECT_EQ(b.count("Start"), 1);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.status(0), "Fail");
    b.tp.loop.advance(kTick);
    EXPECT_EQ(messageTexts(b), kCompleted);
}

TEST(ConvertQueue, StartRaisingStopsTheEngineAndGoesOn) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    b.form.ListView1.setStatus(0, window::RowStatus::Done);  // from an earlier run
    b.encoder.startThrows = true;
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(b.encoder.calls.back(), "Stop true");
    EXPECT_FALSE(b.form.ConversionRunning);
    // Nothing was converted, whatever the row read before.
    EXPECT_EQ(b.status(0), "Fail");
    EXPECT_EQ(b.form.ListView1.item(0).reason, "Encoder is working.");
    b.tp.loop.advance(kTick);
    EXPECT_EQ(b.form.ListviewItem, 1);
    EXPECT_TRUE(b.form.NoMoreFilesToConvert);
    b.tp.loop.advance(kTick);
    EXPECT_EQ(messageTexts(b), kCompleted);
}

TEST(ConvertQueue, LibrariesMissingRestsUntilStop) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi");
    b.decoder.loadResult = false;
    b.form.ButtonConvert.userClick();
    EXPECT_EQ(messageTexts(b),
              std::vector<std::string>{"Some files are missing. Please re-install this software"});
    EXPECT_FALSE(b.form.ConversionRunning);
    EXPECT_FALSE(b.form.TimerConvertAgain.enabled());
    b.tp.loop.advance(10 * kTick);
    EXPECT_EQ(b.count("AddTask"), 1);
    EXPECT_EQ(b.count("Start"), 0);
    expectLocked(b, true);

    b.form.ButtonStopConvert.userClick();
    EXPECT_TRUE(b.tp.dialogs.questions.empty());
    expectLocked(b, false);
    b.tp.loop.advance(10 * kTick);
    EXPECT_EQ(b.tp.dialogs.messages.size(), 1u);
}

TEST(ConvertQueue, ConvertChecksTheListAndTheFolderFirst) {
    const std::string missing = "/nonexistent/tavero-out";
    const struct {
        const char* name;
        int rows;
        std::string folder;
        bool addRunning;
        std::vector<std::string> messages;
        int browseClicks;
    } cases[] = {
        {"add run in progress", 1, "", true, {}, 0},
        {"no rows", 0, "", false, {"Please Add Files To Convert!"}, 0},
        {"no folder", 1, "", false, {"Please select an output folder!"}, 1},
        {"missing folder",
         1,
         missing,
         false,
         {"The output folder \"" + missing +
          "\"\n\rdoes not exist or has been deleted!\n\rPlease choose a new output folder."},
         1},
#ifndef _WIN32
        // Blanks may end a folder's name here: this one is named with them, and does not exist.
        {"missing folder whose name ends in a blank",
         1,
         missing + " ",
         false,
         {"The output folder \"" + missing +
          " \"\n\rdoes not exist or has been deleted!\n\rPlease choose a new output folder."},
         1},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertBench b;
        for (int i = 0; i < c.rows; ++i) {
            b.addRow("/in/a.avi");
            b.form.ListView1.setSubItem(i, window::kFrames, "12");
        }
        b.form.EditOutputFolder.setText(c.folder);
        b.form.AddFileInProgress = c.addRunning;
        b.form.ButtonConvert.userClick();
        EXPECT_EQ(messageTexts(b), c.messages);
        for (const ShownMessage& m : b.tp.dialogs.messages) {
            EXPECT_EQ(m.caption, "Information");
            EXPECT_EQ(m.icon, platform::MessageIcon::Information);
        }
        EXPECT_EQ(b.browseClicks, c.browseClicks);
        EXPECT_TRUE(b.encoder.calls.empty());
        expectLocked(b, false);
        if (c.rows > 0) {
            EXPECT_EQ(b.frames(0), c.addRunning ? "12" : "");
        }
    }
    // A file is no folder.
    ConvertBench b;
    b.addRow("/in/a.avi");
    const std::string file = b.out.file("notes.txt");
    std::ofstream(file) << "x";
    b.form.EditOutputFolder.setText(file);
    b.form.ButtonConvert.userClick();
    ASSERT_EQ(b.tp.dialogs.messages.size(), 1u);
    EXPECT_EQ(b.tp.dialogs.messages[0].text.rfind("The output folder \"" + file + "\"", 0), 0u);
}

TEST(ConvertQueue, ProgressTexts) {
    ConvertBench b;
    b.addRow("/in/a.avi");
    b.form.ButtonConvert.userClick();

    b.encoder.progress(progressAt(-1, 0, 250000, 1000000));
    EXPECT_EQ(b.frames(0), " ");
    EXPECT_EQ(b.status(0), "25%");

    // A source without a length: the time converted so far, the bar at 0.
    b.encoder.progress(progressAt(80, 0, 3500000, -1));
    EXPECT_EQ(b.status(0), "00:00:03");
    EXPECT_EQ(b.form.ProgressBar1.position(), 0);
    b.encoder.progress(progressAt(80, 0, 3500000, 0));
    EXPECT_EQ(b.status(0), "00:00:03");

    // Beyond the length: capped.
    b.encoder.progress(progressAt(0, 0, 1300000, 1000000));
    EXPECT_EQ(b.status(0), "100%");
    EXPECT_EQ(b.form.ProgressBar1.position(), 100);
    // Long sources do not overflow the percentage.
    b.encoder.progress(progressAt(0, 0, 40LL * 3600 * 1000000, 80LL * 3600 * 1000000));
    EXPECT_EQ(b.status(0), "50%");
}

TEST(ConvertQueue, SizeTextRoundsHalvesToEven) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {499999, "0"},
        {500000, "0"},
        {500001, "1"},
        {1500000, "2"},
        {2500000, "2"},
        {2500001, "3"},
        {3500000, "4"},
        {999999999, "1000"},
        {123456789012, "123457"},
    };
    for (const auto& [bytes, megabytes] : cases) {
        EXPECT_EQ(convert::fileSizeText(bytes), std::string("File Size : ") + megabytes + " MBytes")
            << bytes;
    }
}

TEST(ConvertQueue, EndOfTasksEventLeavesARunningRowAlone) {
    ConvertBench b;
    engine::TTerminateInfo end;
    end.TaskIndex = -1;
    end.Finished = true;
    b.form.ConversionRunning = true;
    b.form.ProgressBar1.setPosition(40);
    convert::FFVCLTerminate(b.form, end);
    EXPECT_TRUE(b.form.ConversionRunning);
    EXPECT_EQ(b.form.ProgressBar1.position(), 40);
    b.form.NoMoreFilesToConvert = true;
    convert::FFVCLTerminate(b.form, end);
    EXPECT_FALSE(b.form.ConversionRunning);
    EXPECT_EQ(b.form.ProgressBar1.position(), 0);
}

// A front end that takes the queue's tick as soon as the run waits for nothing else (the command
// line) runs the same queue as the timer does, only without the pauses between rows.
TEST(ConvertQueue, TheTickTakenAsSoonAsTheRunWaitsOnlyForItRunsTheSameQueue) {
    ConvertBench b;
    recordTerminates(b);
    b.addRow("/in/a.avi");
    b.addRow("/in/b.avi", false);
    b.addRow("/in/c.avi");
    const auto waitsOnlyForTick = [&b] { return convert::runWaitsOnlyForTick(b.form); };
    EXPECT_FALSE(waitsOnlyForTick());  // no run
    b.form.ButtonConvert.userClick();
    EXPECT_FALSE(waitsOnlyForTick());  // a row converts
    b.encoder.finish(false);
    EXPECT_FALSE(waitsOnlyForTick());  // the engine is not done with the row yet
    b.tp.loop.advance(10);             // its end-of-tasks event
    EXPECT_TRUE(waitsOnlyForTick());
    convert::PauseConversion1Click(b.form);
    EXPECT_FALSE(waitsOnlyForTick());
    convert::ResumeConversion1Click(b.form);
    ASSERT_TRUE(waitsOnlyForTick());

    convert::TimerConvertAgainTimer(b.form);
    EXPECT_EQ(b.form.ListviewItem, 1);  // the unticked row is passed
    ASSERT_TRUE(waitsOnlyForTick());
    convert::TimerConvertAgainTimer(b.form);
    EXPECT_EQ(b.form.ListviewItem, 2);
    EXPECT_FALSE(waitsOnlyForTick());
    b.encoder.finish(false);
    b.tp.loop.advance(10);
    ASSERT_TRUE(waitsOnlyForTick());
    convert::TimerConvertAgainTimer(b.form);

    // 20 ms of the clock and no timer tick: the run is over, as the timer would have ended it.
    EXPECT_EQ(messageTexts(b), kCompleted);
    EXPECT_FALSE(waitsOnlyForTick());
    expectLocked(b, false);
    EXPECT_EQ(b.status(0), "Done");
    EXPECT_EQ(b.status(2), "Done");
    const std::string out = b.out.path().string();
    EXPECT_EQ(b.encoder.calls,
              (std::vector<std::string>{"ClearTasks", "ClearTasks", "AddTask /in/a.avi",
                                        "SetOutputFile " + out + "/a.mp4", "Start 1", "terminate 0",
                                        "terminate -1", "ClearTasks", "AddTask /in/c.avi",
                                        "SetOutputFile " + out + "/c.mp4", "Start 1", "terminate 0",
                                        "terminate -1", "Stop true", "ClearTasks"}));
}

TEST(VolumeSlider, EveryPositionShowsItsLabelAndStoresItsValue) {
    ConvertBench b;
    EXPECT_EQ(b.form.LabelVolume.caption(), "100%");
    EXPECT_EQ(b.form.AudioVolumeSetting, 255);
    const struct {
        int position;
        const char* label;
        int value;
    } steps[] = {{0, "0%", 1},     {1, "20%", 50},   {2, "40%", 100},  {3, "60%", 150},
                 {4, "80%", 200},  {5, "100%", 255}, {6, "120%", 300}, {7, "140%", 350},
                 {8, "160%", 400}, {9, "180%", 450}, {10, "200%", 600}};
    for (const auto& step : steps) {
        b.form.TrackBar1.userSetPosition(step.position);
        EXPECT_EQ(b.form.LabelVolume.caption(), step.label) << step.position;
        EXPECT_EQ(b.form.AudioVolumeSetting, step.value) << step.position;
    }
}

}  // namespace
}  // namespace tavero::testing
