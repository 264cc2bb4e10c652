// Runs the built tavero-cli as a process and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace tavero::testing {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> outLines() const;
};

// Runs tavero-cli with `args` in `workDir` (the current folder when empty), standard input
// from /dev/null, after the shell commands `setup` (limits, for example) when given.
CliResult runTaveroCli(const std::vector<std::string>& args, const std::string& workDir = {},
                       const std::string& setup = {});

std::string taveroCliPath();

}  // namespace tavero::testing
