// The real window over the real engine with rows converting side by side: "Simultaneous
// conversions" set through its spin box reaches the model, and Stop in the middle of a queue run
// two at a time leaves every row and control as the user expects.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSpinBox>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "convert/run.h"
#include "desktop/form_windows.h"
#include "engine/ffmpeg/ffmpeg_engine.h"
#include "media.h"
#include "qt_test_app.h"
#include "test_platform.h"

namespace tavero::testing {
namespace {

using desktop::FormDialog;
using desktop::MainWindow;

// Joins the application model, the real encoder and decoder, and two Qt windows on one test loop.
// Members are destroyed in reverse order, so app goes before the encoder and decoder it was given,
// and those go before the loop in test.
class SideBySideWindowTest : public ::testing::Test {
  protected:
    // The members are initialised before this body runs, so the widgets wait for SetUp, when a
    // QApplication exists.
    SideBySideWindowTest() { qtApp(); }
    void SetUp() override {
        ASSERT_TRUE(app.Initialize());
        // Each call makes a separate encoder on the same test loop, so runUntil() drives the rows
        // that convert together.
        form().createEncoder = [this] { return engine::ffmpeg::createEncoder(test.loop); };
        window = std::make_unique<MainWindow>(form());
        options = std::make_unique<FormDialog>(app.form4(), app.form4().controls(), window.get());
        form().Show();
        app.FormShow();
    }
    // The dialog was built with the window's pointer, so it goes first; both go while the forms
    // they show still exist.
    void TearDown() override {
        options.reset();
        window.reset();
    }

    window::TForm1& form() { return app.form1(); }
    std::string status(int row) { return form().ListView1.item(row).subItems[window::kStatus]; }
    int runningSlots() { return static_cast<int>(convert::runOf(form()).convertingRows().size()); }

    TestPlatform test;
    std::unique_ptr<engine::TFFEncoder> encoder = engine::ffmpeg::createEncoder(test.loop);
    std::unique_ptr<engine::TFFDecoder> decoder = engine::ffmpeg::createDecoder();
    app::Application app{test.platform, *encoder, *decoder};
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<FormDialog> options;
};

TEST_F(SideBySideWindowTest, StopInTheMiddleOfATenRowQueueTwoAtATime) {
    auto* spin = qobject_cast<QSpinBox*>(options->controlWidget("SpinEditSimultaneous"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 8);
    EXPECT_EQ(spin->value(), 1);
    // The value is set on the widget and read back from the model, which shows that the two are
    // connected.
    spin->setValue(2);
    EXPECT_EQ(app.form4().SpinEditSimultaneous.value(), 2);

    TempDir media;
    TempDir out;
    std::vector<std::string> sources;
    for (int i = 0; i < 10; ++i) {
        sources.push_back(makeMedia(media.file("clip" + std::to_string(i) + ".mkv"),
                                    "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 "
                                    "-f lavfi -i sine=duration=3 -c:v mpeg4 -c:a mp2"));
    }
    form().EditOutputFolder.setText(out.path().string());
    form().ListView1.userDropFiles(sources);
    // Ten rows in the list are not enough: the run starts only after adding has finished as well.
    ASSERT_TRUE(test.loop.runUntil(
        [&] { return form().ListView1.count() == 10 && !form().AddFileInProgress; }));

    auto* convert = qobject_cast<QAbstractButton*>(window->controlWidget("ButtonConvert"));
    auto* stop = qobject_cast<QAbstractButton*>(window->controlWidget("ButtonStopSmall"));
    ASSERT_NE(convert, nullptr);
    ASSERT_NE(stop, nullptr);
    convert->click();
    // The middle: a row is done and two convert at once.
    ASSERT_TRUE(test.loop.runUntil([&] { return status(0) == "Done" && runningSlots() == 2; }));
    EXPECT_FALSE(convert->isEnabled());
    // The rows are noted before Stop, since they are what the final statuses are judged by.
    // Sorting makes back() the lowest row in the list that had started.
    std::vector<int> running = convert::runOf(form()).convertingRows();
    std::sort(running.begin(), running.end());
    ASSERT_EQ(running.size(), 2u);

    // Stop asks a question, so the yes must be waiting before the click.
    test.dialogs.yesNoAnswers = {true};
    stop->click();
    ASSERT_TRUE(test.loop.runUntil([&] { return convert::runOf(form()).enginesDone(); }));
    // The loop runs on after the engines end, so a late completion message or a newly started row
    // would show up in the checks below.
    test.loop.advance(1000);

    EXPECT_EQ(test.dialogs.questions.size(), 1u);
    for (int row = 0; row < 10; ++row) {
        SCOPED_TRACE(row);
        // With rows 1 and 3 running, 1 and 3 read "Abort", 0 and 2 "Done", and 4 to 9 stay empty.
        // Membership is tested first because row 1 is also below back().
        if (std::find(running.begin(), running.end(), row) != running.end()) {
            EXPECT_EQ(status(row), "Abort");
        } else if (row < running.back()) {
            EXPECT_EQ(status(row), "Done");
        } else {
            EXPECT_EQ(status(row), "");
        }
    }
    // Only the completion text is counted, so other messages do not fail the test.
    const auto completed = std::count_if(
        test.dialogs.messages.begin(), test.dialogs.messages.end(),
        [](const ShownMessage& message) { return message.text == "All Conversions Completed"; });
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(form().ConversionRunning);
    EXPECT_TRUE(convert->isEnabled());
    EXPECT_TRUE(window->controlWidget("ButtonAddFile")->isEnabled());
    EXPECT_TRUE(window->controlWidget("ComboOutputFormat")->isEnabled());
}

}  // namespace
}  // namespace tavero::testing
