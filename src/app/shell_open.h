// Opening with the desktop's default programs, and telling the user when the desktop could not:
// the message names the path or address, so that it can be opened by hand.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tavero::app {

// What is being opened; it chooses the advice in the message.
enum class OpenKind { File, Folder, WebAddress, MailAddress };

// The message shown when the desktop could not open target. A mail address is named without its
// "mailto:".
std::string couldNotOpenMessage(const std::string& target, OpenKind kind);

// Hands target to the desktop's opener. When the desktop reports that it could not open it, shows
// couldNotOpenMessage in an "Information" box and returns false.
bool openWithDesktop(platform::Platform& platform, const std::string& target, OpenKind kind);

}  // namespace tavero::app
