// The program in a real X window under a window manager, used as a person uses it: the mouse and
// the keyboard are the X server's own, moved and pressed through xdotool (see under_wm.sh). The
// input is sent while the window keeps processing events, as it does for a person: every action
// is a step that a timer works through, so the steps go on inside the window's menus, drags and
// modal dialogs too.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "desktop/desktop_program.h"
#include "media.h"
#include "profiles/catalogue.h"
#include "progress_hold.h"
#include "x_display.h"

namespace tavero::testing {
namespace {

const char* const kMp4 = "MP4 - MPEG4 Video (*.mp4)";

// A list of steps, worked through by a timer on the window's event loop. A step is tried on each
// tick until it reports that it is done; xdotool started by a step finishes before the next try.
// A step that is not done within its cap ends the list: the steps left are not tried, and open
// menus and modal dialogs are closed so that the window's own loops return.
class Steps {
  public:
    using Attempt = std::function<bool()>;

    // A step in general: `attempt` is called until it returns true.
    Steps& then(std::string what, Attempt attempt, int capMs = 5000) {
        steps_.push_back({std::move(what), std::move(attempt), capMs});
        return *this;
    }
    // Waits until `condition` holds.
    Steps& until(std::string what, std::function<bool()> condition, int capMs = 5000) {
        return then(std::move(what), std::move(condition), capMs);
    }
    // Runs xdotool with `arguments` once.
    Steps& xdotool(std::string what, QStringList arguments) {
        return then(std::move(what), [this, arguments] {
            start(arguments);
            return true;
        });
    }
    // Presses keys as xdotool names them ("alt+f", "shift+F10", "Tab"), without the modifiers
    // held at the time.
    Steps& key(const QString& keys) {
        return xdotool("key " + keys.toStdString(), {"key", "--clearmodifiers", keys});
    }
    // Types `text` as keys.
    Steps& type(const QString& text) {
        return xdotool("type " + text.toStdString(), {"type", "--delay", "5", text});
    }
    // Does something in the test itself (no input).
    Steps& act(std::string what, std::function<void()> action) {
        return then(std::move(what), [action = std::move(action)] {
            action();
            return true;
        });
    }
    // Presses `keys` until `condition` holds, at most `presses` times.
    Steps& pressUntil(std::string what, const QString& keys, std::function<bool()> condition,
                      int presses) {
        auto count = std::make_shared<int>(0);
        return then(
            std::move(what),
            [this, keys, condition = std::move(condition), count, presses] {
                if (condition()) {
                    return true;
                }
                if (*count < presses) {
                    ++*count;
                    start({"key", "--clearmodifiers", keys});
                }
                return false;
            },
            presses * 1000);
    }

    // Works through the steps; empty when every step was done, else what the first step that was
    // not done says.
    std::string run() {
        QTimer timer;
        std::size_t next = 0;
        QElapsedTimer clock;
        clock.start();
        bool finished = false;
        std::string failure;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (finished) {
                return;
            }
            if (process_ && process_->state() != QProcess::NotRunning) {
                if (processClock_.elapsed() < kProcessCapMs) {
                    return;
                }
                process_->kill();
                process_->waitForFinished(1000);
            }
            if (process_ &&
                (process_->exitStatus() != QProcess::NormalExit || process_->exitCode() != 0)) {
                failure = "xdotool failed or did not end (" +
                          process_->arguments().join(QLatin1Char(' ')).toStdString() +
                          "): " + process_->readAllStandardError().toStdString();
            } else if (next == steps_.size()) {
                finished = true;
                return;
            } else if (steps_[next].attempt()) {
                ++next;
                clock.restart();
                return;
            } else if (clock.elapsed() < steps_[next].capMs) {
                return;
            } else {
                failure = "not done within " + std::to_string(steps_[next].capMs) +
                          " ms: " + steps_[next].what;
            }
            finished = true;
            closeMenusAndDialogs();
        });
        timer.start(10);
        const bool ended = QTest::qWaitFor([&] { return finished; }, 600000);
        timer.stop();
        if (process_) {
            process_->waitForFinished(5000);
        }
        steps_.clear();
        return ended ? failure : "the steps did not end";
    }

  private:
    struct Step {
        std::string what;
        Attempt attempt;
        int capMs;
    };

    void start(const QStringList& arguments) {
        process_ = std::make_unique<QProcess>();
        process_->start(QStringLiteral("xdotool"), arguments);
        processClock_.start();
    }

    static void closeMenusAndDialogs() {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    }

    // xdotool ends at once, or waits for something that does not come.
    static constexpr int kProcessCapMs = 10000;

    std::vector<Step> steps_;
    std::unique_ptr<QProcess> process_;
    QElapsedTimer processClock_;
};

class X11Test : public XDisplaySuite {
  protected:
    void SetUp() override {
        if (!application) {
            GTEST_SKIP() << "needs an X display with a window manager (see under_wm.sh)";
        }
        // The pointer rests outside the window, where it lights up no control.
        Steps().xdotool("pointer to the corner", {"mousemove", "0", "0"}).run();
    }

    // Starts the program as the installed one starts, and waits until the window manager has
    // placed its window and given it the keyboard.
    void startProgram() {
        program = std::make_unique<desktop::DesktopProgram>();
        ASSERT_TRUE(program->start()) << "the engine module or its libraries are missing";
        form = &program->application().form1();
        form->Show();
        program->application().FormShow();
        window = program->mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Framed: the window manager's title bar lies above the client.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window->frameGeometry().top() < window->geometry().top(); }, 5000));
        const std::string failure =
            Steps()
                .xdotool("activate the window",
                         {"windowactivate", "--sync", QString::number(window->winId())})
                .until("the window is active",
                       [&] { return QApplication::activeWindow() == window; })
                .run();
        ASSERT_EQ(failure, "");
    }

    void TearDown() override { program.reset(); }

    template <typename T = QWidget>
    T* control(const std::string& name) const {
        auto* widget = qobject_cast<T*>(window->controlWidget(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Adds files as a drop onto the list does and waits until their rows are in.
    void addFiles(const std::vector<std::string>& paths) {
        const int before = form->ListView1.count();
        form->ListView1.userDropFiles(paths);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return form->ListView1.count() == before + static_cast<int>(paths.size()) &&
                       !form->AddFileInProgress;
            },
            30000));
    }

    std::vector<std::string> rowFiles() const {
        std::vector<std::string> files;
        for (int row = 0; row < form->ListView1.count(); ++row) {
            files.push_back(form->ListView1.item(row).caption);
        }
        return files;
    }

    void chooseProfile(const std::string& text) {
        const auto& formats = form->ComboOutputFormat.items();
        const auto found = std::find(formats.begin(), formats.end(), text);
        ASSERT_NE(found, formats.end());
        form->ComboOutputFormat.userSelect(static_cast<int>(found - formats.begin()));
    }

    // A point of the window in the X server's pixels.
    QString native(int logical) const {
        return QString::number(qRound(logical * window->devicePixelRatio()));
    }
    QStringList mouseTo(QPoint global) const {
        return {"mousemove", "--sync", native(global.x()), native(global.y())};
    }

    static QString shotPath(const QString& name) {
        const QString dir =
            QStringLiteral(TAVERO_X11_DIR) + qEnvironmentVariable("TAVERO_X11_CASE");
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name + QStringLiteral(".png");
    }
    void saveScreen(const QString& name) const {
        const QString path = shotPath(name);
        EXPECT_TRUE(window->screen()->grabWindow(0).save(path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << "\n";
    }

    std::unique_ptr<desktop::DesktopProgram> program;
    window::TForm1* form = nullptr;
    desktop::MainWindow* window = nullptr;
};

// Answers every message box as a user would: Yes to a question, OK to the rest; keeps their texts.
class MessageAnswerer {
  public:
    MessageAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            texts.push_back(box->text().toStdString());
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                yes->click();
            } else {
                box->accept();
            }
        });
        timer_.start(50);
    }
    std::vector<std::string> texts;

  private:
    QTimer timer_;
};

// A press on a row, a move in several steps to below the last row and a release: the row goes to
// the end, as a drop there means. During a run the same drag moves nothing.
TEST_F(X11Test, DraggingARowWithTheMouseMovesItBelowTheLastRowButNotDuringARun) {
    TempDir media;
    TempDir out;
    const std::string first = makeClip(media.path().string(), "first.avi");
    const std::string second = makeClip(media.path().string(), "second.avi");
    // Converting it takes a few seconds: the run is paused on it while the drag is tried.
    const std::string longer = makeLongClip(media.file("longer.avi"));
    startProgram();
    if (HasFatalFailure()) {
        return;
    }
    addFiles({first, second, longer});
    auto* list = control<QTableWidget>("ListView1");
    ASSERT_NE(list, nullptr);

    const auto dragFirstRowToTheEnd = [&] {
        const QRect firstCell = list->visualItemRect(list->item(0, 2));
        const QRect lastCell = list->visualItemRect(list->item(list->rowCount() - 1, 2));
        const QPoint from = list->viewport()->mapToGlobal(firstCell.center());
        const QPoint to = list->viewport()->mapToGlobal(
            QPoint(lastCell.center().x(), lastCell.bottom() + lastCell.height()));
        EXPECT_LT(to.y(), list->viewport()->mapToGlobal(list->viewport()->rect().bottomLeft()).y())
            << "the list has room below its last row";
        Steps steps;
        steps.xdotool("press on the first row", mouseTo(from) << "mousedown"
                                                              << "1");
        constexpr int kMoves = 6;
        for (int i = 1; i <= kMoves; ++i) {
            steps.xdotool("move " + std::to_string(i), mouseTo(from + (to - from) * i / kMoves));
        }
        steps.xdotool("release below the last row", {"mouseup", "1"});
        return steps.run();
    };

    ASSERT_EQ(dragFirstRowToTheEnd(), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowFiles().front() != first; }, 3000));
    EXPECT_EQ(rowFiles(), (std::vector<std::string>{second, longer, first}));
    EXPECT_EQ(list->item(2, 0)->text().toStdString(), first);

    // A run, held on the long row.
    MessageAnswerer answers;
    form->EditOutputFolder.setText(out.path().string());
    chooseProfile(kMp4);
    form->ButtonConvert.userClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PauseConversion1.visible(); }, 5000));
    form->PauseConversion1.userClick();
    ASSERT_TRUE(form->ResumeConversion1.visible()) << "the run is paused, not over";
    const std::vector<std::string> during = rowFiles();
    ASSERT_EQ(dragFirstRowToTheEnd(), "");
    QTest::qWait(0);
    EXPECT_EQ(rowFiles(), during);
    EXPECT_EQ(list->item(0, 0)->text().toStdString(), during.front());

    form->ButtonStopConvert.userClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ButtonConvert.enabled(); }, 30000));
}

// On each screen size and scale (one ctest entry each): the window lies within the screen, every
// control can be brought into view, the normal case keeps its size and a larger window has a
// larger list.
TEST_F(X11Test, ScreenAndScaleEveryControlCanBeSeen) {
    startProgram();
    if (HasFatalFailure()) {
        return;
    }
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QRect desk = screen->geometry();
    std::cout << "screen " << desk.width() << "x" << desk.height() << " (logical) at scale "
              << window->devicePixelRatio() << "\n";
    // The window may move into the screen once the window manager has framed it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.contains(window->frameGeometry()); }, 10000));
    QCoreApplication::sendPostedEvents();
    saveScreen(QStringLiteral("main_window"));

    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(desk.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " "
                                      << frame.width() << "x" << frame.height();

    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("ClientScroll"));
    ASSERT_NE(scroll, nullptr) << "the client area scrolls inside ClientScroll";
    EXPECT_EQ(scroll->widget(), window->client());
    QWidget* viewport = scroll->viewport();
    for (window::Control* model : form->controls()) {
        QWidget* widget = window->controlWidget(model->name());
        if (!widget || !widget->isVisibleTo(window)) {
            continue;
        }
        const bool scrolled = scroll->widget()->isAncestorOf(widget);
        if (scrolled) {
            // The whole control, or its start where it is larger than the view, as
            // ensureWidgetVisible brings it (which shows only a line edit's text cursor).
            const QRect inArea(widget->mapTo(scroll->widget(), QPoint(0, 0)), widget->size());
            const auto bring = [](QScrollBar* bar, int start, int length, int viewLength) {
                if (length > viewLength || start < bar->value()) {
                    bar->setValue(start);
                } else if (start + length > bar->value() + viewLength) {
                    bar->setValue(start + length - viewLength);
                }
            };
            bring(scroll->horizontalScrollBar(), inArea.x(), inArea.width(), viewport->width());
            bring(scroll->verticalScrollBar(), inArea.y(), inArea.height(), viewport->height());
        }
        const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        if (!scrolled) {
            EXPECT_TRUE(desk.contains(rect)) << model->name();
            continue;
        }
        // Where the control is larger than the view, the view shows a part of it and nothing else.
        const QRect view(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        const auto within = [](int start, int length, int viewStart, int viewLength) {
            return length <= viewLength
                       ? start >= viewStart && start + length <= viewStart + viewLength
                       : start <= viewStart && start + length >= viewStart + viewLength;
        };
        EXPECT_TRUE(within(rect.x(), rect.width(), view.x(), view.width()) &&
                    within(rect.y(), rect.height(), view.y(), view.height()))
            << model->name() << " at " << rect.x() << "," << rect.y() << " " << rect.width() << "x"
            << rect.height() << "; view " << view.x() << "," << view.y() << " " << view.width()
            << "x" << view.height();
        EXPECT_TRUE(desk.contains(rect & view)) << model->name();
    }

    if (desk.size() == QSize(1600, 1000) && window->devicePixelRatio() == 1.0) {
        EXPECT_EQ(window->client()->size(), QSize(789, 553));
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    }

    // Where the window scrolls, the wheel over a box without the focus scrolls the window and
    // leaves the box's choice as it was.
    if (scroll->verticalScrollBar()->isVisible()) {
        auto* formats = control<QComboBox>("ComboOutputFormat");
        ASSERT_NE(formats, nullptr);
        scroll->horizontalScrollBar()->setValue(0);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        scroll->ensureWidgetVisible(formats, 0, 0);
        control("ButtonAddFile")->setFocus(Qt::OtherFocusReason);
        const int before = scroll->verticalScrollBar()->value();
        ASSERT_GT(before, 0);
        const int chosen = form->ComboOutputFormat.itemIndex();
        const std::string wheel =
            Steps()
                .xdotool("point at Output Format",
                         mouseTo(formats->mapToGlobal(formats->rect().center())))
                .xdotool("turn the wheel up", {"click", "--repeat", "3", "4"})
                .until("the window scrolls",
                       [&] { return scroll->verticalScrollBar()->value() < before; })
                .run();
        EXPECT_EQ(wheel, "");
        EXPECT_EQ(form->ComboOutputFormat.itemIndex(), chosen);
    }

    // A larger window, where the screen has room for it: the list grows and the controls below
    // it move down with its bottom edge.
    constexpr int kMore = 80;
    if (!desk.contains(frame.adjusted(0, 0, kMore, kMore))) {
        return;
    }
    scroll->horizontalScrollBar()->setValue(0);
    scroll->verticalScrollBar()->setValue(0);
    auto* list = control("ListView1");
    ASSERT_NE(list, nullptr);
    const QRect listBefore = list->geometry();
    std::vector<std::pair<QWidget*, int>> below;
    for (window::Control* model : form->controls()) {
        QWidget* widget = window->controlWidget(model->name());
        if (widget && widget->isVisibleTo(window) &&
            widget->parentWidget() == list->parentWidget() &&
            widget->geometry().top() > listBefore.bottom()) {
            below.emplace_back(widget, widget->geometry().top());
        }
    }
    const std::string failure =
        Steps()
            .xdotool("make the window larger",
                     {"windowsize", QString::number(window->winId()),
                      native(window->width() + kMore), native(window->height() + kMore)})
            .until("the list grows", [&] { return list->height() > listBefore.height(); })
            .run();
    EXPECT_EQ(failure, "");
    const int grown = list->geometry().bottom() - listBefore.bottom();
    EXPECT_GT(list->width(), listBefore.width());
    for (const auto& [widget, top] : below) {
        EXPECT_EQ(widget->geometry().top(), top + grown) << widget->objectName().toStdString();
    }
    saveScreen(QStringLiteral("main_window_larger"));
}

// Keys that open menus and move through lists, as the keyboard sends them.
TEST_F(X11Test, KeysOpenTheMenusAndTheContextMenu) {
    TempDir media;
    const std::string clip = makeClip(media.path().string(), "clip.avi");
    startProgram();
    if (HasFatalFailure()) {
        return;
    }
    addFiles({clip});
    auto* list = control<QTableWidget>("ListView1");
    ASSERT_NE(list, nullptr);

    struct Case {
        const char* keys;
        const char* focus;  // the control that has the focus; null for the window as it is
        const char* menu;   // the objectName of the menu that opens
    };
    const Case cases[] = {
        {"alt+f", nullptr, "File1"},
        {"alt+o", nullptr, "Options1"},
        {"alt+h", nullptr, "Help1"},
        {"shift+F10", "ListView1", "PopupListView1"},
        {"Menu", "ListView1", "PopupListView1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        if (c.focus) {
            form->ListView1.setSelectedIndex(0);
            control(c.focus)->setFocus(Qt::OtherFocusReason);
        }
        QString opened;
        QRect where;
        const std::string failure =
            Steps()
                .key(QString::fromLatin1(c.keys))
                .until(
                    "a menu opens",
                    [&] {
                        QWidget* popup = QApplication::activePopupWidget();
                        if (popup) {
                            opened = popup->objectName();
                            where = popup->geometry();
                        }
                        return popup != nullptr;
                    },
                    3000)
                .key(QStringLiteral("Escape"))
                .until("the menu closes", [] { return !QApplication::activePopupWidget(); })
                .run();
        EXPECT_EQ(failure, "");
        EXPECT_EQ(opened.toStdString(), c.menu);
        if (c.focus && failure.empty()) {
            // The context menu opens at the selected row.
            const QRect row = list->visualItemRect(list->item(0, 0));
            const int top = list->viewport()->mapToGlobal(row.topLeft()).y();
            EXPECT_LE(where.top(), top + 2 * row.height());
            EXPECT_GE(where.top(), top - row.height());
        }
        // A second Escape leaves the menu bar.
        Steps().key(QStringLiteral("Escape")).run();
    }
}

TEST_F(X11Test, UpAndDownInTheOutputFormatListPassOverSeparatorLines) {
    startProgram();
    if (HasFatalFailure()) {
        return;
    }
    auto* combo = control<QComboBox>("ComboOutputFormat");
    ASSERT_NE(combo, nullptr);
    const auto& items = form->ComboOutputFormat.items();
    std::vector<int> separators;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == profiles::kSeparatorLine) {
            separators.push_back(static_cast<int>(i));
        }
    }
    ASSERT_FALSE(separators.empty());
    for (const int separator : separators) {
        SCOPED_TRACE(items[static_cast<std::size_t>(separator) - 1]);
        form->ComboOutputFormat.userSelect(separator - 1);
        combo->setFocus(Qt::OtherFocusReason);
        const int index = separator - 1;
        int afterDown = -1;
        int afterUp = -1;
        const std::string failure =
            Steps()
                .until("the list has the focus", [&] { return combo->hasFocus(); })
                .key(QStringLiteral("Down"))
                .until("Down moves", [&] { return form->ComboOutputFormat.itemIndex() != index; })
                .act("", [&] { afterDown = form->ComboOutputFormat.itemIndex(); })
                .key(QStringLiteral("Up"))
                .until("Up moves", [&] { return form->ComboOutputFormat.itemIndex() != afterDown; })
                .act("", [&] { afterUp = form->ComboOutputFormat.itemIndex(); })
                .run();
        EXPECT_EQ(failure, "");
        EXPECT_EQ(afterDown, separator + 1);
        EXPECT_EQ(afterUp, separator - 1);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list stays closed";
    }
}

// Whether two images of `widget` differ, apart from where its Tab stops are (a container's image
// holds its controls, whose focus changes with it).
bool differsAroundTabStops(const QWidget& widget, const QImage& one, const QImage& other) {
    if (one.size() != other.size()) {
        return true;
    }
    std::vector<QRect> stops;
    const qreal ratio = one.devicePixelRatio();
    for (const QWidget* child : widget.findChildren<QWidget*>()) {
        if (child->isVisible() && (child->focusPolicy() & Qt::TabFocus)) {
            const QRect rect(child->mapTo(&widget, QPoint(0, 0)), child->size());
            stops.emplace_back(
                QPoint(qFloor(rect.x() * ratio), qFloor(rect.y() * ratio)),
                QPoint(qCeil((rect.right() + 1) * ratio), qCeil((rect.bottom() + 1) * ratio)));
        }
    }
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            if (one.pixel(x, y) != other.pixel(x, y) &&
                std::none_of(stops.begin(), stops.end(),
                             [&](const QRect& stop) { return stop.contains(x, y); })) {
                return true;
            }
        }
    }
    return false;
}

// Tab goes through every control that takes the focus, and each looks different while it has it.
TEST_F(X11Test, TabReachesEveryControlAndEachShowsItsFocus) {
    TempDir media;
    const std::string clip = makeClip(media.path().string(), "clip.avi");
    startProgram();
    if (HasFatalFailure()) {
        return;
    }
    addFiles({clip});
    form->ListView1.setSelectedIndex(0);

    std::vector<QWidget*> expected;
    for (window::Control* model : form->controls()) {
        QWidget* widget = window->controlWidget(model->name());
        if (widget && widget->isVisibleTo(window) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus)) {
            expected.push_back(widget);
        }
    }
    ASSERT_GE(expected.size(), 5u);

    // Each control as it looks with the focus, and then once the next one has it. Enough
    // presses to go round once and come back to the first.
    struct Seen {
        QWidget* widget;
        QImage focused;
        QImage after;
    };
    std::vector<Seen> seen;
    QWidget* before = nullptr;
    Steps steps;
    for (std::size_t i = 0; i < expected.size() + 6; ++i) {
        steps.act("", [&] { before = QApplication::focusWidget(); })
            .key(QStringLiteral("Tab"))
            .until(
                "Tab moves the focus", [&] { return QApplication::focusWidget() != before; }, 2000)
            .act("", [&] {
                QWidget* now = QApplication::focusWidget();
                if (!seen.empty() && seen.back().after.isNull()) {
                    seen.back().after = seen.back().widget->grab().toImage();
                }
                if (now && std::none_of(seen.begin(), seen.end(),
                                        [&](const Seen& s) { return s.widget == now; })) {
                    seen.push_back({now, now->grab().toImage(), {}});
                }
            });
    }
    ASSERT_EQ(steps.run(), "");

    for (QWidget* widget : expected) {
        const auto found = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) {
            return widget->isAncestorOf(s.widget) || s.widget == widget;
        });
        EXPECT_NE(found, seen.end()) << "Tab never reaches " << widget->objectName().toStdString();
    }
    for (const Seen& s : seen) {
        EXPECT_TRUE(window->isAncestorOf(s.widget)) << s.widget->objectName().toStdString();
        EXPECT_FALSE(s.after.isNull())
            << "Tab never leaves " << s.widget->objectName().toStdString();
        EXPECT_TRUE(differsAroundTabStops(*s.widget, s.focused, s.after))
            << s.widget->objectName().toStdString() << " looks the same with the focus";
    }
}

// The whole job with the keyboard alone: add two files through the file dialog, choose a profile
// and the output folder, convert, and read why the row that failed did.
TEST_F(X11Test, TheWholeJobWithTheKeyboardAlone) {
    TempDir media;
    TempDir out;
    const std::string good = makeClip(media.path().string(), "holiday.avi");
    const std::string gone = makeClip(media.path().string(), "gone.avi");
    startProgram();
    if (HasFatalFailure()) {
        return;
    }
    QWidget* addButton = control("ButtonAddFile");
    QWidget* folderButton = control("ButtonBrowseForFolder");
    QWidget* convertButton = control("ButtonConvert");
    auto* combo = control<QComboBox>("ComboOutputFormat");
    auto* list = control<QTableWidget>("ListView1");
    ASSERT_TRUE(addButton && folderButton && convertButton && combo && list);
    const auto focusIs = [](QWidget* widget) {
        return [widget] { return QApplication::focusWidget() == widget; };
    };
    const auto fileDialog = [] {
        return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    };
    const auto typeIntoFileDialog = [&](Steps& steps, const std::string& path) {
        steps
            .until("the file dialog opens with its name field focused",
                   [&] {
                       return fileDialog() && qobject_cast<QLineEdit*>(QApplication::focusWidget());
                   })
            .type(QString::fromStdString(path))
            // A first Return may only take the completion the field offers.
            .pressUntil(
                "Return closes the file dialog", QStringLiteral("Return"),
                [&] { return !fileDialog(); }, 3);
    };
    const auto& formats = form->ComboOutputFormat.items();
    const int mp4 =
        static_cast<int>(std::find(formats.begin(), formats.end(), kMp4) - formats.begin());
    ASSERT_LT(mp4, static_cast<int>(formats.size()));
    std::string finalMessage;
    std::string reasonShown;
    QMessageBox* box = nullptr;

    Steps steps;
    for (const std::string& path : {good, gone}) {
        steps.pressUntil("Tab to Add Files", QStringLiteral("Tab"), focusIs(addButton), 30)
            .key(QStringLiteral("space"));
        typeIntoFileDialog(steps, path);
    }
    steps
        .until(
            "both rows are in",
            [&] { return form->ListView1.count() == 2 && !form->AddFileInProgress; }, 30000)
        .pressUntil("Tab to Output Format", QStringLiteral("Tab"), focusIs(combo), 30)
        .pressUntil(
            "Down to MP4", QStringLiteral("Down"),
            [&] { return form->ComboOutputFormat.itemIndex() == mp4; }, 30)
        .pressUntil("Tab to the folder button", QStringLiteral("Tab"), focusIs(folderButton), 30)
        .key(QStringLiteral("space"));
    typeIntoFileDialog(steps, out.path().string());
    steps
        .until("the output folder is chosen",
               [&] {
                   std::error_code error;
                   return std::filesystem::equivalent(form->EditOutputFolder.text(), out.path(),
                                                      error);
               })
        // The second source goes away before the run: its row fails.
        .act("remove a source", [&] { std::filesystem::remove(gone); })
        .pressUntil("Tab to Convert Now !", QStringLiteral("Tab"), focusIs(convertButton), 30)
        .key(QStringLiteral("space"))
        .until(
            "the run ends with a message",
            [&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); },
            120000)
        .act("read the message", [&] { finalMessage = box->text().toStdString(); })
        .key(QStringLiteral("Return"))
        .until("the message closes", [&] { return !QApplication::activeModalWidget(); })
        .pressUntil("Tab to the list", QStringLiteral("Tab"), focusIs(list), 30)
        .pressUntil(
            "Down to the failed row", QStringLiteral("Down"),
            [&] { return form->ListView1.selectedIndex() == 1; }, 3)
        // Return on the row says why it failed, as a double click does.
        .key(QStringLiteral("Return"))
        .until(
            "the reason shows",
            [&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); })
        .act("read the reason", [&] { reasonShown = box->text().toStdString(); })
        .key(QStringLiteral("Return"))
        .until("the reason closes", [&] { return !QApplication::activeModalWidget(); });
    ASSERT_EQ(steps.run(), "");
    saveScreen(QStringLiteral("keyboard_job_done"));

    EXPECT_EQ(finalMessage, "All Conversions Completed");
    ASSERT_EQ(rowFiles(), (std::vector<std::string>{good, gone}));
    EXPECT_EQ(list->item(0, 5)->text(), QStringLiteral("Done"));
    EXPECT_EQ(list->item(1, 5)->text(), QStringLiteral("Fail"));
    EXPECT_TRUE(std::filesystem::exists(out.file("holiday.mp4")));
    const std::string reason = form->ListView1.item(1).reason;
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(reasonShown, reason);

    // What a screen reader reads for the focused row: its cell, with the reason as description.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(table, nullptr);
    QAccessibleInterface* cell = table->focusChild();
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->state().focused);
    EXPECT_NE(cell->text(QAccessible::Description).toStdString().find(reason), std::string::npos)
        << cell->text(QAccessible::Description).toStdString();
}

}  // namespace
}  // namespace tavero::testing
