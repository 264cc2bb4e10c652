// A user's journey through a run in the real window with the real engine: seven files, one of
// them not media; one file skipped, the run paused and resumed; the failed rows ticked and
// converted again; the rows reordered by dragging and by a header click.
#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/application.h"
#include "desktop/form_windows.h"
#include "engine/ffmpeg/ffmpeg_engine.h"
#include "media.h"
#include "qt_test_app.h"
#include "test_platform.h"

namespace tavero::testing {
namespace {

std::vector<std::string> column(const window::TListView& list, window::SubItem cell) {
    std::vector<std::string> cells;
    for (const window::TListItem& item : list.items()) {
        cells.push_back(item.subItems[cell]);
    }
    return cells;
}

// The video frames a file holds, counted by ffprobe packet by packet (a container's header
// may say otherwise).
std::string videoPacketCount(const std::string& path) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -count_packets "
        "-show_entries stream=nb_read_packets -of csv=p=0 " +
        shellQuote(path) + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    std::array<char, 256> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) {
        text += buffer.data();
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ',')) {
        text.pop_back();
    }
    return text;
}

std::vector<std::string> names(const window::TListView& list) {
    std::vector<std::string> captions;
    for (const window::TListItem& item : list.items()) {
        captions.push_back(std::filesystem::path(item.caption).filename().string());
    }
    return captions;
}

TEST(QueueJourney, SkipPauseRetryTheFailedRowsThenReorder) {
    qtApp();
    TempDir in;
    TempDir out;
    std::vector<std::string> files;
    for (const char* name : {"f1", "f2", "f3", "f4", "f5", "f6"}) {
        files.push_back(makeMedia(in.file(std::string(name) + ".avi"),
                                  "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                                  "-f lavfi -i sine=duration=2 -c:v mpeg4 -c:a mp2"));
    }
    const std::string notMedia = in.file("f7.avi");
    std::ofstream(notMedia) << "a shopping list, not a film\n";
    files.push_back(notMedia);

    TestPlatform tp;
    std::unique_ptr<engine::TFFEncoder> encoder = engine::ffmpeg::createEncoder(tp.loop);
    std::unique_ptr<engine::TFFDecoder> decoder = engine::ffmpeg::createDecoder();
    app::Application app{tp.platform, *encoder, *decoder,
                         app::Application::Options{.useSettings = false}};
    ASSERT_TRUE(app.Initialize());
    window::TForm1& form = app.form1();
    desktop::MainWindow window(form);
    form.Show();
    app.FormShow();
    form.EditOutputFolder.setText(out.path().string());

    form.ListView1.userDropFiles(files);
    ASSERT_TRUE(tp.loop.runUntil([&] { return form.ListView1.count() == 7; }));
    ASSERT_TRUE(tp.loop.runUntil([&] { return !form.AddFileInProgress; }));
    EXPECT_EQ(form.ListView1.item(6).subItems[window::kStatus], "Error");

    auto* list = qobject_cast<QTableWidget*>(window.controlWidget("ListView1"));
    ASSERT_NE(list, nullptr);
    auto* popup = list->findChild<QMenu*>(QStringLiteral("PopupListView1"));
    ASSERT_NE(popup, nullptr);
    const auto action = [&](const char* name) {
        QAction* found = popup->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    const auto runEnded = [&] { return form.ButtonConvert.enabled() && !form.ConversionRunning; };
    const auto firstPanel = [&] {
        return window.controlWidget("StatusBar1")
            ->findChildren<QLabel*>()
            .first()
            ->text()
            .toStdString();
    };
    // Outside a run the menu has no run command; the row that is not media already reads
    // "Error", so ticking the failed rows applies.
    form.PopupListView1.userPopup();
    EXPECT_FALSE(action("SkipCurrentFile1")->isVisible());
    EXPECT_FALSE(action("PauseConversion1")->isVisible());
    EXPECT_TRUE(action("TickFailedRowsOnly1")->isVisible());

    form.ButtonConvert.userClick();
    EXPECT_EQ(firstPanel(), "File 1 of 7");
    // The first file is skipped once it converts.
    ASSERT_TRUE(tp.loop.runUntil([&] { return form.ConversionRunning; }));
    ASSERT_TRUE(form.PopupListView1.userPopup());
    ASSERT_TRUE(action("SkipCurrentFile1")->isVisible());
    action("SkipCurrentFile1")->trigger();
    ASSERT_TRUE(tp.loop.runUntil([&] { return form.ListviewItem == 1 && form.ConversionRunning; }));
    EXPECT_EQ(form.ListView1.item(0).subItems[window::kStatus], "Abort");
    // The second is paused and resumed.
    form.PopupListView1.userPopup();
    action("PauseConversion1")->trigger();
    EXPECT_EQ(firstPanel(), "Paused");
    form.PopupListView1.userPopup();
    EXPECT_TRUE(action("ResumeConversion1")->isVisible());
    EXPECT_FALSE(action("PauseConversion1")->isVisible());
    action("ResumeConversion1")->trigger();
    EXPECT_EQ(firstPanel(), "File 2 of 7");
    ASSERT_TRUE(tp.loop.runUntil(runEnded));
    EXPECT_TRUE(tp.dialogs.questions.empty());
    const std::vector<std::string> firstRun = column(form.ListView1, window::kStatus);
    EXPECT_EQ(std::vector<std::string>(firstRun.begin(), firstRun.begin() + 6),
              (std::vector<std::string>{"Abort", "Done", "Done", "Done", "Done", "Done"}));
    EXPECT_TRUE(firstRun[6] == "Error" || firstRun[6] == "Fail") << firstRun[6];
    // Every finished row shows its final frame count: the frames its file holds.
    for (int row = 1; row < 6; ++row) {
        const std::string frames = videoPacketCount(form.ListView1.item(row).outputFile);
        EXPECT_FALSE(frames.empty()) << row;
        EXPECT_EQ(form.ListView1.item(row).subItems[window::kFrames], frames) << row;
    }

    // The failed rows, and only they, are converted again.
    form.PopupListView1.userPopup();
    ASSERT_TRUE(action("TickFailedRowsOnly1")->isVisible());
    action("TickFailedRowsOnly1")->trigger();
    std::vector<bool> ticked;
    for (const window::TListItem& item : form.ListView1.items()) {
        ticked.push_back(item.checked);
    }
    EXPECT_EQ(ticked, (std::vector<bool>{true, false, false, false, false, false, true}));
    const auto outputsBefore = std::distance(std::filesystem::directory_iterator(out.path()), {});
    form.ButtonConvert.userClick();
    ASSERT_TRUE(tp.loop.runUntil(runEnded));
    EXPECT_EQ(form.ListView1.item(0).subItems[window::kStatus], "Done");
    EXPECT_EQ(form.ListView1.item(1).subItems[window::kStatus], "Done");  // untouched
    // The skipped file's stopped output stays; the retry wrote one more file, nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}),
              outputsBefore + 1);

    // Dragging the last row onto the top of the first moves it there.
    QMimeData* rows = list->model()->mimeData({list->model()->index(6, 0)});
    const QPoint top(10, list->rowViewportPosition(0) + 1);
    // As a real drag: it enters the list, which takes it, then drops there.
    QDragEnterEvent enter(top, Qt::CopyAction | Qt::MoveAction, rows, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(top, Qt::CopyAction | Qt::MoveAction, rows, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    delete rows;
    EXPECT_EQ(names(form.ListView1),
              (std::vector<std::string>{"f7.avi", "f1.avi", "f2.avi", "f3.avi", "f4.avi", "f5.avi",
                                        "f6.avi"}));
    EXPECT_EQ(list->item(0, 0)->text().toStdString(), form.ListView1.item(0).caption);

    // A click on the file name header sorts by name, a second one reverses.
    QHeaderView* header = list->horizontalHeader();
    const QPoint nameHeader(header->sectionViewportPosition(0) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, nameHeader);
    EXPECT_EQ(names(form.ListView1).front(), "f1.avi");
    EXPECT_EQ(names(form.ListView1).back(), "f7.avi");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, nameHeader);
    EXPECT_EQ(names(form.ListView1).front(), "f7.avi");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

}  // namespace
}  // namespace tavero::testing
