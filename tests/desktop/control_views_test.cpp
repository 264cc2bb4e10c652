// Widgets built for single controls, outside any form: value controls follow their model both
// ways without turning the program's setting into a user's action, and a caption label follows
// the pairing its model states rather than where it happens to stand.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>
#include <memory>
#include <vector>

#include "desktop/control_binders.h"
#include "qt_test_app.h"
#include "window/controls.h"

namespace tavero::testing {
namespace {

using desktop::ControlViews;

class ControlViewsTest : public ::testing::Test {
  protected:
    void build(const std::vector<window::Control*>& controls) {
        views.build(controls, &client, {});
    }
    template <typename T>
    T* widget(const std::string& name) {
        return qobject_cast<T*>(views.widget(name));
    }
    // A model that outlives the views: their binders unsubscribe from it when they go.
    template <typename T>
    T& model(const std::string& name) {
        models.push_back(std::make_unique<T>(name));
        return static_cast<T&>(*models.back());
    }

    QApplication& app = qtApp();  // before the first widget
    std::vector<std::unique_ptr<window::Control>> models;
    QWidget client;
    ControlViews views;
};

int valueOf(const window::TSpinEdit& spin) {
    return spin.value();
}
int valueOf(const window::TTrackBar& bar) {
    return bar.position();
}

// A spin edit and a track bar: a range that is not the widget's default, a value inside it.
template <typename Model, typename Widget>
void checkValueControl(Model& model, Widget* widget) {
    ASSERT_NE(widget, nullptr);
    // Building the widget narrowed its range before setting its value; neither reached the model.
    EXPECT_EQ(widget->minimum(), 26);
    EXPECT_EQ(widget->maximum(), 47);
    EXPECT_EQ(widget->value(), 27);
    EXPECT_EQ(valueOf(model), 27);

    int changes = 0;
    model.OnChange = [&] { ++changes; };
    // The user's move is the model's change.
    widget->setValue(40);
    EXPECT_EQ(valueOf(model), 40);
    EXPECT_EQ(changes, 1);

    // A disabled control takes no move; the widget goes back to the model's value.
    model.setEnabled(false);
    EXPECT_FALSE(widget->isEnabled());
    widget->setValue(30);
    EXPECT_EQ(valueOf(model), 40);
    EXPECT_EQ(widget->value(), 40);
    EXPECT_EQ(changes, 1);
}

TEST_F(ControlViewsTest, ValueControlsFollowTheirModelBothWays) {
    auto& spin = model<window::TSpinEdit>("Spin");
    spin.setBounds({0, 0, 60, 24});
    spin.setRange(26, 47);
    spin.setValue(27);
    auto& track = model<window::TTrackBar>("Track");
    track.setBounds({0, 30, 140, 24});
    track.setRange(26, 47);
    track.setPosition(27);
    auto& progress = model<window::TProgressBar>("Progress");
    progress.setBounds({0, 60, 200, 20});
    build({&spin, &track, &progress});

    {
        SCOPED_TRACE("spin edit");
        checkValueControl(spin, widget<QSpinBox>("Spin"));
    }
    {
        SCOPED_TRACE("track bar");
        checkValueControl(track, widget<QSlider>("Track"));
    }

    // A progress bar only shows: the program's position, clamped, without a text.
    auto* bar = widget<QProgressBar>("Progress");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isTextVisible());
    progress.setPosition(40);
    EXPECT_EQ(bar->value(), 40);
    progress.setPosition(250);
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(ControlViewsTest, OnlyTheCaptionItsModelNamesGrowsTowardsItsControl) {
    const std::string longText = "A caption much wider than its place : ";
    // Both labels end 4 pixels left of a combo box on their line; only the first names it.
    auto& named = model<window::TComboBox>("Named");
    named.setBounds({200, 10, 100, 24});
    auto& caption = model<window::TLabel>("Caption");
    caption.setBounds({150, 14, 46, 16});
    caption.setCaption(longText);
    caption.setCaptionFor("Named");
    auto& other = model<window::TComboBox>("Other");
    other.setBounds({200, 50, 100, 24});
    auto& free = model<window::TLabel>("Free");
    free.setBounds({150, 54, 46, 16});
    free.setCaption(longText);
    build({&named, &caption, &other, &free});

    QLabel* captionView = widget<QLabel>("Caption");
    QLabel* freeView = widget<QLabel>("Free");
    ASSERT_NE(captionView, nullptr);
    ASSERT_NE(freeView, nullptr);
    ASSERT_GT(captionView->sizeHint().width(), 46);
    // The caption keeps its right edge and widens to the left.
    EXPECT_EQ(captionView->geometry().right() + 1, 196);
    EXPECT_GE(captionView->width(), captionView->sizeHint().width());
    EXPECT_TRUE(captionView->alignment() & Qt::AlignRight);
    // A label of its own keeps its left edge.
    EXPECT_EQ(freeView->geometry().left(), 150);
    EXPECT_GE(freeView->width(), freeView->sizeHint().width());
    EXPECT_TRUE(freeView->alignment() & Qt::AlignLeft);

    // A new caption is placed again from the same edge.
    caption.setCaption("Short");
    EXPECT_EQ(captionView->geometry().right() + 1, 196);
}

}  // namespace
}  // namespace tavero::testing
