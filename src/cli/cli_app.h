// tavero-cli: starts the program as the window does, sets the controls from the command line as a
// user would, adds the files through the add run, and converts, previews or lists.
#pragma once

#include <string>
#include <vector>

namespace tavero::cli {

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRowFailed = 1;
inline constexpr int kExitUsage = 2;
// The engine is missing, or is there but cannot be loaded: either way nothing can be converted,
// and the message on standard error tells which.
inline constexpr int kExitEngineMissing = 3;
// The log that --log asked for could not be written whole, whatever the rows' outcome.
inline constexpr int kExitLogFailed = 4;

// Runs the program with the arguments after its name; returns the exit status.
int runCli(const std::vector<std::string>& args);

}  // namespace tavero::cli
