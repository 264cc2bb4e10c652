#include "desktop/form_windows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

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

}  // namespace

// ---------------------------------------------------------------------------------------------

MainWindow::MainWindow(window::TForm1& form, Options options) : form_(form) {
    setObjectName(qs(form.name()));
    // Fixed size: a title, a system menu and a minimise box, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    menuBar()->setFont(modelFont(form.menuFontName, form.menuFontSize));
    menus_.fillMenuBar(*menuBar(), form.MainMenu1);

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("ClientArea"));
    area->setFont(modelFont(form.fontName(), form.fontSize()));
    area->setFixedSize(form.clientWidth(), form.clientHeight());
    setCentralWidget(area);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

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

void MainWindow::follow() {
    setWindowTitle(qs(form_.caption()));
    if (form_.visible() && !isVisible()) {
        adjustSize();
        centre(*this, nullptr);
        show();
    } else if (!form_.visible() && isVisible()) {
        hide();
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
