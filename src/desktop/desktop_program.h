// The desktop program as a whole: the Qt platform, the engine module from the program's folder,
// the application and its three windows. main() starts it and runs it; tests start it the same
// way and drive it through the model.
//
// Construct after the QApplication, on its thread; destroy before it.
#pragma once

#include <QIcon>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/run_log_file.h"
#include "desktop/arriving_files.h"
#include "desktop/form_windows.h"
#include "desktop/qt_platform.h"
#include "desktop/qt_settings.h"
#include "desktop/single_instance.h"
#include "desktop/termination_watcher.h"
#include "engine/module.h"
#include "platform/platform.h"

namespace tavero::desktop {

// The program's icon in every size it ships.
QIcon programIcon();

// Sets the application's name, organisation, desktop entry and icon. Call once, right after the
// QApplication is made.
void setUpApplication();

class DesktopProgram {
  public:
    DesktopProgram();
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    // Start-up and the windows. False when the program must end at once with exitCode() (the
    // engine module is missing and the user has been told).
    bool start();
    // Shows the main window and runs until the program ends; the exit code.
    int run();
    int exitCode() const { return app_.exitCode(); }
    // From now on SIGTERM and SIGHUP end the program as Application::stopAndClose does, on the
    // user-interface thread: a run is stopped, its partial file finished as Stop leaves it, and
    // the settings are stored. main() calls it after start().
    void watchTerminationSignals();
    // Files and folders handed to the program (its command line, a file manager's "Open With"):
    // once run() has shown the window, they are added as files dropped onto the list are, through
    // the add run. Call after start(); nothing for an empty list.
    void addFilesWhenShown(std::vector<std::string> paths);
    // Later starts of the program for this user with files (see single_instance.h) hand them
    // to this window: they are added as files dropped onto the list are, once no run holds the
    // list, and the window comes to the front. Nothing without a usable `runtimeFolder`, or
    // where another program already serves it. Call after start().
    void serveLaterStarts(const std::string& runtimeFolder);

    app::Application& application() { return app_; }
    // Null before start() has succeeded.
    MainWindow* mainWindow() const { return mainWindow_.get(); }

  private:
    void bringWindowForward();

    QtEventLoop loop_;
    QtDialogs dialogs_;
    QtShell shell_;
    QtSystemInfo system_;
    QtSettingsBackend settings_;
    platform::Platform platform_{loop_, dialogs_, shell_, settings_, system_};
    std::shared_ptr<engine::EngineLibrary> library_ = std::make_shared<engine::EngineLibrary>();
    engine::ModuleEncoder encoder_{library_, loop_};
    engine::ModuleDecoder decoder_{library_};
    app::Application app_{platform_, encoder_, decoder_};
    app::RunLogFile runLog_ = app::RunLogFile::inFolder(app::defaultLogFolder());
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<FormDialog> optionsDialog_;
    std::unique_ptr<FormDialog> aboutBox_;
    std::unique_ptr<TerminationWatcher> terminationWatcher_;
    std::unique_ptr<ArrivingFiles> arrivingFiles_;
    // Goes before the files it hands on.
    std::unique_ptr<InstanceServer> instanceServer_;
};

}  // namespace tavero::desktop
