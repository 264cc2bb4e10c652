#include "app/help_links.h"

namespace tavero::app {

std::string websiteUrl() {
    return TAVERO_WEBSITE_URL;
}

std::string supportMailto() {
    return std::string("mailto:") + TAVERO_SUPPORT_EMAIL;
}

void connectHelpHandlers(window::TForm1& form1, window::TFormAbout& about,
                         const std::string& helpFile, platform::Shell& shell) {
    // A missing help file is the opener's business: the program shows nothing of its own.
    form1.OpenHelpFile1.OnClick = [&shell, helpFile] { shell.open(helpFile); };
    form1.VisitOurWebsite1.OnClick = [&shell] { shell.open(websiteUrl()); };
    form1.About1.OnClick = [&about] { about.ShowModal(); };
    about.Label2.OnClick = [&shell] { shell.open(websiteUrl()); };
    about.Label3.OnClick = [&shell] { shell.open(supportMailto()); };
    about.SpeedButton1.OnClick = [&about] { about.Hide(); };
}

}  // namespace tavero::app
