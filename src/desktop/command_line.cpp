/*
 * Sorts the arguments into options and files in one pass. parseCommandLine stops at the first
 * option that settles the action and otherwise returns the files as absolute, tidied paths with
 * the action Run. asksForVersionOrHelp is a separate, simpler scan that can run before it.
 */
#include "desktop/command_line.h"

#include <QUrl>
#include <filesystem>

namespace tavero::desktop {

namespace {

// A local file address as a path; anything else as it is.
std::string localPath(const std::string& arg) {
    if (arg.rfind("file://", 0) != 0) {
        return arg;
    }
    const QUrl url(QString::fromStdString(arg));
    return url.isLocalFile() ? url.toLocalFile().toStdString() : arg;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args,
                             const std::string& workingFolder) {
    namespace fs = std::filesystem;
    CommandLine line;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            // From here on "-v" or a second "--" counts as a file name.
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--version" || arg == "-v")) {
            // Files gathered so far are dropped.
            return {CommandLine::Action::Version, {}, {}};
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            return {CommandLine::Action::Help, {}, {}};
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this branch and is taken as a file name.
            return {CommandLine::Action::UsageError, {}, "unknown option " + arg};
        } else if (!arg.empty()) {
            const fs::path path = localPath(arg);
            // Normalized by its text alone, without looking at the disk: "../b.avi" in "/home/u"
            // gives "/home/b.avi", whether or not it exists.
            line.files.push_back((path.is_absolute() ? path : fs::path(workingFolder) / path)
                                     .lexically_normal()
                                     .string());
        }
    }
    return line;
}

// Unknown options are passed over here: "--bad -h" gives true, while parseCommandLine ends at
// "--bad" with UsageError.
bool asksForVersionOrHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") {
            return false;
        }
        if (arg == "--version" || arg == "-v" || arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

std::string versionText() {
    return std::string("tavero ") + TAVERO_VERSION + "\n";
}

std::string helpText() {
    return R"HELP(Usage: tavero [FILE...]
Starts Tavero, the video and audio converter. Files and folders given are added to the list as
files dropped onto it are (a folder gives its media files, sub-folders included).

  -h, --help      print this text and exit
  -v, --version   print the version and exit

Qt's own options (-platform, -style, ...) are accepted as well. tavero-cli converts from a
terminal; see tavero-cli --help.
)HELP";
}

}  // namespace tavero::desktop
