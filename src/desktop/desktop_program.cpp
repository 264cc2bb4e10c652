#include "desktop/desktop_program.h"

#include <QApplication>

namespace tavero::desktop {

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/tavero/icons/tavero-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

void setUpApplication() {
    QApplication::setApplicationName(QStringLiteral("Tavero"));
    QApplication::setOrganizationName(QStringLiteral("MARVEX"));
    // Ties the windows to the installed desktop entry (its name and icon in docks and task bars).
    QGuiApplication::setDesktopFileName(QStringLiteral("tavero"));
    // The application decides when it ends, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(programIcon());
}

DesktopProgram::DesktopProgram() = default;

DesktopProgram::~DesktopProgram() {
    dialogs_.setOwner(nullptr);
}

bool DesktopProgram::start() {
    if (!app_.Initialize()) {
        return false;
    }
    app_.form1().runLog = &runLog_;
    // Rows converting side by side each get an encoder of their own from the same module.
    app_.form1().createEncoder = [this]() -> std::unique_ptr<engine::TFFEncoder> {
        auto encoder = std::make_unique<engine::ModuleEncoder>(library_, loop_);
        if (!encoder->LoadAVLib(system_.programFolder())) {
            return nullptr;
        }
        return encoder;
    };
    mainWindow_ = std::make_unique<MainWindow>(app_.form1(), MainWindow::Options{app_.hintPause()});
    optionsDialog_ =
        std::make_unique<FormDialog>(app_.form4(), app_.form4().controls(), mainWindow_.get());
    aboutBox_ = std::make_unique<FormDialog>(app_.formAbout(), app_.formAbout().controls(),
                                             mainWindow_.get());
    dialogs_.setOwner(mainWindow_.get());
    shell_.setWindow(mainWindow_.get());
    mainWindow_->onCloseRequest = [this] { app_.requestClose(); };
    return true;
}

void DesktopProgram::watchTerminationSignals() {
    terminationWatcher_ = std::make_unique<TerminationWatcher>([this] { app_.stopAndClose(); });
}

void DesktopProgram::addFilesWhenShown(std::vector<std::string> paths) {
    if (paths.empty()) {
        return;
    }
    // Posted now, handled once the loop runs: after the window shows and its format's panel is
    // applied, as a drop would be.
    platform_.loop.post(
        [this, paths = std::move(paths)] { app_.form1().ListView1.userDropFiles(paths); });
}

void DesktopProgram::serveLaterStarts(const std::string& runtimeFolder) {
    arrivingFiles_ = std::make_unique<ArrivingFiles>(app_.form1(), platform_.loop);
    instanceServer_ = InstanceServer::listen(runtimeFolder, [this](std::vector<std::string> paths) {
        arrivingFiles_->add(std::move(paths));
        bringWindowForward();
    });
    if (!instanceServer_) {
        arrivingFiles_.reset();
    }
}

void DesktopProgram::bringWindowForward() {
    // Before run() the window is not shown yet; run() shows it.
    if (!mainWindow_ || !mainWindow_->isVisible()) {
        return;
    }
    mainWindow_->setWindowState((mainWindow_->windowState() & ~Qt::WindowMinimized) |
                                Qt::WindowActive);
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

int DesktopProgram::run() {
    return app_.Run();
}

}  // namespace tavero::desktop
