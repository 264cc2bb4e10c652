// The program in a real X window: it starts as the installed program does, two files are added
// through the model and a profile is chosen; a screenshot of the window as the X server shows it
// is saved in the build folder. A conversion runs to "Done", another to "Fail". Runs under Xvfb
// (see under_xvfb.sh).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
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
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "desktop/desktop_program.h"
#include "layout_checks.h"
#include "media.h"
#include "x_display.h"

namespace tavero::testing {
namespace {

class ScreenshotTest : public XDisplaySuite {
  protected:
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
};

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

// Stands in for the desktop's opener: records what it is asked to open, one line each. Qt looks
// the opener up once per program run, so every test of the run shares the one in the build
// folder; each recording starts empty.
class RecordingOpener {
  public:
    RecordingOpener() {
        const std::filesystem::path dir = std::string(TAVERO_SHOT_DIR) + "opener" +
                                          qEnvironmentVariable("TAVERO_SHOT_SUFFIX").toStdString();
        std::filesystem::create_directories(dir);
        log_ = (dir / "opened.txt").string();
        std::filesystem::remove(log_);
        const std::string script = (dir / "xdg-open").string();
        std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << log_ << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const QByteArray path = qgetenv("PATH");
        const QByteArray first = QByteArray::fromStdString(dir.string()) + ':';
        if (!path.startsWith(first)) {
            qputenv("PATH", first + path);
        }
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
    RecordingOpener opener;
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
    EXPECT_EQ(openFolder->text().remove(QLatin1Char('&')), QStringLiteral("Open Output Folder"));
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

TEST_F(ScreenshotTest, AFailedRowSaysWhyInItsHintItsDoubleClickAndTheLog) {
    TempDir media;
    TempDir out;
    RecordingOpener opener;
    const std::string source = makeClip(media.path().string(), "gone.avi");

    desktop::DesktopProgram program;
    ASSERT_TRUE(program.start());
    window::TForm1& form = program.application().form1();
    form.Show();
    program.application().FormShow();
    desktop::MainWindow* window = program.mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    form.EditOutputFolder.setText(out.path().string());
    form.ListView1.userDropFiles({source});
    // The source goes away between adding it and converting it.
    ASSERT_TRUE(std::filesystem::remove(source));

    // Each message is answered as a user would, after a look at it.
    struct Shown {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };
    std::vector<Shown> shown;
    QTimer answer;
    QMessageBox* seen = nullptr;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box is answered on the tick after the one that finds it, once it has been drawn.
        if (box != seen) {
            seen = box;
            return;
        }
        if (!box) {
            return;
        }
        shown.push_back({box->windowTitle(), box->text(), box->icon()});
        if (shown.size() == 2) {
            window->screen()->grabWindow(0).save(shotPath(QStringLiteral("failed_row_message")));
        }
        seen = nullptr;
        box->accept();
    });
    answer.start(100);
    form.ButtonConvert.userClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 60000));
    EXPECT_EQ(shown[0].text, QStringLiteral("All Conversions Completed"));

    auto* list = qobject_cast<QTableWidget*>(window->controlWidget("ListView1"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->item(0, 5)->text(), QStringLiteral("Fail"));
    const QString reason = QString::fromStdString(form.ListView1.item(0).reason);
    ASSERT_FALSE(reason.isEmpty());

    // Resting the pointer on the row shows its source and why it failed.
    const QString hint = QStringLiteral("Source: ") + QString::fromStdString(source) +
                         QStringLiteral("\nFail: ") + reason;
    for (int column = 0; column < list->columnCount(); ++column) {
        EXPECT_EQ(list->item(0, column)->toolTip(), hint) << column;
    }
    const QPoint cell = list->visualItemRect(list->item(0, 2)).center();
    QHelpEvent help(QEvent::ToolTip, cell, list->viewport()->mapToGlobal(cell));
    QApplication::sendEvent(list->viewport(), &help);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(QToolTip::text(), hint);
    QTest::qWait(100);
    window->screen()->grabWindow(0).save(shotPath(QStringLiteral("failed_row_hint")));
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));

    // A double click on it says the same reason in an Information box.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() >= 2; }, 10000));
    EXPECT_EQ(shown[1].caption, QStringLiteral("Information"));
    EXPECT_EQ(shown[1].text, reason);
    EXPECT_EQ(shown[1].icon, QMessageBox::Information);
    EXPECT_TRUE(opener.opened().empty());

    // Help > Open Log File opens the run's log, which gives the same reason.
    auto* openLog = window->menuBar()->findChild<QAction*>(QStringLiteral("OpenLogFile1"));
    ASSERT_NE(openLog, nullptr);
    EXPECT_EQ(openLog->text().remove(QLatin1Char('&')), QStringLiteral("Open Log File"));
    auto* helpMenu = window->menuBar()->findChild<QMenu*>(QStringLiteral("Help1"));
    ASSERT_NE(helpMenu, nullptr);
    helpMenu->popup(window->mapToGlobal(QPoint(0, window->menuBar()->height())));
    QTest::qWait(200);
    window->screen()->grabWindow(0).save(shotPath(QStringLiteral("help_menu")));
    helpMenu->hide();
    ASSERT_NE(form.runLog, nullptr);
    const std::string log = form.runLog->latestLog();
    ASSERT_FALSE(log.empty());
    std::ifstream in(log);
    const std::string logText{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(logText.find("Reason: " + reason.toStdString()), std::string::npos) << logText;
    openLog->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opener.opened().empty(); }, 10000));
    EXPECT_EQ(opener.opened(),
              std::vector<std::string>{
                  QUrl::fromLocalFile(QString::fromStdString(log)).toString().toStdString()});
    // Nothing more was said: the log opened.
    QTest::qWait(200);
    answer.stop();
    EXPECT_EQ(shown.size(), 2u) << shown.back().text.toStdString();
}

}  // namespace
}  // namespace tavero::testing
