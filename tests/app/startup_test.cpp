// Start-up order, the missing-engine path, first-start defaults, closing and File > Exit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "fake_engine.h"
#include "media.h"
#include "test_platform.h"

namespace tavero {
namespace {

using testing::FakeDecoder;
using testing::FakeEncoder;
using testing::TempDir;
using testing::TestPlatform;

struct StartupFixture : ::testing::Test {
    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder};
};

TEST_F(StartupFixture, MissingEngineShowsMessageAndEndsBeforeTheRestOfStartUp) {
    // Only loadResult is set; lastError keeps its initial value. That difference selects the
    // "files are missing" text here and the loader's reason in the next test.
    encoder.loadResult = false;
    EXPECT_FALSE(app.Initialize());

    ASSERT_EQ(test.dialogs.messages.size(), 1u);
    EXPECT_EQ(test.dialogs.messages[0].text,
              "Some files are missing. Please re-install this software");
    EXPECT_EQ(test.dialogs.messages[0].caption, "Information");
    EXPECT_EQ(test.dialogs.messages[0].icon, platform::MessageIcon::Information);
    EXPECT_NE(app.exitCode(), 0);
    EXPECT_TRUE(test.loop.quitRequested());
    EXPECT_NE(test.loop.exitCode(), 0);
    // Nothing after the engine step ran: the layout's caption and placeholder list stand, no
    // other window was made and the settings were never touched.
    EXPECT_EQ(app.form1().caption(), "Video and Audio Converter");
    // A start-up that gets past the engine step fills this list with 32 entries, so a count of 1
    // shows that the filling was not reached.
    EXPECT_EQ(app.form1().ComboOutputFormat.count(), 1);
    EXPECT_FALSE(app.hasForm4());
    EXPECT_FALSE(app.hasFormAbout());
    EXPECT_EQ(test.settings.openCount, 0);
    // Run after a failed Initialize has to hand back a failure as well, so the process status is
    // non-zero even if the caller ignored Initialize's result.
    EXPECT_NE(app.Run(), 0);
}

// An engine that is there but cannot be loaded is not said to be missing: the message gives the
// loader's reason, and start-up ends just the same.
TEST_F(StartupFixture, EngineThatCannotBeLoadedSaysWhyAndEnds) {
    encoder.loadResult = false;
    // The text is passed on word for word after a fixed prefix, so the expected message below is
    // the prefix plus this string.
    encoder.lastError = "libavcodec.so.59: failed to map segment from shared object";
    EXPECT_FALSE(app.Initialize());

    ASSERT_EQ(test.dialogs.messages.size(), 1u);
    EXPECT_EQ(test.dialogs.messages[0].text,
              "The media engine cannot be loaded: libavcodec.so.59: failed to map segment from "
              "shared object");
    EXPECT_EQ(test.dialogs.messages[0].caption, "Information");
    EXPECT_NE(app.exitCode(), 0);
    EXPECT_FALSE(app.hasForm4());
}

TEST_F(StartupFixture, FirstStartShowsDefaultsAndStoresThem) {
    ASSERT_TRUE(app.Initialize());
    auto& form = app.form1();
    // front() pins the order: loading is the first call the engine receives, with the system
    // folder as its argument.
    EXPECT_EQ(encoder.calls.front(), "LoadAVLib " + test.system.folder);
    EXPECT_EQ(form.caption(), "Tavero");
    EXPECT_EQ(app.title(), "Tavero");
    EXPECT_EQ(app.hintPause(), 30000);
    // The expected path is the folder and the file name joined with nothing between them, so a
    // separator has to be part of one of the two.
    EXPECT_EQ(app.helpFile(), test.system.folder + app::helpFileName());
    EXPECT_EQ(form.border(), window::TForm::Border::Single);
    EXPECT_EQ(form.menuFontName, "Tahoma");
    EXPECT_EQ(form.menuFontSize, 10);
    EXPECT_FALSE(form.TimerConvertAgain.enabled());

    EXPECT_EQ(form.ComboOutputFormat.count(), 32);
    EXPECT_EQ(form.ComboOutputFormat.itemIndex(), 0);
    // Three different numbers belong to this setting on a first start: 26 after Initialize, 28
    // after FormShow and 27 in the store. A stored value, such as the 30 in the next test, is
    // already in force after Initialize.
    EXPECT_EQ(form.ComboOutputFormat.dropDownCount(), 26);
    EXPECT_EQ(form.ComboLetterBox.text(), "None");
    EXPECT_EQ(form.ComboAspectRatio.items(),
              (std::vector<std::string>{"Original", "4:3 (Standard", "16:9 (Wide Screen)"}));
    EXPECT_EQ(form.ComboAspectRatio.text(), "Original");
    // The next three checks describe one default volume: slider position 5, shown as 100%, held as
    // 255. A change to one of them has to keep the others in step.
    EXPECT_EQ(form.TrackBar1.position(), 5);
    EXPECT_EQ(form.LabelVolume.caption(), "100%");
    EXPECT_EQ(form.AudioVolumeSetting, 255);
    // No panel until the window is shown.
    EXPECT_EQ(form.CurrentOutputFormat, "");

    // FormShow applies the panel of the selected entry. Entry 0 is the AVI format, so the current
    // format goes from empty to "AVI" here and not during Initialize.
    app.FormShow();
    EXPECT_EQ(form.CurrentOutputFormat, "AVI");
    EXPECT_EQ(form.ComboOutputFormat.dropDownCount(), 28);

    // The first start wrote the whole store from the defaults.
    using Value = testing::MemorySettings::Value;
    // at() throws for a key that was not written, so a missing entry fails the test. The value is
    // wrapped with its type, text here and numbers below.
    EXPECT_EQ(test.settings.values.at("Output Folder"), Value(std::string()));
    EXPECT_EQ(test.settings.values.at("ComboOutputFormat"), Value(0));
    EXPECT_EQ(test.settings.values.at("Overwrite"), Value(0));
    EXPECT_EQ(test.settings.values.at("DropDownItems"), Value(27));
    EXPECT_EQ(test.settings.values.at("LetterBox"), Value(0));
}

TEST_F(StartupFixture, StoredChoicesAreAppliedAfterTheListsAreFilled) {
    // The store is filled before Initialize because that is when it is read. Indexes count from 0:
    // entry 5 is the sixth format, MP4, and LetterBox 1 is the entry after "None". An index can
    // select something only once its list has been filled, which is why the order inside start-up
    // matters.
    test.settings.values = {{"Output Folder", std::string("/videos/out")},
                            {"ComboOutputFormat", 5},
                            {"Overwrite", 1},
                            {"DropDownItems", 30},
                            {"LetterBox", 1}};
    ASSERT_TRUE(app.Initialize());
    auto& form = app.form1();
    EXPECT_EQ(form.EditOutputFolder.text(), "/videos/out");
    EXPECT_EQ(form.ComboOutputFormat.text(), "MP4 - MPEG4 Video (*.mp4)");
    EXPECT_EQ(form.ComboLetterBox.text(), "LetterBox");
    EXPECT_TRUE(app.form4().CheckBoxOverWrite.checked());
    EXPECT_EQ(form.ComboOutputFormat.dropDownCount(), 30);
    // Selecting from the store applied no panel; showing the window does.
    EXPECT_EQ(form.CurrentOutputFormat, "");
    app.FormShow();
    EXPECT_EQ(form.CurrentOutputFormat, "MP4");
}

TEST_F(StartupFixture, CloseIsRefusedWhileConvertingAndStoresSettingsAfterwards) {
    ASSERT_TRUE(app.Initialize());
    auto& form = app.form1();
    form.EditOutputFolder.setText("/new/folder");

    // The flag alone is enough to refuse the close; no row is handed to the engine in this test.
    form.ConversionRunning = true;
    EXPECT_FALSE(app.requestClose());
    EXPECT_FALSE(test.loop.quitRequested());
    // The store still holds the empty folder written by the first start, although the edit box has
    // changed: a refused close saves nothing.
    EXPECT_EQ(test.settings.values.at("Output Folder"),
              testing::MemorySettings::Value(std::string()));

    form.ConversionRunning = false;
    EXPECT_TRUE(app.requestClose());
    EXPECT_TRUE(test.loop.quitRequested());
    EXPECT_EQ(test.loop.exitCode(), 0);
    EXPECT_EQ(test.settings.values.at("Output Folder"),
              testing::MemorySettings::Value(std::string("/new/folder")));
}

TEST_F(StartupFixture, ARefusedCloseSaysWhyInTheStatusBarAndTheRunGoesOn) {
    ASSERT_TRUE(app.Initialize());
    auto& form = app.form1();
    form.Show();
    app.FormShow();
    TempDir out;
    form.EditOutputFolder.setText(out.path().string());
    FakeDecoder::Media media;
    media.videoStreams = {true};
    media.duration = 1000000;
    // The decoder answers by path, so these keys have to match the paths that the open dialog
    // returns further down.
    decoder.files["/in/a.avi"] = media;
    decoder.files["/in/b.avi"] = media;
    const std::string refused = "Stop the conversions before closing";

    // The run ends on its own, or with Stop; either way the first panel reads as before.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "finished");
        // The second pass starts from an empty list and no messages. Otherwise it would count four
        // rows instead of two, and the completion message of the first pass would break the check
        // that a refusal opens no dialog.
        form.ListView1.clear();
        test.dialogs.messages.clear();
        // The answer is queued before the click, because the handler opens the dialog and takes
        // its answer while the click is being handled.
        test.dialogs.openAnswers.push_back(std::vector<std::string>{"/in/a.avi", "/in/b.avi"});
        form.ButtonAddFile.userClick();
        ASSERT_EQ(form.ListView1.count(), 2);
        form.ButtonConvert.userClick();
        ASSERT_TRUE(encoder.working());
        EXPECT_EQ(form.StatusBar1.panelText(0), "File 1 of 2");

        EXPECT_FALSE(app.requestClose());
        // The refusal replaces "File 1 of 2" in the panel, while the checks below show that the
        // run, the window and the loop are left as they were.
        EXPECT_EQ(form.StatusBar1.panelText(0), refused);
        EXPECT_TRUE(encoder.working());
        EXPECT_TRUE(form.ConversionRunning);
        EXPECT_TRUE(form.visible());
        EXPECT_FALSE(test.loop.quitRequested());
        EXPECT_TRUE(test.dialogs.messages.empty());

        // The text stays up from one row to the next, and through a second refusal.
        encoder.finish(false);
        // Finishing a row does not start the next one directly; that happens on a later turn of
        // the loop, so the loop has to run until the engine works again. The finished row reads
        // "Done", so the false passed to finish does not mean failure.
        ASSERT_TRUE(test.loop.runUntil([&] { return encoder.working(); }));
        EXPECT_EQ(form.ListView1.item(0).subItems[window::kStatus], "Done");
        EXPECT_EQ(form.StatusBar1.panelText(0), refused);
        EXPECT_FALSE(app.requestClose());
        EXPECT_EQ(form.StatusBar1.panelText(0), refused);

        if (stop) {
            // The Yes has to be waiting before Stop is clicked. Row 1 then reads "Abort" as soon
            // as the click returns, without a turn of the loop.
            test.dialogs.yesNoAnswers.push_back(true);
            form.ButtonStopSmall.userClick();
            EXPECT_EQ(form.ListView1.item(1).subItems[window::kStatus], "Abort");
        } else {
            encoder.finish(false);
            // A run that ends by itself reports through the loop, so the test waits for the
            // completion message before it reads the last row.
            ASSERT_TRUE(test.loop.runUntil([&] { return !test.dialogs.messages.empty(); }));
            EXPECT_EQ(form.ListView1.item(1).subItems[window::kStatus], "Done");
        }
        EXPECT_TRUE(form.ButtonConvert.enabled());
        // The run's summary takes the panel's place.
        EXPECT_EQ(form.StatusBar1.panelText(0),
                  stop ? "1 Done, 0 Fail, 1 Abort" : "2 Done, 0 Fail");
        EXPECT_FALSE(test.loop.quitRequested());
    }
    EXPECT_TRUE(app.requestClose());
    // An accepted close writes nothing to the panel: it still shows the summary of the second
    // pass, the stopped one.
    EXPECT_EQ(form.StatusBar1.panelText(0), "1 Done, 0 Fail, 1 Abort");
}

TEST_F(StartupFixture, CloseGoesOnWhenTheStoreCannotBeWritten) {
    ASSERT_TRUE(app.Initialize());
    // Writes start failing only after Initialize, since the first start itself writes the
    // defaults. A failed save must not keep the window open.
    test.settings.failWrites = true;
    EXPECT_TRUE(app.requestClose());
    EXPECT_TRUE(test.loop.quitRequested());
}

TEST_F(StartupFixture, ExitEndsWithoutStoringSettings) {
    test.settings.values = {{"Output Folder", std::string("/stored")},
                            {"ComboOutputFormat", 0},
                            {"Overwrite", 0},
                            {"DropDownItems", 27},
                            {"LetterBox", 0}};
    ASSERT_TRUE(app.Initialize());
    app.form1().EditOutputFolder.setText("/changed");
    // Unlike requestClose, this menu item ends the loop without saving, so the folder typed above
    // is dropped and the stored one survives.
    app.form1().Exit1.userClick();
    EXPECT_TRUE(test.loop.quitRequested());
    EXPECT_EQ(test.settings.values.at("Output Folder"),
              testing::MemorySettings::Value(std::string("/stored")));
}

// The program shown with two ticked rows and an output folder, on the scripted engine.
struct TwoRows {
    // A constructor cannot use the ASSERT macros, so the result of Initialize is kept in started
    // and each case checks it before going on. The rows go straight into the list, without the add
    // dialog, and the decoder gets an entry for each path so that the rows can be prepared when
    // the run reaches them.
    TwoRows() {
        started = app.Initialize();
        app.FormShow();
        form().EditOutputFolder.setText(out.path().string());
        for (const char* source : {"/in/a.avi", "/in/b.avi"}) {
            window::TListItem item;
            item.caption = source;
            item.checked = true;
            form().ListView1.add(item);
            FakeDecoder::Media media;
            media.videoStreams = {true, false};
            media.video.Width = 320;
            media.video.Height = 240;
            media.duration = 1000000;
            decoder.files.emplace(source, media);
        }
    }
    window::TForm1& form() { return app.form1(); }
    // An empty status means that the run did not get to that row, which is how the cases tell an
    // untouched row from an aborted one.
    std::vector<std::string> statuses() {
        return {form().ListView1.item(0).subItems[window::kStatus],
                form().ListView1.item(1).subItems[window::kStatus]};
    }

    testing::TempDir out;
    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder};
    bool started = false;
};

// What the desktop does on SIGTERM and SIGHUP: a run going on stops as Stop answered Yes stops
// it, then the window closes as its close button would, although a row was converting.
TEST(stopAndClose, StopsARunWithoutAskingThenStoresTheSettingsAndEnds) {
    struct Case {
        const char* name;
        std::function<void(TwoRows&)> act;  // the run so far, and stopAndClose
        std::vector<std::string> statuses;
        std::size_t questions;  // asked by the user's own Stop, never by stopAndClose
        int tasks;              // rows handed to the engine
    };
    const Case cases[] = {
        {"outside a run", [](TwoRows& r) { r.app.stopAndClose(); }, {"", ""}, 0, 0},
        {"while a row converts",
         [](TwoRows& r) {
             // The click hands row 0 to the engine before it returns, so stopAndClose meets a
             // working engine and that row ends as "Abort".
             r.form().ButtonConvert.userClick();
             r.app.stopAndClose();
         },
         {"Abort", ""},
         0,
         1},
        {"between two rows",
         [](TwoRows& r) {
             // Row 0 is finished but the loop gets no turn, so row 1 has not started when
             // stopAndClose runs. It keeps its empty status and the engine sees one task.
             r.form().ButtonConvert.userClick();
             r.encoder.finish(false);
             r.app.stopAndClose();
         },
         {"Done", ""},
         0,
         1},
        // Ending the program ends the question's own loop as well, with no answer given.
        {"while the user's Stop question is open",
         [](TwoRows& r) {
             r.form().ButtonConvert.userClick();
             // The hook runs while the question is on screen, so stopAndClose is called from
             // inside the handler of the Stop click. No answer is queued, and the row is aborted
             // all the same.
             r.test.dialogs.whileOpen = [&r] { r.app.stopAndClose(); };
             r.form().ButtonStopConvert.userClick();
         },
         {"Abort", ""},
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own program, because the quit request, the saved settings and the
        // recorded engine calls would otherwise carry over.
        TwoRows r;
        ASSERT_TRUE(r.started);
        c.act(r);
        EXPECT_TRUE(r.test.loop.quitRequested());
        EXPECT_EQ(r.test.loop.exitCode(), 0);
        EXPECT_EQ(r.test.settings.values.at("Output Folder"),
                  testing::MemorySettings::Value(r.out.path().string()));
        EXPECT_EQ(r.test.dialogs.questions.size(), c.questions);
        EXPECT_FALSE(r.encoder.working());
        EXPECT_FALSE(r.form().ConversionRunning);
        // The run does not go on behind the closed window: no next row, no completion message.
        r.test.loop.advance(1000);
        EXPECT_EQ(r.statuses(), c.statuses);
        EXPECT_TRUE(r.test.dialogs.messages.empty());
        int tasks = 0;
        for (const std::string& call : r.encoder.calls) {
            // rfind with position 0 matches only at the start of the call, so this counts the
            // calls that begin with "AddTask".
            tasks += call.rfind("AddTask", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(tasks, c.tasks);
    }
}

// Three conditions have to hold together: major version 6 or higher, Segoe UI installed, and a
// form that does not use that font yet. When one fails, both name and size stay as they were.
TEST(FontRule, AppliesOnlyOnNewerWindowsWithTheFontInstalled) {
    struct Case {
        int windowsMajor;
        bool hasSegoe;
        const char* baseFont;
        const char* expectedFont;
        int expectedSize;
    };
    const Case cases[] = {
        {0, true, "MS Sans Serif", "MS Sans Serif", 8},   // not Windows
        {5, true, "MS Sans Serif", "MS Sans Serif", 8},   // Windows XP
        {6, false, "MS Sans Serif", "MS Sans Serif", 8},  // font missing
        {6, true, "MS Sans Serif", "Segoe UI", 9},
        {10, true, "segoe ui", "segoe ui", 8},  // already the font, compared without case
    };
    for (const Case& c : cases) {
        testing::TestSystemInfo system;
        system.windowsMajor = c.windowsMajor;
        if (c.hasSegoe) {
            system.fonts = {"Segoe UI"};
        }
        window::TForm form("Form");
        // Starting from size 8 makes the change visible: 9 means the rule was applied, 8 that the
        // form was left alone, as for "segoe ui" on version 10.
        form.setFont(c.baseFont, 8);
        app::ApplyVistaFont(form, system);
        EXPECT_EQ(form.fontName(), c.expectedFont) << c.windowsMajor;
        EXPECT_EQ(form.fontSize(), c.expectedSize) << c.windowsMajor;
        // The version test does not look at fonts: version 6 without Segoe UI still counts as
        // Vista or later, although its form keeps the old font.
        EXPECT_EQ(app::IsWindowsVistaOrLater(system), c.windowsMajor >= 6);
    }
}

}  // namespace
}  // namespace tavero
