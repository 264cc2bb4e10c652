// Files handed to the open window by a later start: added as a drop adds them, and held while a
// conversion run or an add run keeps the list from taking drops.
#include "desktop/arriving_files.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"
#include "fake_engine.h"
#include "media.h"
#include "test_platform.h"

namespace tavero::testing {
namespace {

using desktop::ArrivingFiles;
using Paths = std::vector<std::string>;

// Sets up an open main window on fake engines, with four paths the decoder knows, all sharing one
// description. The members are built before the constructor body runs and in the order they are
// declared: the loop in `test` has to exist before `encoder`, and all three before `app`.
// `arriving` comes last because it refers to the form and the loop, so it is also destroyed first.
struct Window {
    Window() {
        EXPECT_TRUE(app.Initialize());
        form().Show();
        app.FormShow();
        FakeDecoder::Media media;
        media.videoStreams = {true};
        media.video.Width = 320;
        media.video.Height = 240;
        media.duration = 1000000;
        for (const char* path : {"/in/a.avi", "/in/b.avi", "/in/c.avi", "/in/d.avi"}) {
            decoder.files[path] = media;
        }
        form().EditOutputFolder.setText(out.path().string());
        arriving = std::make_unique<ArrivingFiles>(form(), test.loop);
    }
    window::TForm1& form() { return app.form1(); }
    // Reads the captions in list order, so comparing them checks the order in which files were
    // added as well as their number.
    Paths rows() {
        Paths captions;
        for (const window::TListItem& item : form().ListView1.items()) {
            captions.push_back(item.caption);
        }
        return captions;
    }

    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder};
    TempDir out;
    std::unique_ptr<ArrivingFiles> arriving;
};

TEST(ArrivingFiles, FilesThatComeDuringAConversionRunAreAddedOnceItEnds) {
    struct Case {
        const char* name;
        bool stopped;
    };
    for (const Case c : {Case{"the run completes", false}, Case{"the run is stopped", true}}) {
        SCOPED_TRACE(c.name);
        Window w;
        // Taken before any file arrives, as the baseline for the last check of the case: waiting
        // for the list to come free must not leave a timer behind.
        const int timers = w.test.loop.activeTimerCount();
        // Not while the caller's handler runs, but as soon as the loop does.
        w.arriving->add({"/in/a.avi"});
        EXPECT_TRUE(w.rows().empty());
        w.test.loop.processPendingEvents();
        EXPECT_EQ(w.rows(), Paths{"/in/a.avi"});

        w.form().ButtonConvert.userClick();
        ASSERT_TRUE(w.encoder.working());
        w.arriving->add({"/in/b.avi", "/in/c.avi"});
        w.arriving->add({"/in/d.avi"});
        // Time passes while the encoder still works, so any retry that comes due in it has to
        // leave the list alone.
        w.test.loop.advance(2000);
        EXPECT_EQ(w.rows(), Paths{"/in/a.avi"});
        // The two calls join one queue in order of arrival: b and c from the first, then d.
        EXPECT_EQ(w.arriving->held(), (Paths{"/in/b.avi", "/in/c.avi", "/in/d.avi"}));

        if (c.stopped) {
            // The answer is put in place before the click, so that a question asked during the
            // click finds it.
            w.test.dialogs.yesNoAnswers = {true};
            w.form().ButtonStopConvert.userClick();
        } else {
            w.encoder.finish(false);
        }
        ASSERT_TRUE(w.test.loop.runUntil([&] { return w.rows().size() == 4; }));
        EXPECT_EQ(w.rows(), (Paths{"/in/a.avi", "/in/b.avi", "/in/c.avi", "/in/d.avi"}));
        EXPECT_TRUE(w.arriving->held().empty());
        // A filled duration on the last row shows that a held file was probed too, not just
        // listed.
        EXPECT_EQ(w.form().ListView1.item(3).subItems[window::kDuration].empty(), false);
        EXPECT_FALSE(w.form().ConversionRunning);
        // Further time after the list is complete gives a timer that is still repeating the chance
        // to show up in the count below.
        w.test.loop.advance(2000);
        EXPECT_EQ(w.test.loop.activeTimerCount(), timers);
    }
}

TEST(ArrivingFiles, FilesThatComeDuringAnAddRunFollowIt) {
    Window w;
    const int timers = w.test.loop.activeTimerCount();
    // The probe lets the loop run between two files: they arrive then.
    w.test.loop.post([&] { w.arriving->add({"/in/c.avi"}); });
    w.form().ListView1.userDropFiles({"/in/a.avi", "/in/b.avi"});
    // The drop's own two files are in, while the one that came between them waits instead of
    // cutting into the run.
    EXPECT_EQ(w.rows(), (Paths{"/in/a.avi", "/in/b.avi"}));
    EXPECT_EQ(w.arriving->held(), Paths{"/in/c.avi"});

    // A single retry interval is enough here, since the add run was over when the drop returned.
    w.test.loop.advance(ArrivingFiles::kRetryMs);
    EXPECT_EQ(w.rows(), (Paths{"/in/a.avi", "/in/b.avi", "/in/c.avi"}));
    EXPECT_TRUE(w.arriving->held().empty());
    EXPECT_EQ(w.test.loop.activeTimerCount(), timers);
}

}  // namespace
}  // namespace tavero::testing
