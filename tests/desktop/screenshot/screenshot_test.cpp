// The program in a real X window: it starts as the installed program does, two files are added
// through the model and a profile is chosen; a screenshot of the window as the X server shows it
// is saved in the build folder. Runs under Xvfb (see under_xvfb.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <iostream>
#include <memory>

#include "desktop/desktop_program.h"
#include "layout_checks.h"
#include "media.h"

namespace tavero::testing {
namespace {

class ScreenshotTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QStringLiteral("xcb") ||
            qEnvironmentVariableIsEmpty("DISPLAY")) {
            return;
        }
        static int argc = 1;
        static char name[] = "tavero";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
        desktop::setUpApplication();
    }
    static void TearDownTestSuite() {
        delete application;
        application = nullptr;
    }
    void SetUp() override {
        if (!application) {
            GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb and DISPLAY)";
        }
    }

    static QString shotPath(const QString& name) {
        QDir().mkpath(QStringLiteral(TAVERO_SHOT_DIR));
        return QStringLiteral(TAVERO_SHOT_DIR) + name + qEnvironmentVariable("TAVERO_SHOT_SUFFIX") +
               QStringLiteral(".png");
    }

    static QApplication* application;
};

QApplication* ScreenshotTest::application = nullptr;

// How many colours an image holds: a window that did not paint is one or two.
int colourCount(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

TEST_F(ScreenshotTest, MainWindowWithTwoRowsAndAProfile) {
    TempDir media;
    const std::string first = makeClip(media.path().string(), "holiday.avi");
    const std::string second = makeClip(media.path().string(), "beach.mkv");

    desktop::DesktopProgram program;
    ASSERT_TRUE(program.start()) << "the engine module or its libraries are missing";
    window::TForm1& form = program.application().form1();
    form.Show();
    program.application().FormShow();
    desktop::MainWindow* window = program.mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // The files come in through the list as a drop does; then a profile is chosen.
    form.ListView1.userDropFiles({first, second});
    const auto& formats = form.ComboOutputFormat.items();
    const auto mp4 = std::find(formats.begin(), formats.end(), "MP4 - MPEG4 Video (*.mp4)");
    ASSERT_NE(mp4, formats.end());
    form.ComboOutputFormat.userSelect(static_cast<int>(mp4 - formats.begin()));
    form.StatusBar1.setPanelText(2, "3.2x");
    form.StatusBar1.setPanelText(3, "Time Left : 00:01:23");
    QTest::qWait(200);

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tavero"));
    auto* list = qobject_cast<QTableWidget*>(window->controlWidget("ListView1"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 0)->text().toStdString(), first);
    EXPECT_EQ(list->item(1, 0)->text().toStdString(), second);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(list->item(row, 1)->text(), QStringLiteral("320x240"));
        EXPECT_EQ(list->item(row, 3)->text(), QStringLiteral("00:00:01"));
        EXPECT_EQ(list->item(row, 4)->text(), QStringLiteral("MP4"));
    }
    EXPECT_TRUE(clippedTexts(*window).empty()) << ::testing::PrintToString(clippedTexts(*window));

    // What the X server shows, at the screen's pixel ratio.
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QPixmap shot = screen->grabWindow(window->winId());
    const QString path = shotPath(QStringLiteral("main_window"));
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    std::cout << "screenshot: " << path.toStdString() << "\n";
    const qreal ratio = window->devicePixelRatio();
    EXPECT_EQ(shot.width(), qRound(window->width() * ratio));
    EXPECT_EQ(shot.height(), qRound(window->height() * ratio));
    EXPECT_GT(colourCount(shot.toImage()), 50);

    // The same window drawn by itself, with the list's two rows.
    const QPixmap drawn = window->grab();
    EXPECT_EQ(drawn.devicePixelRatio(), ratio);
    drawn.save(shotPath(QStringLiteral("main_window_drawn")));
}

}  // namespace
}  // namespace tavero::testing
