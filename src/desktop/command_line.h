// The desktop program's command line: `tavero [--version | --help] [FILE...]`.
//
// Files given on the command line (what a file manager's "Open With" passes) are added to the
// list once the window shows, through the same add run as files dropped onto it.
#pragma once

#include <string>
#include <vector>

namespace tavero::desktop {

struct CommandLine {
    enum class Action { Run, Version, Help, UsageError };
    Action action = Action::Run;
    // Absolute paths, in the order given.
    std::vector<std::string> files;
    // What went wrong, for UsageError.
    std::string error;
};

// Parses the arguments after the program name, with Qt's own options already taken out. Relative
// paths are made absolute against `workingFolder`; "file://" addresses become local paths. "--"
// ends the options.
CommandLine parseCommandLine(const std::vector<std::string>& args,
                             const std::string& workingFolder);

// True when the arguments ask for --version or --help, which are answered before Qt starts so
// that they work without a display.
bool asksForVersionOrHelp(const std::vector<std::string>& args);

std::string versionText();
std::string helpText();

}  // namespace tavero::desktop
