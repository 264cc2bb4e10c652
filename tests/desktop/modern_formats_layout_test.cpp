// The modern output formats on the real windows: the dialog's new box beside the others, and every
// text of the modern panels fitting its combo box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRect>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "desktop/form_windows.h"
#include "fake_engine.h"
#include "layout_checks.h"
#include "profiles/catalogue.h"
#include "qt_test_app.h"
#include "test_platform.h"

namespace tavero::testing {
namespace {

using desktop::FormDialog;
using desktop::MainWindow;

// Builds the application on a fake encoder, a fake decoder and a test platform, then puts real Qt
// windows over its form models so that layout can be measured. SetUp initialises the application
// before it creates and shows the main window, so both tests start from a running form. One test
// measures the options dialog and clicks its box, to see the model and the main window's format
// list follow. The other ticks that box through the model and selects the modern entries in turn,
// gathering the texts that are cut off.
class ModernFormatsWindowTest : public ::testing::Test {
  protected:
    // Qt allows no widget before its application object exists, and this constructor runs before
    // SetUp creates the window.
    ModernFormatsWindowTest() { qtApp(); }
    void SetUp() override {
        ASSERT_TRUE(app.Initialize());
        window = std::make_unique<MainWindow>(app.form1());
        app.form1().Show();
        app.FormShow();
    }
    // The window goes first, while the form it was built on still lives in app.
    void TearDown() override { window.reset(); }

    // Members are built in this order: encoder takes the loop of test, and app takes all three
    // before it.
    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder};
    std::unique_ptr<MainWindow> window;
};

TEST_F(ModernFormatsWindowTest, TheBoxSitsUnderOverwriteAndTicksTheModel) {
    window::TForm4& model = app.form4();
    FormDialog options(model, model.controls(), window.get());
    model.Show();
    auto* overwrite = qobject_cast<QCheckBox*>(options.controlWidget("CheckBoxOverWrite"));
    auto* modern = qobject_cast<QCheckBox*>(options.controlWidget("CheckBoxModernFormats"));
    ASSERT_NE(overwrite, nullptr);
    ASSERT_NE(modern, nullptr);
    EXPECT_EQ(modern->text().toStdString(), "Show modern output formats");
    // QRect::bottom() is top + height - 1, so a box at top 40 with height 20 ends at 59 and the
    // next must start at 60 or lower down.
    EXPECT_GT(modern->geometry().top(), overwrite->geometry().bottom());
    auto* keepDate = qobject_cast<QCheckBox*>(options.controlWidget("CheckBoxKeepDate"));
    ASSERT_NE(keepDate, nullptr);
    EXPECT_EQ(keepDate->text().toStdString(), "Give converted files the date of their source");
    EXPECT_LT(keepDate->geometry().bottom(), overwrite->geometry().top());
    auto* copyFitting = qobject_cast<QCheckBox*>(options.controlWidget("CheckBoxCopyFitting"));
    ASSERT_NE(copyFitting, nullptr);
    EXPECT_GT(copyFitting->geometry().top(), modern->geometry().bottom());
    // Each box shows whole within the group's frame.
    for (const QCheckBox* box : {overwrite, modern, keepDate, copyFitting}) {
        EXPECT_TRUE(box->parentWidget()->contentsRect().contains(box->geometry()))
            << box->text().toStdString() << " " << box->geometry().top() << ".."
            << box->geometry().bottom() << " in " << box->parentWidget()->contentsRect().top()
            << ".." << box->parentWidget()->contentsRect().bottom();
    }
    // No control of the dialog overlaps another (the group box holds its four boxes).
    std::vector<QRect> frames;
    for (const char* name :
         {"CheckBoxOverWrite", "CheckBoxModernFormats", "CheckBoxKeepDate", "CheckBoxCopyFitting",
          "Button1", "LabelSimultaneous", "SpinEditSimultaneous"}) {
        QWidget* widget = options.controlWidget(name);
        ASSERT_NE(widget, nullptr) << name;
        // geometry() is relative to each widget's own parent, so the frames are mapped into the
        // dialog's coordinates before they are compared.
        frames.push_back(QRect(widget->mapTo(&options, QPoint(0, 0)), widget->size()));
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (std::size_t j = i + 1; j < frames.size(); ++j) {
            EXPECT_FALSE(frames[i].intersects(frames[j])) << i << " " << j;
        }
    }
    EXPECT_TRUE(clippedTexts(options).empty()) << ::testing::PrintToString(clippedTexts(options));

    // A click on the widget, not on the model, shows that the change travels from the dialog to
    // the model and on to the format list.
    modern->click();
    EXPECT_TRUE(model.CheckBoxModernFormats.checked());
    EXPECT_EQ(app.form1().ComboOutputFormat.count(), profiles::kModernOutputFormatEntryCount);
    options.close();
}

TEST_F(ModernFormatsWindowTest, EveryTextOfTheModernPanelsFitsItsControl) {
    app.form4().CheckBoxModernFormats.userSetChecked(true);
    window::TComboBox& formats = app.form1().ComboOutputFormat;
    std::vector<std::string> clipped;
    // The box must be ticked first, as the bound is the list's current count. Indices 0 to
    // kOutputFormatEntryCount inclusive are left out.
    for (int i = profiles::kOutputFormatEntryCount + 1; i < formats.count(); ++i) {
        formats.userSelect(i);
        for (const std::string& text : clippedTexts(*window)) {
            clipped.push_back(formats.text() + " | " + text);
        }
    }
    std::sort(clipped.begin(), clipped.end());
    // std::unique drops only neighbouring duplicates, hence the sort before it.
    clipped.erase(std::unique(clipped.begin(), clipped.end()), clipped.end());
    EXPECT_TRUE(clipped.empty()) << ::testing::PrintToString(clipped);
}

}  // namespace
}  // namespace tavero::testing
