// Tavero, the desktop program: the Qt platform, the engine module, the application and its windows.
#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <memory>

#include "app/application.h"
#include "desktop/form_windows.h"
#include "desktop/qt_platform.h"
#include "engine/module.h"
#include "platform/platform.h"

#if __has_include("desktop/qt_settings.h")
#include "desktop/qt_settings.h"
#define TAVERO_HAS_QT_SETTINGS 1
#else
#define TAVERO_HAS_QT_SETTINGS 0
#endif

namespace {

#if !TAVERO_HAS_QT_SETTINGS
// Until the settings store is built in, the program runs as with an unreadable store: defaults
// at start, nothing written at the end.
class NoSettings : public tavero::platform::SettingsBackend {
  public:
    Status openKey(const std::string&) override { return Status::Failed; }
    Status readString(const std::string&, std::string&) override { return Status::Failed; }
    Status readInt(const std::string&, int32_t&) override { return Status::Failed; }
    Status writeString(const std::string&, const std::string&) override { return Status::Failed; }
    Status writeInt(const std::string&, int32_t) override { return Status::Failed; }
    Status closeKey() override { return Status::Failed; }
};
#endif

}  // namespace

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
#if TAVERO_HAS_QT_SETTINGS
    desktop::QtSettingsBackend settings;
#else
    NoSettings settings;
#endif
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
