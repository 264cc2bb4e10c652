// The application object: start-up in its fixed order, the main window's own events (show, close
// query, close) and File > Exit. Every control event is connected to its handler here, so the
// front ends and the tests run the same code.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "platform/platform.h"
#include "window/forms.h"

namespace tavero::app {

// The help file's name in the program folder: compiled help on Windows, HTML elsewhere.
std::string helpFileName();

// True when the system is Windows 6.0 or later.
bool IsWindowsVistaOrLater(const platform::SystemInfo& system);
// The window font rule: on Windows 6.0 and later a base font other than "Segoe UI" becomes
// "Segoe UI" one point larger, when that font is installed.
void ApplyVistaFont(window::TForm& form, const platform::SystemInfo& system);

class Application {
  public:
    // Options for front ends that read no stored settings (the command line).
    struct Options {
        bool useSettings = true;
    };

    Application(platform::Platform& platform, engine::TFFEncoder& encoder,
                engine::TFFDecoder& decoder, Options options);
    Application(platform::Platform& platform, engine::TFFEncoder& encoder,
                engine::TFFDecoder& decoder)
        : Application(platform, encoder, decoder, Options{}) {}
    ~Application();

    // Start-up up to the first showing of the main window. False when the engine is missing: the
    // message has been shown and the program must end with exitCode().
    bool Initialize();
    // Shows the main window (which applies the restored profile) and runs the event loop until the
    // application ends; returns the exit code.
    int Run();
    // The main window becomes visible: applies the selected profile.
    void FormShow();
    // The user asks to close the main window: allowed unless a row's task is being converted.
    // A refused close says why in the status bar's first panel (kStopBeforeClosing) until the
    // run's controls are unlocked again.
    bool FormCloseQuery();
    // The main window closes: stores the settings (failures are swallowed) and ends the program.
    void FormClose();
    // Asks to close the main window as the title-bar close button does; true when it closed.
    bool requestClose();
    // The program is asked to end from outside (the session ends, the terminal goes away): a run
    // going on stops as Stop answered Yes stops it, without the question, then the window closes
    // as FormClose closes it, storing the settings. The close query is not asked, since nothing
    // converts any more.
    void stopAndClose();
    // File > Exit: ends the program at once without storing the settings.
    void Exit1Click();

    window::TForm1& form1() { return *form1_; }
    window::TForm4& form4() { return *form4_; }
    window::TFormAbout& formAbout() { return *formAbout_; }
    bool hasForm4() const { return form4_ != nullptr; }
    bool hasFormAbout() const { return formAbout_ != nullptr; }
    platform::Platform& platform() { return platform_; }

    const std::string& title() const { return title_; }
    const std::string& helpFile() const { return helpFile_; }
    int hintPause() const { return hintPause_; }
    int exitCode() const { return exitCode_; }

    static constexpr const char* kStopBeforeClosing = "Stop the conversions before closing";

  private:
    void FormCreate();
    void connectHandlers();
    void terminate(int exitCode);
    void restoreStatusAfterRun();

    platform::Platform& platform_;
    engine::TFFEncoder& encoder_;
    engine::TFFDecoder& decoder_;
    Options options_;
    std::unique_ptr<window::TForm1> form1_;
    std::unique_ptr<window::TForm4> form4_;
    std::unique_ptr<window::TFormAbout> formAbout_;
    std::string title_;
    std::string helpFile_;
    int hintPause_ = 2500;
    bool librariesMissing_ = false;
    bool terminated_ = false;
    int exitCode_ = 0;
    // The first panel's text from before a refused close; shown again once the run is over.
    std::string statusBeforeRefusal_;
    bool closeRefused_ = false;
    int runEndSubscription_ = 0;
};

}  // namespace tavero::app
