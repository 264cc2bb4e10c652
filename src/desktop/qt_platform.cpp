#include "desktop/qt_platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QOperatingSystemVersion>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <exception>

#include "desktop/qt_text.h"

namespace tavero::desktop {

namespace {

QString trimmed(const std::string& text) {
    return qs(text).trimmed();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Event loop

QtEventLoop::QtEventLoop() : timerOwner_(std::make_unique<QObject>()) {}

QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void QtEventLoop::invokeAndWait(std::function<void()> fn) {
    if (isUiThread()) {
        fn();
        return;
    }
    // An exception must not unwind through Qt's event loop: carry it back to the caller.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&fn, &failure] {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void QtEventLoop::processPendingEvents() {
    QCoreApplication::processEvents();
}

void QtEventLoop::waitForEvents(int maxMs) {
    // The timer only wakes the wait up; posted work and window events end it earlier.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(std::max(0, maxMs));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool QtEventLoop::isUiThread() const {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

platform::EventLoop::TimerId QtEventLoop::startTimer(int intervalMs, std::function<void()> tick) {
    auto* timer = new QTimer(timerOwner_.get());
    timer->setInterval(std::max(0, intervalMs));
    QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
    timer->start();
    const TimerId id = ++lastTimer_;
    timers_[id] = timer;
    return id;
}

void QtEventLoop::stopTimer(TimerId id) {
    const auto found = timers_.find(id);
    if (found == timers_.end()) {
        return;
    }
    auto* timer = static_cast<QTimer*>(found->second);
    timer->stop();
    // The tick that stops its own timer is still running: delete the timer afterwards.
    timer->deleteLater();
    timers_.erase(found);
}

int QtEventLoop::run() {
    return QCoreApplication::exec();
}

void QtEventLoop::quit(int exitCode) {
    QCoreApplication::exit(exitCode);
}

// ---------------------------------------------------------------------------------------------
// Dialogs

QStringList qtNameFilters(const std::string& filter) {
    QStringList parts = qs(filter).split(QLatin1Char('|'));
    // The filter closes with a "|": drop the empty tail.
    if (!parts.isEmpty() && parts.last().trimmed().isEmpty()) {
        parts.removeLast();
    }
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'))) {
            if (!pattern.trimmed().isEmpty()) {
                patterns << pattern.trimmed();
            }
        }
        result << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return result;
}

QWidget* QtDialogs::owner() const {
    return owner_ ? owner_.data() : QApplication::activeWindow();
}

void QtDialogs::messageBox(const std::string& text, const std::string& caption,
                           platform::MessageIcon icon) {
    QMessageBox::Icon qtIcon = QMessageBox::Information;
    switch (icon) {
        case platform::MessageIcon::Information:
            qtIcon = QMessageBox::Information;
            break;
        case platform::MessageIcon::Question:
            qtIcon = QMessageBox::Question;
            break;
        case platform::MessageIcon::Warning:
            qtIcon = QMessageBox::Warning;
            break;
        case platform::MessageIcon::Error:
            qtIcon = QMessageBox::Critical;
            break;
    }
    QMessageBox box(qtIcon, qs(caption), qs(text), QMessageBox::Ok, owner());
    box.exec();
}

bool QtDialogs::askYesNo(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, qs(caption), qs(text),
                    QMessageBox::Yes | QMessageBox::No, owner());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

namespace {

// Opens a file dialog no larger than the screen's free area, whatever the scale: its buttons and
// its type list stay within reach. A window manager's frame is left room for.
int runWithinScreen(QFileDialog& dialog) {
    dialog.ensurePolished();
    QSize size = dialog.sizeHint();
    if (const QScreen* screen =
            dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen()) {
        constexpr int kFrameRoom = 48;
        size =
            size.boundedTo(screen->availableGeometry().size() - QSize(kFrameRoom / 4, kFrameRoom));
    }
    dialog.resize(size.expandedTo(dialog.minimumSizeHint()));
    return dialog.exec();
}

}  // namespace

std::optional<std::vector<std::string>> QtDialogs::openFiles(
    const platform::OpenFilesRequest& request) {
    QFileDialog dialog(owner());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (request.multiSelect) {
        dialog.setFileMode(QFileDialog::ExistingFiles);
    } else {
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
    }
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const qsizetype index = request.filterIndex - 1;
        dialog.selectNameFilter(filters[index >= 0 && index < filters.size() ? index : 0]);
    }
    dialog.setSizeGripEnabled(request.resizable);
    if (runWithinScreen(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    for (const QString& path : dialog.selectedFiles()) {
        paths.push_back(QDir::toNativeSeparators(path).toStdString());
    }
    return paths;
}

std::optional<std::string> QtDialogs::pickFolder(const platform::FolderRequest& request) {
    QFileDialog dialog(owner(), qs(request.headline));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    const QFileInfo preselect(trimmed(request.preselect));
    if (!request.preselect.empty() && preselect.isDir()) {
        dialog.setDirectory(preselect.absoluteFilePath());
    } else {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        dialog.setDirectory(QFileInfo(desktop).isDir() ? desktop : QDir::homePath());
    }
    if (runWithinScreen(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
}

// ---------------------------------------------------------------------------------------------
// Shell and system

QtShell::QtShell() : trayOwner_(std::make_unique<QObject>()) {}

QtShell::~QtShell() = default;

void QtShell::notify(const std::string& title, const std::string& text) {
    if (window_ && QApplication::activeWindow() != nullptr) {
        return;
    }
    ++notices_;
    if (window_) {
        QApplication::alert(window_->window());
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    // A tray icon only for as long as the bubble is up.
    constexpr int kShownMs = 10000;
    auto* tray = trayOwner_->findChild<QSystemTrayIcon*>();
    if (!tray) {
        tray = new QSystemTrayIcon(QApplication::windowIcon(), trayOwner_.get());
        tray->setToolTip(QApplication::applicationName());
        QObject::connect(tray, &QSystemTrayIcon::messageClicked, tray, [this, tray] {
            tray->hide();
            if (window_) {
                window_->window()->raise();
                window_->window()->activateWindow();
            }
        });
    }
    tray->show();
    tray->showMessage(qs(title), qs(text), QSystemTrayIcon::Information, kShownMs);
    QTimer::singleShot(kShownMs + 2000, tray, [tray] { tray->hide(); });
}

QUrl shellUrl(const QString& target, platform::OpenTarget kind) {
    if (kind == platform::OpenTarget::Address) {
        return QUrl(target);
    }
    // A path is a local file whatever it contains (':', '#', '%', '?'); a relative one is taken
    // from the current folder, as the opener's own folder may be another.
    return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
}

bool QtShell::open(const std::string& target, platform::OpenTarget kind) {
    return QDesktopServices::openUrl(shellUrl(qs(target), kind));
}

std::string QtSystemInfo::programFolder() const {
    return (QCoreApplication::applicationDirPath() + QLatin1Char('/')).toStdString();
}

char QtSystemInfo::decimalSeparator() const {
    const QString separator = QLocale().decimalPoint();
    if (separator.size() == 1 && separator[0].unicode() < 0x80) {
        return static_cast<char>(separator[0].unicode());
    }
    return '.';
}

int QtSystemInfo::windowsMajorVersion() const {
#if defined(Q_OS_WIN)
    return QOperatingSystemVersion::current().majorVersion();
#else
    return 0;
#endif
}

bool QtSystemInfo::hasScreenFont(const std::string& family) const {
    return QFontDatabase::families().contains(qs(family), Qt::CaseInsensitive);
}

}  // namespace tavero::desktop
