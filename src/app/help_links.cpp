#include "app/help_links.h"

#include "app/run_log_file.h"
#include "app/shell_open.h"

namespace tavero::app {

std::string websiteUrl() {
    return TAVERO_WEBSITE_URL;
}

std::string supportMailto() {
    return std::string("mailto:") + TAVERO_SUPPORT_EMAIL;
}

std::string noRunLogMessage(const std::string& folder) {
    return "No conversion has been logged yet. Logs are kept in \"" + folder + "\".";
}

void OpenLogFile1Click(window::TForm1& form1, platform::Platform& platform) {
    const std::string log = form1.runLog ? form1.runLog->latestLog() : std::string();
    if (log.empty()) {
        platform.dialogs.messageBox(noRunLogMessage(defaultLogFolder()), "Information",
                                    platform::MessageIcon::Information);
        return;
    }
    openWithDesktop(platform, log, OpenKind::File);
}

void connectHelpHandlers(window::TForm1& form1, window::TFormAbout& about,
                         const std::string& helpFile, platform::Platform& platform) {
    // A missing help file is the opener's business: the program speaks up only when the desktop
    // says it could not open it.
    auto openHelpFile = [&platform, helpFile] {
        openWithDesktop(platform, helpFile, OpenKind::File);
    };
    form1.OpenHelpFile1.OnClick = openHelpFile;
    // The log is looked up at the click: the front end may give the window its log later.
    form1.OpenLogFile1.OnClick = [&form1, &platform] { OpenLogFile1Click(form1, platform); };
    form1.VisitOurWebsite1.OnClick = [&platform] {
        openWithDesktop(platform, websiteUrl(), OpenKind::WebAddress);
    };
    form1.About1.OnClick = [&about] { about.ShowModal(); };
    about.Label2.OnClick = [&platform] {
        openWithDesktop(platform, websiteUrl(), OpenKind::WebAddress);
    };
    about.Label3.OnClick = [&platform] {
        openWithDesktop(platform, supportMailto(), OpenKind::MailAddress);
    };
    // The guide's Licences section names the libraries the program is built on and their
    // licences; the link opens the guide as Open Help File does.
    about.LabelLicences.OnClick = openHelpFile;
    about.SpeedButton1.OnClick = [&about] { about.Hide(); };
}

}  // namespace tavero::app
