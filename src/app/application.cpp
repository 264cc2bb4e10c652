#include "app/application.h"

#include <algorithm>
#include <cctype>

#include "app/help_links.h"
#include "app/options_dialog.h"
#include "app/output_links.h"
#include "app/row_details.h"
#include "app/settings_store.h"
#include "base/helpers.h"
#include "convert/device_limit_notice.h"
#include "convert/output_options.h"
#include "convert/queue.h"
#include "profiles/catalogue.h"
#include "sources/source_filter.h"
#include "sources/source_list.h"

namespace tavero::app {

namespace {}  // namespace

std::string helpFileName() {
#if defined(_WIN32)
    return "help.chm";
#else
    return "help.html";
#endif
}

bool IsWindowsVistaOrLater(const platform::SystemInfo& system) {
    return system.windowsMajorVersion() >= 6;
}

void ApplyVistaFont(window::TForm& form, const platform::SystemInfo& system) {
    if (IsWindowsVistaOrLater(system) && base::lower(form.fontName()) != "segoe ui" &&
        system.hasScreenFont("Segoe UI")) {
        form.setFont("Segoe UI", form.fontSize() + 1);
    }
}

Application::Application(platform::Platform& platform, engine::TFFEncoder& encoder,
                         engine::TFFDecoder& decoder, Options options)
    : platform_(platform), encoder_(encoder), decoder_(decoder), options_(options) {}

Application::~Application() {
    if (form1_) {
        form1_->TimerConvertAgain.attach(nullptr);
        form1_->ButtonConvert.unsubscribe(runEndSubscription_);
    }
}

bool Application::Initialize() {
    // 1. The application object.
    helpFile_ = helpFileName();
    title_ = "Tavero";
    // 2. The main window; its creation runs FormCreate.
    form1_ = std::make_unique<window::TForm1>();
    form1_->platform = &platform_;
    form1_->FFVCL = &encoder_;
    form1_->FFDecoder = &decoder_;
    form1_->TimerConvertAgain.attach(&platform_.loop);
    connectHandlers();
    FormCreate();
    if (librariesMissing_) {
        return false;
    }
    // 17. The About box.
    formAbout_ = std::make_unique<window::TFormAbout>();
    ApplyVistaFont(*formAbout_, platform_.system);
    form1_->FormAbout = formAbout_.get();
    // 18. The Additional Options dialog, which reads the stored settings.
    form4_ = std::make_unique<window::TForm4>();
    form1_->Form4 = form4_.get();
    ApplyVistaFont(*form4_, platform_.system);
    connectOptionsHandlers(*form1_, *form4_);
    connectHelpHandlers(*form1_, *formAbout_, helpFile_, platform_);
    if (options_.useSettings) {
        try {
            LoadSettings(*form1_, *form4_, platform_.settings);
        } catch (...) {
            // Start-up goes on with whatever was applied.
        }
    }
    return true;
}

void Application::FormCreate() {
    window::TForm1& form = *form1_;
    // 3. Menu font.
    form.menuFontName = "Tahoma";
    form.menuFontSize = 10;
    // 4. Font rule.
    if (IsWindowsVistaOrLater(platform_.system)) {
        ApplyVistaFont(form, platform_.system);
    }
    // 5. The open dialog's options and filter.
    form.OpenDialog1.options.hideReadOnly = true;
    form.OpenDialog1.options.fileMustExist = true;
    form.OpenDialog1.options.resizable = true;
    form.OpenDialog1.options.filter = sources::SourceFileFilter;
    // 6. The media engine.
    if (!encoder_.LoadAVLib(platform_.system.programFolder())) {
        platform_.dialogs.messageBox(convert::engineFailureMessage(encoder_.lastErrorMessage()),
                                     "Information", platform::MessageIcon::Information);
        librariesMissing_ = true;
        terminate(1);
        return;
    }
    // 7 to 10. Caption, hint pause, help file, fixed border.
    form.setCaption("Tavero");
    hintPause_ = 30000;
    helpFile_ = platform_.system.programFolder() + helpFileName();
    form.setBorder(window::TForm::Border::Single);
    // 11. Volume slider at 5, with its change event once.
    form.TrackBar1.setPosition(5);
    if (form.TrackBar1.OnChange) {
        form.TrackBar1.OnChange();
    }
    // 12. The output-format list. Its drop-down row count (26) and the aspect and letterbox
    // lists, first entry selected, already stand as the window's layout sets them.
    profiles::FillComboOutputFormat(form);
    // 16. The queue's timer starts disabled.
    form.TimerConvertAgain.setEnabled(false);
}

void Application::connectHandlers() {
    window::TForm1& form = *form1_;
    profiles::connectProfileHandlers(form);
    // After the profile handlers, whose panel changes it judges.
    convert::connectDeviceLimitNotice(form);
    sources::connectSourceHandlers(form);
    convert::connectConvertHandlers(form);
    connectOutputLinks(form);
    connectRowDetails(form);

    // Menu commands that duplicate a button act as a click on it.
    form.AddFiles1.OnClick = [&form] { form.ButtonAddFile.userClick(); };
    form.Convert1.OnClick = [&form] { form.ButtonConvert.userClick(); };
    form.ButtonStopSmall.OnClick = [&form] { form.ButtonStopConvert.userClick(); };
    form.Exit1.OnClick = [this] { Exit1Click(); };
    // Convert Now ! is locked for the whole run, between rows too, and unlocked when it ends.
    runEndSubscription_ = form.ButtonConvert.subscribe([this] { restoreStatusAfterRun(); });
}

int Application::Run() {
    if (terminated_) {
        return exitCode_;
    }
    form1_->Show();
    FormShow();
    if (terminated_) {
        return exitCode_;
    }
    return platform_.loop.run();
}

void Application::FormShow() {
    profiles::ComboOutputFormatChange(*form1_);
}

bool Application::FormCloseQuery() {
    if (!form1_->ConversionRunning) {
        return true;
    }
    window::TStatusBar& status = form1_->StatusBar1;
    if (!closeRefused_) {
        statusBeforeRefusal_ = status.panelText(0);
        closeRefused_ = true;
    }
    status.setPanelText(0, kStopBeforeClosing);
    return false;
}

void Application::restoreStatusAfterRun() {
    window::TForm1& form = *form1_;
    if (!closeRefused_ || !form.ButtonConvert.enabled()) {
        return;
    }
    closeRefused_ = false;
    // Only the refusal's own text is taken back.
    if (form.StatusBar1.panelText(0) == kStopBeforeClosing) {
        form.StatusBar1.setPanelText(0, statusBeforeRefusal_);
    }
}

void Application::FormClose() {
    if (options_.useSettings && form4_) {
        try {
            SaveSettings(*form1_, *form4_, platform_.settings);
        } catch (...) {
            // The window closes all the same.
        }
    }
    form1_->Hide();
    terminate(0);
}

bool Application::requestClose() {
    if (!FormCloseQuery()) {
        return false;
    }
    FormClose();
    return true;
}

void Application::stopAndClose() {
    if (!form1_ || terminated_) {
        return;
    }
    if (convert::runInProgress(*form1_)) {
        convert::stopAllConversions(*form1_);
    }
    // Waiting for the engine ran other events, which may have closed the window already.
    if (!terminated_) {
        FormClose();
    }
}

void Application::Exit1Click() {
    form1_->Hide();
    terminate(0);
}

void Application::terminate(int exitCode) {
    terminated_ = true;
    exitCode_ = exitCode;
    platform_.loop.quit(exitCode);
}

}  // namespace tavero::app
