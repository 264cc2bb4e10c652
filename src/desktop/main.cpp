// Tavero, the desktop program: the Qt platform, the engine module, the application and its windows.
#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <memory>

#include "app/application.h"
#include "desktop/form_windows.h"
#include "desktop/qt_platform.h"
#include "desktop/qt_settings.h"
#include "engine/module.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavero"));
    QApplication::setOrganizationName(QStringLiteral("MARVEX"));
    // The application decides when it ends, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("video-x-generic"),
                         QApplication::style()->standardIcon(QStyle::SP_MediaPlay)));

    using namespace tavero;
    desktop::QtEventLoop loop;
    desktop::QtDialogs dialogs;
    desktop::QtShell shell;
    desktop::QtSystemInfo system;
    desktop::QtSettingsBackend settings;
    platform::Platform platform{loop, dialogs, shell, settings, system};

    auto library = std::make_shared<engine::EngineLibrary>();
    engine::ModuleEncoder encoder(library, loop);
    engine::ModuleDecoder decoder(library);

    app::Application app(platform, encoder, decoder);
    if (!app.Initialize()) {
        return app.exitCode();
    }

    desktop::MainWindow mainWindow(app.form1(), {app.hintPause()});
    desktop::FormDialog optionsDialog(app.form4(), app.form4().controls(), &mainWindow);
    desktop::FormDialog aboutBox(app.formAbout(), app.formAbout().controls(), &mainWindow);
    dialogs.setOwner(&mainWindow);
    mainWindow.onCloseRequest = [&app] { app.RequestClose(); };

    return app.Run();
}
