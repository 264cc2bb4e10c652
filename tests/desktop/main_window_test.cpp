// The real windows built for the window model: what they show, and that the model and the
// widgets follow each other both ways without echoing a program change as a user's event.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/application.h"
#include "desktop/form_windows.h"
#include "desktop/menu_binder.h"
#include "desktop/qt_platform.h"
#include "fake_engine.h"
#include "layout_checks.h"
#include "media.h"
#include "qt_test_app.h"
#include "test_platform.h"

namespace tavero::testing {
namespace {

// A menu entry's text as the user reads it: the mnemonic marks taken out.
QString shownText(const QAction* action) {
    QString text = action->text();
    // A doubled mark stands for a real ampersand, so it is parked as a control character before
    // the single marks go. "&Save && Exit" thus becomes "Save & Exit"; removing the marks first
    // would lose the real one too.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

using desktop::FormDialog;
using desktop::MainWindow;

// Gives the entries in the widget's order and as standard strings, so that they compare directly
// with the model's items().
std::vector<std::string> itemsOf(const QComboBox& combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo.count(); ++i) {
        items.push_back(combo.itemText(i).toStdString());
    }
    return items;
}

// Runs the real program against fake platform parts, with a real main window on its first form.
// Tests change either the model or the widget and then look at the other side. The members' order
// matters: the application is built on the platform, encoder and decoder declared above it.
class DesktopWindowTest : public ::testing::Test {
  protected:
    DesktopWindowTest() { qtApp(); }
    void SetUp() override {
        ASSERT_TRUE(app.Initialize());
        // The window is built before the form is shown, so it is there to follow the model's
        // Show(). A failed Initialize() ends the set-up here, before any window exists.
        window = std::make_unique<MainWindow>(form());
        form().Show();
        app.FormShow();
    }
    // The window was built on a form that belongs to the application, so it goes while that form
    // still exists.
    void TearDown() override { window.reset(); }

    window::TForm1& form() { return app.form1(); }
    template <typename T>
    T* widget(const std::string& name) {
        // Gives null both for a control without a widget and for a widget of another type, which
        // is why the tests assert the pointer before they use it.
        return qobject_cast<T*>(window->controlWidget(name));
    }
    // Counts the model's change events, still running the program's own handler.
    static void countEvents(window::Event& event, int& count) {
        // The old handler is copied into the new one before it is replaced, so the program's
        // reaction still takes place. The counter is held by reference and must outlive every
        // later raise of the event. It goes up before the old handler runs.
        event = [previous = event, &count] {
            ++count;
            if (previous) {
                previous();
            }
        };
    }

    TestPlatform test;
    FakeEncoder encoder{test.loop};
    FakeDecoder decoder;
    app::Application app{test.platform, encoder, decoder};
    std::unique_ptr<MainWindow> window;
};

TEST_F(DesktopWindowTest, ShowsTheModelAtItsFixedSize) {
    // The window sizes itself again once it is framed, as it is on a desktop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tavero"));
    EXPECT_EQ(window->client()->size(), QSize(789, 553));
    EXPECT_FALSE(window->clientScroll()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(window->clientScroll()->verticalScrollBar()->isVisible());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

    auto* formats = widget<QComboBox>("ComboOutputFormat");
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(formats->count(), 32);
    EXPECT_EQ(itemsOf(*formats), form().ComboOutputFormat.items());
    EXPECT_EQ(formats->currentIndex(), 0);

    // Controls sit at their places; a group's controls inside the group.
    EXPECT_EQ(window->controlWidget("ListView1")->geometry(), QRect(8, 66, 772, 189));
    EXPECT_EQ(formats->geometry(), QRect(261, 270, 300, 24));
    EXPECT_EQ(window->controlWidget("ComboVideoCodec")->parentWidget(),
              window->controlWidget("GroupBox1"));
    // These coordinates count from the group box, not from the window's client area, because the
    // group is the parent.
    EXPECT_EQ(window->controlWidget("ComboVideoCodec")->geometry(), QRect(103, 20, 144, 24));
    // The bar ends flush with the client area: 533 + 20 = 553.
    EXPECT_EQ(window->controlWidget("StatusBar1")->geometry(), QRect(0, 533, 789, 20));

    // A larger window gives its room to the list; what lies below the list moves down with it,
    // a group's controls keep their places in the group. A smaller one scrolls.
    const QSize shown = window->size();
    // The list takes the whole growth: 772 + 100 = 872 wide and 189 + 80 = 269 high. The format
    // box below it only moves, from 270 to 350, and the status bar goes from 533 to 613 while
    // widening to 889. The convert button lies above the list and stays.
    window->resize(shown + QSize(100, 80));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->controlWidget("ListView1")->geometry(), QRect(8, 66, 872, 269));
    EXPECT_EQ(formats->geometry(), QRect(261, 350, 300, 24));
    EXPECT_EQ(window->controlWidget("ButtonConvert")->geometry().topLeft(), QPoint(227, 8));
    EXPECT_EQ(window->controlWidget("ComboVideoCodec")->geometry(), QRect(103, 20, 144, 24));
    EXPECT_EQ(window->controlWidget("StatusBar1")->geometry(), QRect(0, 613, 889, 20));
    // Below the design size the client area keeps 789 x 553 and the scroll area takes over, so the
    // list must be back at exactly its first geometry.
    window->resize(shown - QSize(200, 150));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->client()->size(), QSize(789, 553));
    EXPECT_EQ(window->controlWidget("ListView1")->geometry(), QRect(8, 66, 772, 189));
    EXPECT_TRUE(window->clientScroll()->verticalScrollBar()->isVisible());
    // Back to the first size, so that the checks below again see the design's numbers.
    window->resize(shown);
    QCoreApplication::processEvents();
    // A caption label keeps touching its combo box, whatever its text needs.
    const QRect codecLabel = window->controlWidget("LabelVideoCodec")->geometry();
    // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1. With
    // a gap of 4 px the label's last pixel is 98: 98 + 1 + 4 = 103, the left edge of the codec
    // box.
    EXPECT_EQ(codecLabel.right() + 1 + 4, 103);
    EXPECT_GE(codecLabel.width(), window->controlWidget("LabelVideoCodec")->sizeHint().width());
    auto* formatLabel = widget<QLabel>("Label2");
    ASSERT_NE(formatLabel, nullptr);
    // The same sum with a gap of 2 px: 258 + 1 + 2 = 261, the left edge of the format box.
    EXPECT_EQ(formatLabel->geometry().right() + 1 + 2, 261);
    EXPECT_TRUE(formatLabel->alignment() & Qt::AlignRight);

    // Controls that are never visible get no widget, and neither do the ones inside them.
    for (const char* hidden : {"GroupBox3", "ComboLetterBox", "ComboAspectRatio", "TrackBar1",
                               "LabelVolume", "ButtonStopConvert", "ButtonClear"}) {
        EXPECT_EQ(window->controlWidget(hidden), nullptr) << hidden;
    }

    auto* list = widget<QTableWidget>("ListView1");
    ASSERT_NE(list, nullptr);
    // Asserted rather than expected, because the loop below uses the header items by index.
    ASSERT_EQ(list->columnCount(), 7);
    const auto& columns = form().ListView1.columns();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(list->horizontalHeaderItem(i)->text().toStdString(), columns[i].caption);
        EXPECT_EQ(list->columnWidth(i), columns[i].width);
    }
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);

    auto* status = widget<QStatusBar>("StatusBar1");
    ASSERT_NE(status, nullptr);
    // The labels are expected in the order of the model's panels, so panels[1] is the field that
    // setPanelText(1, ...) writes to.
    const auto panels = status->findChildren<QLabel*>();
    ASSERT_EQ(panels.size(), 4);
    EXPECT_EQ(panels[0]->text(), QStringLiteral("Ready"));
    EXPECT_EQ(panels[0]->width(), 150);
    EXPECT_EQ(panels[1]->width(), 300);
    EXPECT_EQ(panels[2]->width(), 50);
    // Every panel lies inside the bar.
    for (const QLabel* panel : panels) {
        EXPECT_LE(panel->geometry().right(), status->width()) << panel->objectName().toStdString();
    }

    // No events are processed between the change and the check: the widget has to follow within
    // the setter's own call.
    form().StatusBar1.setPanelText(1, "Converting a.avi");
    EXPECT_EQ(panels[1]->text(), QStringLiteral("Converting a.avi"));
    auto* progress = widget<QProgressBar>("ProgressBar1");
    ASSERT_NE(progress, nullptr);
    form().ProgressBar1.setPosition(40);
    EXPECT_EQ(progress->value(), 40);

    QStringList menus;
    for (QAction* action : window->menuBar()->actions()) {
        menus << shownText(action);
    }
    EXPECT_EQ(menus, QStringList({"File", "Options", "Help"}));
    // The menu's object name is the name of the model's item, which is how the tests find menus
    // and actions without relying on their captions.
    auto* helpMenu = window->menuBar()->findChild<QMenu*>(QStringLiteral("Help1"));
    ASSERT_NE(helpMenu, nullptr);
    QStringList help;
    for (QAction* action : helpMenu->actions()) {
        help << (action->isSeparator() ? QStringLiteral("-") : shownText(action));
    }
    EXPECT_EQ(help, QStringList({"Open Help File", "Open Log File", "-", "Visit Marvex Website",
                                 "-", "About"}));

    saveShot(*window, QStringLiteral("main_window"));
}

TEST_F(DesktopWindowTest, ComboBoxFollowsTheModelAndReportsOnlyTheUsersChoice) {
    auto* formats = widget<QComboBox>("ComboOutputFormat");
    auto* codecs = widget<QComboBox>("ComboVideoCodec");
    ASSERT_NE(formats, nullptr);
    ASSERT_NE(codecs, nullptr);
    window::TComboBox& model = form().ComboOutputFormat;
    int changes = 0;
    int dropDowns = 0;
    // The counters are hooked in after the set-up, so whatever the start of the program raised is
    // not counted.
    countEvents(model.OnChange, changes);
    countEvents(model.OnDropDown, dropDowns);

    // The user's choice runs the program's handler, and its results show.
    const int mov = formats->findText(QStringLiteral("MOV - QuickTime Video (*.mov)"));
    ASSERT_GT(mov, 0);
    // QComboBox emits this signal for a user's choice and not for setCurrentIndex(), so emitting
    // it stands for the user. It does not move the widget's own index, which has to come back from
    // the model.
    emit formats->activated(mov);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.itemIndex(), mov);
    EXPECT_EQ(form().CurrentOutputFormat, "MOV");
    EXPECT_EQ(itemsOf(*codecs), form().ComboVideoCodec.items());
    EXPECT_EQ(codecs->currentIndex(), form().ComboVideoCodec.itemIndex());

    // Picking a separator is undone by the program; the widget shows the undo.
    int separator = -1;
    for (int i = 0; i < formats->count() && separator < 0; ++i) {
        if (formats->itemText(i).contains(QStringLiteral("----"))) {
            separator = i;
        }
    }
    ASSERT_GE(separator, 0);
    emit formats->activated(separator);
    // The handler ran for the separator, which makes two. Its undo sets the index from the
    // program's side and must not raise a third event.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(model.itemIndex(), mov);
    EXPECT_EQ(formats->currentIndex(), mov);

    // A program change shows without raising the event; so do items and an empty selection.
    model.setItemIndex(3);
    EXPECT_EQ(formats->currentIndex(), 3);
    form().ComboVideoCodec.setItems({"one", "two"});
    EXPECT_EQ(itemsOf(*codecs), (std::vector<std::string>{"one", "two"}));
    // QComboBox picks the first entry by itself when an empty box is filled. The -1 therefore
    // shows that the model's empty selection was carried over after the new items went in.
    EXPECT_EQ(codecs->currentIndex(), -1);
    EXPECT_TRUE(codecs->currentText().isEmpty());
    form().ComboVideoCodec.setItemIndex(1);
    EXPECT_EQ(codecs->currentText(), QStringLiteral("two"));
    model.setEnabled(false);
    EXPECT_FALSE(formats->isEnabled());
    model.setEnabled(true);
    // Still the two choices made above: the new index and the switching off and on have raised
    // nothing.
    EXPECT_EQ(changes, 2);

    // Opening the list asks the model first, which sets the row count shown.
    model.setDropDownCount(5);
    EXPECT_EQ(formats->maxVisibleItems(), 5);
    formats->showPopup();
    EXPECT_EQ(dropDowns, 1);
    EXPECT_EQ(formats->maxVisibleItems(), model.dropDownCount());
    // The 5 set above makes the handler's work visible. It is gone because the counting wrapper
    // still calls the program's own handler, which sets its own row count before the list opens.
    EXPECT_NE(model.dropDownCount(), 5);
    formats->hidePopup();
    EXPECT_EQ(changes, 2);
}

TEST_F(DesktopWindowTest, ListFollowsRowsChecksAndSelection) {
    auto* list = widget<QTableWidget>("ListView1");
    ASSERT_NE(list, nullptr);
    window::TListView& rows = form().ListView1;
    // The caption fills column 0 and the cells follow from column 1, so the fourth cell, "AVI", is
    // found in column 4 and the status in column 5.
    rows.add({"/media/a.avi", true, {"640x480", "25.00", "00:00:10", "AVI", "", ""}});
    rows.add({"/media/b.mov", true, {"320x240", "29.97", "00:01:00", "AVI", "", ""}});

    ASSERT_EQ(list->rowCount(), 2);
    saveShot(*window, QStringLiteral("main_window_rows"));
    EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("/media/b.mov"));
    EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("640x480"));
    EXPECT_EQ(list->item(0, 4)->text(), QStringLiteral("AVI"));
    EXPECT_EQ(list->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_TRUE(list->item(0, 4)->textAlignment() & Qt::AlignHCenter);
    EXPECT_TRUE(list->item(0, 0)->textAlignment() & Qt::AlignLeft);

    // The user's tick reaches the model; the program's shows.
    list->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(rows.item(1).checked);
    rows.setChecked(1, true);
    EXPECT_EQ(list->item(1, 0)->checkState(), Qt::Checked);
    rows.setStatus(0, window::RowStatus::Done);
    EXPECT_EQ(list->item(0, 5)->text(), QStringLiteral("Done"));

    list->selectRow(1);
    EXPECT_EQ(rows.selectedIndex(), 1);
    rows.setSelectedIndex(0);
    // selectedRows() lists rows selected across all their columns. A size of one shows that the
    // model's choice replaced row 1 instead of adding to it.
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().first().row(), 0);

    // The context menu runs the model's commands; outside a run with no failed row it shows
    // the list's own.
    auto* popup = list->findChild<QMenu*>(QStringLiteral("PopupListView1"));
    ASSERT_NE(popup, nullptr);
    QStringList entries;
    // The menu is read without being opened, and hidden actions are skipped, so the list holds
    // what the user would see at this moment.
    for (QAction* action : popup->actions()) {
        if (action->isVisible()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : shownText(action));
        }
    }
    EXPECT_EQ(entries, QStringList({"Check All Items", "Uncheck All Items", "-",
                                    "Remove Selected Item", "Clear All Items"}));
    popup->findChild<QAction*>(QStringLiteral("UncheckAllItems1"))->trigger();
    EXPECT_FALSE(rows.item(0).checked);
    EXPECT_EQ(list->item(0, 0)->checkState(), Qt::Unchecked);

    // The program scrolls a row into view.
    for (int i = 0; i < 30; ++i) {
        rows.add({"/media/more" + std::to_string(i) + ".avi", true, {}});
    }
    const QRect lastRow = list->visualItemRect(list->item(31, 0));
    EXPECT_FALSE(list->viewport()->rect().intersects(lastRow));
    rows.makeVisible(31);
    // The rectangle is relative to the viewport and moves with scrolling, so it is fetched anew
    // instead of reusing lastRow.
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(31, 0))));
    for (int i = 0; i < 30; ++i) {
        // Each removal moves the later rows up by one, so index 2 is the next added row every
        // time. After thirty rounds only the first two rows are left.
        rows.remove(2);
    }

    // The row that was second must now be first, with its text, which shows that the widget
    // dropped the right row and not just the last one.
    rows.remove(0);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("/media/b.mov"));
    rows.clear();
    EXPECT_EQ(list->rowCount(), 0);
}

TEST_F(DesktopWindowTest, ButtonsAndMenuItemsClickTheModel) {
    int clicks = 0;
    // The handler is replaced here, not wrapped as in countEvents(), so the click counts without
    // running what the program does for this button.
    form().ButtonAddFile.OnClick = [&] { ++clicks; };
    auto* add = widget<QAbstractButton>("ButtonAddFile");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), QStringLiteral("Add Files"));
    EXPECT_EQ(add->toolTip(), QStringLiteral("Add Files to Convert"));
    EXPECT_FALSE(add->icon().isNull());
    add->click();
    EXPECT_EQ(clicks, 1);
    form().ButtonAddFile.setEnabled(false);
    EXPECT_FALSE(add->isEnabled());

    int options = 0;
    form().SetGeneralOptions1.OnClick = [&] { ++options; };
    auto* item = window->menuBar()->findChild<QAction*>(QStringLiteral("SetGeneralOptions1"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(options, 1);
    form().SetGeneralOptions1.setEnabled(false);
    EXPECT_FALSE(item->isEnabled());
    form().Options1.setEnabled(false);
    // The menu bar holds File, Options and Help in this order, so index 1 is the Options menu.
    // Switching the model's top item off has to grey the whole menu.
    EXPECT_FALSE(window->menuBar()->actions()[1]->isEnabled());
}

TEST_F(DesktopWindowTest, DialogsFollowTheirModels) {
    window::TForm4& optionsModel = app.form4();
    FormDialog options(optionsModel, optionsModel.controls(), window.get());
    EXPECT_EQ(options.size(), QSize(408, 222));
    EXPECT_TRUE(options.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(options.controlWidget("SpinEdit1"), nullptr);
    // Building the dialog does not show it; it waits for the model's Show().
    EXPECT_FALSE(options.isVisible());

    // Modeless: shown and hidden with the model; the close button hides the model.
    optionsModel.Show();
    EXPECT_TRUE(options.isVisible());
    EXPECT_FALSE(options.isModal());
    auto* overwrite = qobject_cast<QCheckBox*>(options.controlWidget("CheckBoxOverWrite"));
    ASSERT_NE(overwrite, nullptr);
    // Both directions are tried on one box: the click has to reach the model, then the model's
    // change has to come back to the widget.
    overwrite->click();
    EXPECT_TRUE(optionsModel.CheckBoxOverWrite.checked());
    optionsModel.CheckBoxOverWrite.setChecked(false);
    EXPECT_FALSE(overwrite->isChecked());
    saveShot(options, QStringLiteral("options_dialog"));
    options.close();
    EXPECT_FALSE(optionsModel.visible());
    EXPECT_FALSE(options.isVisible());

    window::TFormAbout& aboutModel = app.formAbout();
    FormDialog about(aboutModel, aboutModel.controls(), window.get());
    EXPECT_EQ(about.size(), QSize(370, 295));

    // A link label clicks on the mouse button's release.
    int visits = 0;
    aboutModel.Label2.OnClick = [&] { ++visits; };
    auto* link = qobject_cast<QLabel*>(about.controlWidget("Label2"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    const QPointF inside(2, 2);
    // The third argument is the position on the screen, the fourth the button let go, and the
    // fifth the buttons still held, which after a release are none.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, link->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(link, &release);
    EXPECT_EQ(visits, 1);

    // Modal through the model: the run returns once the model hides the box.
    bool shownModally = false;
    // Queued before ShowModal(), which does not return until the model is hidden. The timer fires
    // inside that modal run, looks at the box and ends it; without the Hide() the test would hang.
    // If it never fires, shownModally stays false and the check below fails.
    QTimer::singleShot(0, &about, [&] {
        shownModally = about.isVisible() && about.isModal() && aboutModel.visible();
        saveShot(about, QStringLiteral("about_box"));
        aboutModel.Hide();
    });
    aboutModel.ShowModal();
    EXPECT_TRUE(shownModally);
    EXPECT_FALSE(about.isVisible());
    EXPECT_FALSE(aboutModel.visible());
}

// Sends a drag of `urls` over the list and drops it; whether the list took the drag.
bool dropOnto(QTableWidget& list, const QList<QUrl>& urls) {
    // The events only point to this data, so it has to live until both have been handled.
    QMimeData data;
    data.setUrls(urls);
    // Item views receive their drag and drop events through the viewport, so the events go there
    // and not to the table itself.
    QWidget* target = list.viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A widget that refuses the drag gets no drop in a real run either, so none is sent.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Copy and move are both offered. A move would tell the source that it may remove its files,
    // so the list has to settle on a copy.
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // The add run follows once the drop has ended.
    QApplication::processEvents();
    return drop.isAccepted();
}

TEST_F(DesktopWindowTest, FilesDroppedOnTheListAreAddedUnlessAddFilesIsLocked) {
    auto* list = widget<QTableWidget>("ListView1");
    ASSERT_NE(list, nullptr);
    FakeDecoder::Media media;
    media.videoStreams = {true};
    media.video.Width = 320;
    media.video.Height = 240;
    // The length is in microseconds: 61000000 is 61 seconds, shown below as 00:01:01.
    media.duration = 61000000;
    decoder.files["/media/a.avi"] = media;

    // Only local files make a drop.
    EXPECT_FALSE(dropOnto(*list, {QUrl(QStringLiteral("https://example.com/a.avi"))}));
    EXPECT_TRUE(dropOnto(*list, {QUrl::fromLocalFile(QStringLiteral("/media/a.avi")),
                                 QUrl::fromLocalFile(QStringLiteral("/media/missing.mkv"))}));
    // The file the decoder does not know still gets its row, marked as an error in the status
    // column, and does not stop the other file from being added.
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 0)->text(), QStringLiteral("/media/a.avi"));
    EXPECT_EQ(list->item(0, 3)->text(), QStringLiteral("00:01:01"));
    EXPECT_EQ(list->item(1, 5)->text(), QStringLiteral("Error"));
    // The files came from the drop, so the program must not have asked for any with its open
    // dialog.
    EXPECT_TRUE(test.dialogs.openRequests.empty());

    // A run locks Add Files, and drops with it.
    form().ButtonAddFile.setEnabled(false);
    // With the button locked the drag is already refused on entering, so the user sees that no
    // drop is possible. The row count below stays at the two rows from before.
    EXPECT_FALSE(dropOnto(*list, {QUrl::fromLocalFile(QStringLiteral("/media/a.avi"))}));
    EXPECT_EQ(list->rowCount(), 2);
}

TEST_F(DesktopWindowTest, DoubleClickOnADoneRowOpensItsFile) {
    auto* list = widget<QTableWidget>("ListView1");
    ASSERT_NE(list, nullptr);
    window::TListView& rows = form().ListView1;
    // The last value is the row's output file, the one a double click on a finished row opens.
    rows.add({"/media/a.avi", true, {"", "", "", "MP4", "Done", ""}, "/out/a.mp4"});
    rows.add({"/media/b.avi", true, {"", "", "", "MP4", "Fail", ""}, "/out/b.mp4"});
    rows.setStatus(0, window::RowStatus::Done);
    rows.setStatus(1, window::RowStatus::Fail);

    const auto doubleClick = [list](int row, int column) {
        const QPoint at = list->visualItemRect(list->item(row, column)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The order Qt delivers for a real double click: the second press arrives as the
        // double-click event, with a release after each. The first press also selects the row,
        // which the test checks.
        QApplication::sendEvent(list->viewport(), &press);
        QApplication::sendEvent(list->viewport(), &release);
        QApplication::sendEvent(list->viewport(), &twice);
        QApplication::sendEvent(list->viewport(), &release);
    };
    // The two double clicks use different columns, 2 here and 4 below, since the whole row should
    // react and not one cell.
    doubleClick(1, 2);
    EXPECT_EQ(rows.selectedIndex(), 1);
    EXPECT_TRUE(test.shell.opened.empty());
    // The failed row says why instead.
    ASSERT_EQ(test.dialogs.messages.size(), 1u);
    EXPECT_EQ(test.dialogs.messages[0].text, "The conversion of this file failed.");
    doubleClick(0, 4);
    EXPECT_EQ(test.shell.opened, std::vector<std::string>{"/out/a.mp4"});
    // Still the one message of the failed row: opening a finished file says nothing.
    EXPECT_EQ(test.dialogs.messages.size(), 1u);
}

TEST_F(DesktopWindowTest, EveryCellOfARowShowsItsHintAndFollowsTheRow) {
    auto* list = widget<QTableWidget>("ListView1");
    ASSERT_NE(list, nullptr);
    window::TListView& rows = form().ListView1;
    rows.add({"/media/a.avi", true, {"320x240", "25", "00:00:10", "MP4", "", ""}});
    rows.add({"/media/b.avi", true, {"320x240", "25", "00:00:10", "MP4", "", ""}});
    const auto hintsOf = [list](int row) {
        QStringList hints;
        for (int column = 0; column < list->columnCount(); ++column) {
            hints << list->item(row, column)->toolTip();
        }
        return hints;
    };
    const auto everyCell = [list](const QString& hint) {
        // Builds a list with the same hint once per column, so one comparison covers the whole row
        // and a failure shows which cell differs.
        return QStringList(list->columnCount(), hint);
    };
    EXPECT_EQ(hintsOf(0), everyCell(QStringLiteral("Source: /media/a.avi")));

    // The row's end shows as it happens; its cells' texts stay as they were.
    rows.setStatus(0, window::RowStatus::Done);
    rows.setOutputFile(0, "/out/a.mp4");
    rows.setStatus(1, window::RowStatus::Fail);
    rows.setReason(1, "No space left on the device holding /out");
    // Each part of the hint is a line of its own. A finished row names its output, a failed one
    // gives its status and reason and, having no output set, no output line.
    EXPECT_EQ(hintsOf(0), everyCell(QStringLiteral("Source: /media/a.avi\nOutput: /out/a.mp4")));
    EXPECT_EQ(hintsOf(1), everyCell(QStringLiteral("Source: /media/b.avi\n"
                                                   "Fail: No space left on the device holding "
                                                   "/out")));
    EXPECT_EQ(list->item(1, 5)->text(), QStringLiteral("Fail"));
    EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("/media/b.avi"));
    // A screen reader hears the reason with every cell; a Done row with notes shows a picture.
    EXPECT_EQ(list->item(1, 2)->data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("No space left on the device holding /out"));
    // A finished row without a note has no picture. The note adds one to the status cell alone;
    // the cell beside it stays without.
    EXPECT_TRUE(list->item(0, 5)->icon().isNull());
    rows.setNote(0,
                 "The iPod plays H.264 video up to 1500 Kbps: 1500 Kbps is used instead of "
                 "2500 Kbps");
    EXPECT_FALSE(list->item(0, 5)->icon().isNull());
    EXPECT_TRUE(list->item(0, 4)->icon().isNull());
    EXPECT_TRUE(list->item(0, 0)
                    ->data(Qt::AccessibleDescriptionRole)
                    .toString()
                    .startsWith(QStringLiteral("The iPod")));
    rows.setNote(0, "");

    // A new run of the row clears what the old one said.
    rows.setReason(1, "");
    rows.setStatus(1, window::RowStatus::None);
    EXPECT_EQ(hintsOf(1), everyCell(QStringLiteral("Source: /media/b.avi")));
    rows.remove(0);
    // The second row has moved up to index 0 and must bring its own hint along, not take over that
    // of the removed row.
    EXPECT_EQ(hintsOf(0), everyCell(QStringLiteral("Source: /media/b.avi")));
}

TEST_F(DesktopWindowTest, AWidenedStatusFieldNeverLiesOverAnother) {
    auto* bar = widget<QStatusBar>("StatusBar1");
    ASSERT_NE(bar, nullptr);
    const auto shownFields = [bar] {
        std::vector<QRect> fields;
        for (const QLabel* field : bar->findChildren<QLabel*>()) {
            // Only fields on show can cover one another, so hidden ones are left out. They are
            // sorted by their left edge because the check below compares neighbours.
            if (field->isVisible()) {
                fields.push_back(field->geometry());
            }
        }
        std::sort(fields.begin(), fields.end(),
                  [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        return fields;
    };
    for (const std::string& text :
         {std::string("Ready"),
          std::string("The iPod plays H.264 video up to 1500 Kbps: 1500 Kbps will be used")}) {
        form().StatusBar1.setPanelText(0, text);
        // The bar lays its fields out again through the event loop, so the geometry is read only
        // after this.
        QCoreApplication::processEvents();
        const std::vector<QRect> fields = shownFields();
        ASSERT_FALSE(fields.empty());
        EXPECT_GE(fields.front().width(),
                  bar->fontMetrics().horizontalAdvance(QString::fromStdString(text)))
            << text;
        // Written as i + 1 < size so that the last field is never compared with one past the end.
        // right() is the last pixel inside: a field at 0 with a width of 150 ends at 149, and its
        // neighbour may start at 150.
        for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
            EXPECT_LT(fields[i].right(), fields[i + 1].left()) << text << " field " << i;
        }
        EXPECT_LE(fields.back().right(), bar->width()) << text;
    }
    form().StatusBar1.setPanelText(0, "Ready");
    QCoreApplication::processEvents();
    // With the short text back, all four fields have to be on show again, whatever the long one
    // did to them.
    EXPECT_EQ(shownFields().size(), 4u);
}

// Every entry of a menu and of its sub-menus, separators left out.
void collectActions(const QList<QAction*>& actions, QList<QAction*>& out) {
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            continue;
        }
        // An entry that opens a sub-menu is listed itself and then followed by its contents.
        // Results are appended, so several menus can be gathered in one list.
        out << action;
        if (action->menu()) {
            collectActions(action->menu()->actions(), out);
        }
    }
}

TEST_F(DesktopWindowTest, ShortcutsActThroughTheirControlsAndNotWhileARunLocksThem) {
    auto* list = widget<QTableWidget>("ListView1");
    auto* formats = widget<QComboBox>("ComboOutputFormat");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(formats, nullptr);
    window->activateWindow();
    // Qt runs a window's shortcuts only while that window is active, so without this the key
    // presses below would prove nothing. The assertion stops the test if it did not work.
    QApplication::setActiveWindow(window.get());
    ASSERT_EQ(QApplication::activeWindow(), window.get());

    FakeDecoder::Media media;
    media.videoStreams = {true};
    media.duration = 1000000;
    // The decoder has to know these files, since one is added again through the dialog and both
    // are converted later on.
    decoder.files["/in/a.avi"] = media;
    decoder.files["/in/b.avi"] = media;
    window::TListView& rows = form().ListView1;
    rows.add({"/in/a.avi", true, {}});
    rows.add({"/in/b.avi", true, {}});
    rows.setSelectedIndex(1);

    // The name serves only the failure messages, which tell the keys of a loop apart.
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key remove{"Delete", Qt::Key_Delete, Qt::NoModifier};
    const Key addFiles{"Ctrl+O", Qt::Key_O, Qt::ControlModifier};
    const Key convertReturn{"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier};
    // The keypad's Enter has a key code of its own and carries the keypad modifier, so it has to
    // be tried apart from the main Return key.
    const Key convertEnter{"Ctrl+Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier};
    const Key help{"F1", Qt::Key_F1, Qt::NoModifier};
    const auto press = [](QWidget* focus, const Key& key) {
        focus->setFocus();
        QTest::keyClick(focus, key.key, key.modifiers);
    };

    // Delete removes the selected row only while the list has the focus.
    press(formats, remove);
    EXPECT_EQ(rows.count(), 2);
    press(list, remove);
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.item(0).caption, "/in/a.avi");

    // The window's keys work wherever the focus is.
    test.dialogs.openAnswers.push_back(std::vector<std::string>{"/in/b.avi"});
    press(formats, addFiles);
    ASSERT_EQ(test.dialogs.openRequests.size(), 1u);
    EXPECT_EQ(rows.count(), 2);

    press(list, help);
    EXPECT_EQ(test.shell.opened, std::vector<std::string>{app.helpFile()});

    // Convert Now ! checks the output folder first: each key gets as far as its message.
    for (const Key& key : {convertReturn, convertEnter}) {
        // Cleared in each round, so a count of one means that this key gave the message and not
        // the one before it.
        test.dialogs.messages.clear();
        press(list, key);
        ASSERT_EQ(test.dialogs.messages.size(), 1u) << key.name;
        EXPECT_EQ(test.dialogs.messages[0].text, "Please select an output folder!") << key.name;
    }

    // A run locks the buttons and the menus, and with them their keys.
    TempDir out;
    form().EditOutputFolder.setText(out.path().string());
    press(list, convertReturn);
    ASSERT_TRUE(encoder.working());
    ASSERT_FALSE(form().ButtonConvert.enabled());
    // A row is selected so that Delete would have something to remove; without one the unchanged
    // row count would show nothing.
    rows.setSelectedIndex(1);
    test.dialogs.messages.clear();
    for (const Key& key : {remove, addFiles, convertReturn, convertEnter, help}) {
        press(list, key);
        EXPECT_EQ(rows.count(), 2) << key.name;
        // The numbers are those from before the run: two rows, one open request and one opened
        // help file. Any key that got through the lock would raise one of them, change the rows or
        // leave a message.
        EXPECT_EQ(test.dialogs.openRequests.size(), 1u) << key.name;
        EXPECT_EQ(test.shell.opened.size(), 1u) << key.name;
        EXPECT_TRUE(test.dialogs.messages.empty()) << key.name;
        EXPECT_TRUE(encoder.working()) << key.name;
    }
    // Both convert keys were pressed during the run, yet the encoder must have been started only
    // once.
    EXPECT_EQ(std::count(encoder.calls.begin(), encoder.calls.end(), "Start 1"), 1);

    // Once the run is stopped, the keys work again.
    test.dialogs.yesNoAnswers.push_back(true);
    form().ButtonStopSmall.userClick();
    ASSERT_TRUE(form().ButtonConvert.enabled());
    press(list, help);
    // One help file from before the run and one from now.
    EXPECT_EQ(test.shell.opened.size(), 2u);

    // No menu entry shows a key, and no caption changed; each has a mnemonic of its own in its
    // menu.
    QList<QAction*> actions;
    collectActions(window->menuBar()->actions(), actions);
    collectActions(list->findChild<QMenu*>(QStringLiteral("PopupListView1"))->actions(), actions);
    ASSERT_FALSE(actions.isEmpty());
    for (const QAction* action : actions) {
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
        // Exactly one mark means one mnemonic. An ampersand shown in a caption would be written as
        // two marks and fail here, so the captions of these menus have none.
        EXPECT_EQ(action->text().count(QLatin1Char('&')), 1) << action->text().toStdString();
        EXPECT_FALSE(action->text().contains(QLatin1Char('\t'))) << action->text().toStdString();
    }
    EXPECT_EQ(widget<QAbstractButton>("ButtonConvert")->text(), QStringLiteral("Convert Now !"));
}

TEST(MenuMnemonics, EachCaptionOfALevelGetsALetterOfItsOwn) {
    // One case is one menu level, with the expected result at the same position as its caption. An
    // empty caption stands for a separator.
    struct Case {
        std::vector<std::string> captions;
        QStringList marked;
    };
    const std::vector<Case> cases = {
        {{"File", "Options", "Help"}, {"&File", "&Options", "&Help"}},
        // A taken first letter moves the mark to the next word's start; separators get none.
        {{"Open Help File", "Open Log File", "", "About"},
         {"&Open Help File", "Open &Log File", "", "&About"}},
        {{"Check All Items", "Clear All Items"}, {"&Check All Items", "Clear &All Items"}},
        // No word start left: any free letter; none left at all: no mark.
        {{"Pause", "Play"}, {"&Pause", "P&lay"}},
        {{"ab", "ba", "ab"}, {"&ab", "&ba", "ab"}},
        // A caption's own '&' shows as written.
        {{"Save & Exit"}, {"&Save && Exit"}},
    };
    // Captions are served in order, and earlier ones keep their letter. In the third case "Check"
    // takes the C, so "Clear All Items" goes on to the A of its second word; in the fourth "Play"
    // has no second word and takes its l.
    for (const Case& c : cases) {
        const std::vector<QString> marked = desktop::withMnemonics(c.captions);
        EXPECT_EQ(QStringList(marked.begin(), marked.end()), c.marked) << c.captions.front();
    }
}

TEST(QtShellNotice, GivenOnlyWhileTheProgramIsNotInFront) {
    qtApp();
    desktop::QtShell shell;
    QWidget window;
    shell.setWindow(&window);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // The first half only means something if the program really is in front, so this is made
    // certain before the notice is given.
    ASSERT_NE(QApplication::activeWindow(), nullptr);
    shell.notify("Tavero", "All Conversions Completed");
    EXPECT_EQ(shell.noticeCount(), 0);

    // Taking the active window away and hiding the widget puts the program in the background; the
    // same notice now has to count.
    QApplication::setActiveWindow(nullptr);
    window.hide();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    // Without a tray (as here) the notice is only the task bar's; nothing fails.
    shell.notify("Tavero", "All Conversions Completed");
    EXPECT_EQ(shell.noticeCount(), 1);
}

TEST_F(DesktopWindowTest, EveryTextFitsItsControlWhateverTheProfile) {
    // The status bar's longest texts.
    form().StatusBar1.setPanelText(0, app::Application::kStopBeforeClosing);
    form().StatusBar1.setPanelText(1, "File Size : 12345 MBytes");
    form().StatusBar1.setPanelText(2, "12.5x");
    form().StatusBar1.setPanelText(3, "Time Left : 100:00:00");
    std::vector<std::string> clipped = clippedTexts(*window);
    // Each profile fills the panel's combo boxes with its own lists.
    window::TComboBox& formats = form().ComboOutputFormat;
    for (int i = 0; i < formats.count(); ++i) {
        // Chosen as the user would, so that the program's handler runs and refills the other boxes
        // before they are measured.
        formats.userSelect(i);
        for (const std::string& text : clippedTexts(*window)) {
            // The profile's name goes in front, since the same box can fit with one profile's
            // entries and not with another's.
            clipped.push_back(formats.text() + " | " + text);
        }
    }
    std::sort(clipped.begin(), clipped.end());
    // unique() only drops equal neighbours, so the list has to be sorted first.
    clipped.erase(std::unique(clipped.begin(), clipped.end()), clipped.end());
    EXPECT_TRUE(clipped.empty()) << ::testing::PrintToString(clipped);

    window::TForm4& optionsModel = app.form4();
    FormDialog options(optionsModel, optionsModel.controls(), window.get());
    // Neither dialog is shown in this test. The check still reaches their controls, because it
    // asks for visibility relative to the dialog and not on the screen.
    EXPECT_TRUE(clippedTexts(options).empty()) << ::testing::PrintToString(clippedTexts(options));
    window::TFormAbout& aboutModel = app.formAbout();
    FormDialog about(aboutModel, aboutModel.controls(), window.get());
    EXPECT_TRUE(clippedTexts(about).empty()) << ::testing::PrintToString(clippedTexts(about));
}

}  // namespace
}  // namespace tavero::testing
