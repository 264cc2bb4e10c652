// The program in a real X window: it starts as the installed program does, two files are added
// through the model and a profile is chosen; a screenshot of the window as the X server shows it
// is saved in the build folder. Runs under Xvfb (see under_xvfb.sh).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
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

// Stands in for the desktop's opener: records what it is asked to open, one line each.
class RecordingOpener {
  public:
    explicit RecordingOpener(const TempDir& dir) : log_(dir.file("opened.txt")) {
        const std::string script = dir.file("xdg-open");
        std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << log_ << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        qputenv("PATH", QByteArray::fromStdString(dir.path().string()) + ':' + qgetenv("PATH"));
    }
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

  private:
    std::string log_;
};

TEST_F(ScreenshotTest, ConversionShowsItsPaceEndsDoneAndOpensItsOutput) {
    TempDir media;
    TempDir out;
    TempDir tools;
    RecordingOpener opener(tools);
    const std::string source =
        makeMedia(media.file("holiday.avi"),
                  "-f lavfi -i testsrc2=size=640x480:rate=25:duration=40 "
                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=40 "
                  "-ac 2 -pix_fmt yuv420p -shortest");

    desktop::DesktopProgram program;
    ASSERT_TRUE(program.start());
    window::TForm1& form = program.application().form1();
    form.Show();
    program.application().FormShow();
    desktop::MainWindow* window = program.mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    form.EditOutputFolder.setText(out.path().string());
    form.ListView1.userDropFiles({source});
    const auto& formats = form.ComboOutputFormat.items();
    const auto mp4 = std::find(formats.begin(), formats.end(), "MP4 - MPEG4 Video (*.mp4)");
    ASSERT_NE(mp4, formats.end());
    form.ComboOutputFormat.userSelect(static_cast<int>(mp4 - formats.begin()));

    // The completion message is answered as a user would, after a look at it.
    QStringList messages;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages << box->text();
            window->screen()->grabWindow(0).save(shotPath(QStringLiteral("run_completed")));
            box->accept();
        }
    });
    answer.start(100);

    QTest::mouseClick(qobject_cast<QWidget*>(window->controlWidget("ButtonConvert")),
                      Qt::LeftButton);
    // Speed and time left show while the row converts.
    auto* status = qobject_cast<QStatusBar*>(window->controlWidget("StatusBar1"));
    ASSERT_NE(status, nullptr);
    const auto fields = status->findChildren<QLabel*>();
    ASSERT_EQ(fields.size(), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fields[3]->text().isEmpty(); }, 120000));
    EXPECT_TRUE(fields[2]->text().endsWith(QLatin1Char('x'))) << fields[2]->text().toStdString();
    EXPECT_TRUE(fields[3]->text().startsWith(QStringLiteral("Time Left : ")));
    QTest::qWait(50);
    window->screen()->grabWindow(window->winId()).save(shotPath(QStringLiteral("converting")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 300000));
    answer.stop();
    EXPECT_EQ(messages, QStringList{QStringLiteral("All Conversions Completed")});
    auto* list = qobject_cast<QTableWidget*>(window->controlWidget("ListView1"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields[2]->text().isEmpty(); }, 5000));
    EXPECT_EQ(list->item(0, 5)->text(), QStringLiteral("Done"));
    EXPECT_TRUE(fields[3]->text().isEmpty());

    // A double click on the done row opens the converted file; the File menu opens the folder.
    const QPoint cell = list->visualItemRect(list->item(0, 2)).center();
    // As the window system delivers a double click: a click, then a press that is the double.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    auto* openFolder = window->menuBar()->findChild<QAction*>(QStringLiteral("OpenOutputFolder1"));
    ASSERT_NE(openFolder, nullptr);
    EXPECT_EQ(openFolder->text(), QStringLiteral("Open Output Folder"));
    auto* fileMenu = window->menuBar()->findChild<QMenu*>(QStringLiteral("File1"));
    ASSERT_NE(fileMenu, nullptr);
    fileMenu->popup(window->mapToGlobal(QPoint(0, window->menuBar()->height())));
    QTest::qWait(200);
    window->screen()->grabWindow(0).save(shotPath(QStringLiteral("file_menu")));
    fileMenu->hide();
    openFolder->trigger();
    const auto url = [](const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
    };
    const std::vector<std::string> expected{url(out.file("holiday.mp4")), url(out.path().string())};
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.opened().size() >= 2; }, 10000));
    EXPECT_EQ(opener.opened(), expected);
}

}  // namespace
}  // namespace tavero::testing
