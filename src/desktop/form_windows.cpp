#include "desktop/form_windows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

#include "desktop/qt_text.h"
#include "desktop/shortcuts.h"

namespace tavero::desktop {

namespace {

// Moves a window so that it is centred on `over`, or on its screen without one.
void centre(QWidget& window, const QWidget* over) {
    QRect area;
    if (over && over->isVisible()) {
        area = over->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

// The client area: never smaller than the layout, so that a smaller window scrolls it; the room
// of a larger one goes to the file list.
class ClientArea : public QWidget {
  public:
    ClientArea(QWidget* parent, std::function<void(QSize)> grown)
        : QWidget(parent), grown_(std::move(grown)) {}

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        grown_(event->size() - minimumSize());
    }

  private:
    std::function<void(QSize)> grown_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

MainWindow::MainWindow(window::TForm1& form, Options options) : form_(form) {
    setObjectName(qs(form.name()));
    // A title, a system menu and a minimise box, no maximise box. The window opens at the
    // layout's size where the screen has the room; the user may make it larger or smaller.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    menuBar()->setFont(modelFont(form.menuFontName, form.menuFontSize));
    menus_.fillMenuBar(*menuBar(), form.MainMenu1);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ClientScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The controls inside take the focus, not the area around them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    auto* area = new ClientArea(scroll_, [this, &form](QSize extra) {
        views_.growWith(form.ListView1.name(), form.clientWidth(), extra.width(), extra.height());
    });
    area->setObjectName(QStringLiteral("ClientArea"));
    area->setFont(modelFont(form.fontName(), form.fontSize()));
    area->setMinimumSize(form.clientWidth(), form.clientHeight());
    scroll_->setWidget(area);
    setCentralWidget(scroll_);

    ControlViews::Options viewOptions;
    viewOptions.hintDurationMs = options.hintDurationMs;
    viewOptions.findMenu = [&form](const std::string& name) -> window::TMenu* {
        return name == form.PopupListView1.name() ? &form.PopupListView1 : nullptr;
    };
    views_.build(form.controls(), area, viewOptions);
    addMainWindowShortcuts(*this, views_.widget(form.ListView1.name()), form);

    subscription_ = form.subscribe([this] { follow(); });
    follow();
}

MainWindow::~MainWindow() {
    form_.unsubscribe(subscription_);
}

QSize MainWindow::layoutSize() const {
    return QSize(form_.clientWidth(), form_.clientHeight() + menuBar()->sizeHint().height());
}

void MainWindow::fitScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QScopedValueRollback<bool> fitting(fitting_, true);
    if (!isVisible()) {
        // The frame is not known before the window manager has framed the window: leave room
        // for a usual one. Platforms without a window manager add none.
        const QString platform = QGuiApplication::platformName();
        const bool framed =
            platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
        const QSize decoration =
            framed ? QSize(2 * kFrameGuess, 2 * kFrameGuess + kTitleGuess) : QSize(0, 0);
        fittedSize_ = layoutSize().boundedTo(area.size() - decoration);
        resize(fittedSize_);
        framePending_ = framed;
        return;
    }
    // Once framed, once: the true frame may leave a little more room, or a little less, than
    // the guess did. A size the user chose meanwhile is theirs.
    const QSize decoration = frameGeometry().size() - geometry().size();
    if (framePending_ && !decoration.isEmpty()) {
        framePending_ = false;
        if (size() == fittedSize_) {
            fittedSize_ = layoutSize().boundedTo(area.size() - decoration);
            resize(fittedSize_);
        }
    }
    QRect frame = frameGeometry();
    frame.moveLeft(std::clamp(frame.left(), area.left(),
                              std::max(area.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), area.top(),
                             std::max(area.top(), area.bottom() - frame.height() + 1)));
    if (frame.topLeft() != frameGeometry().topLeft()) {
        move(frame.topLeft());
    }
}

void MainWindow::follow() {
    setWindowTitle(qs(form_.caption()));
    if (form_.visible() && !isVisible()) {
        fitScreen();
        centre(*this, nullptr);
        show();
        // The window manager frames the window a moment after it is shown (moveEvent).
        framingEnds_ = std::chrono::steady_clock::now() + kFramingTime;
        QTimer::singleShot(0, this, [this] { fitScreen(); });
    } else if (!form_.visible() && isVisible()) {
        hide();
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (!fitting_ && std::chrono::steady_clock::now() < framingEnds_) {
        fitScreen();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!fitting_ && framePending_ && std::chrono::steady_clock::now() < framingEnds_) {
        fitScreen();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The model closes the window by hiding it, or refuses by doing nothing.
    event->ignore();
    if (onCloseRequest) {
        onCloseRequest();
    } else {
        form_.Hide();
    }
}

// ---------------------------------------------------------------------------------------------

FormDialog::FormDialog(window::TForm& form, const std::vector<window::Control*>& controls,
                       QWidget* owner)
    : QDialog(owner), form_(form) {
    setObjectName(qs(form.name()));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (form.stayOnTop()) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    setWindowFlags(flags);
    setModal(false);
    setSizeGripEnabled(false);
    setFont(modelFont(form.fontName(), form.fontSize()));
    setFixedSize(form.clientWidth(), form.clientHeight());

    views_.build(controls, this, {});

    form.showModalHandler = [this] { runModal(); };
    subscription_ = form.subscribe([this] { follow(); });
    follow();
}

FormDialog::~FormDialog() {
    form_.showModalHandler = nullptr;
    form_.unsubscribe(subscription_);
}

void FormDialog::follow() {
    setWindowTitle(qs(form_.caption()));
    if (form_.visible() && !isVisible() && !modal_) {
        centre(*this, parentWidget());
        show();
    } else if (!form_.visible() && isVisible()) {
        if (modal_) {
            done(QDialog::Rejected);
        } else {
            hide();
        }
    }
}

void FormDialog::runModal() {
    modal_ = true;
    form_.Show();
    centre(*this, parentWidget());
    exec();
    modal_ = false;
    form_.Hide();
}

void FormDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    form_.Hide();
}

void FormDialog::reject() {
    // Escape closes the dialog as the close button does.
    form_.Hide();
    if (isVisible()) {
        QDialog::reject();
    }
}

}  // namespace tavero::desktop
