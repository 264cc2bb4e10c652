#include "app/help_links.h"

#include "app/shell_open.h"

namespace tavero::app {

std::string websiteUrl() {
    return TAVERO_WEBSITE_URL;
}

std::string supportMailto() {
    return std::string("mailto:") + TAVERO_SUPPORT_EMAIL;
}

void connectHelpHandlers(window::TForm1& form1, window::TFormAbout& about,
                         const std::string& helpFile, platform::Platform& platform) {
    // A missing help file is the opener's business: the program speaks up only when the desktop
    // says it could not open it.
    form1.OpenHelpFile1.OnClick = [&platform, helpFile] {
        OpenWithDesktop(platform, helpFile, OpenKind::File);
    };
    form1.VisitOurWebsite1.OnClick = [&platform] {
        OpenWithDesktop(platform, websiteUrl(), OpenKind::WebAddress);
    };
    form1.About1.OnClick = [&about] { about.ShowModal(); };
    about.Label2.OnClick = [&platform] {
        OpenWithDesktop(platform, websiteUrl(), OpenKind::WebAddress);
    };
    about.Label3.OnClick = [&platform] {
        OpenWithDesktop(platform, supportMailto(), OpenKind::MailAddress);
    };
    about.SpeedButton1.OnClick = [&about] { about.Hide(); };
}

}  // namespace tavero::app
