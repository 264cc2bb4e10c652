#include "app/shell_open.h"

#include <string_view>

namespace tavero::app {

std::string couldNotOpenMessage(const std::string& target, OpenKind kind) {
    switch (kind) {
        case OpenKind::Folder:
            return "Could not open the folder \"" + target + "\". Open it with your file manager.";
        case OpenKind::WebAddress:
            return "Could not open \"" + target + "\". Open the address in your web browser.";
        case OpenKind::MailAddress: {
            constexpr std::string_view kScheme = "mailto:";
            const std::string address =
                target.starts_with(kScheme) ? target.substr(kScheme.size()) : target;
            return "Could not start an e-mail to \"" + address +
                   "\". Write to that address with your mail program.";
        }
        case OpenKind::File:
            break;
    }
    return "Could not open \"" + target + "\". Open it with a program of your choice.";
}

bool openWithDesktop(platform::Platform& platform, const std::string& target, OpenKind kind) {
    const bool address = kind == OpenKind::WebAddress || kind == OpenKind::MailAddress;
    if (platform.shell.open(target,
                            address ? platform::OpenTarget::Address : platform::OpenTarget::Path)) {
        return true;
    }
    platform.dialogs.messageBox(couldNotOpenMessage(target, kind), "Information",
                                platform::MessageIcon::Information);
    return false;
}

}  // namespace tavero::app
