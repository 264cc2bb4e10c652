#include "cli_process.h"

#include <fstream>
#include <sstream>

#include "media.h"

namespace tavero::testing {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string taveroCliPath() {
    return std::string(TAVERO_BIN_DIR) + "tavero-cli";
}

std::vector<std::string> CliResult::outLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

CliResult runTaveroCli(const std::vector<std::string>& args, const std::string& workDir,
                       const std::string& setup) {
    TempDir capture;
    std::string command;
    if (!workDir.empty()) {
        command = "cd " + shellQuote(workDir) + " && ";
    }
    if (!setup.empty()) {
        command += setup + " && ";
    }
    command += "exec " + shellQuote(taveroCliPath());
    for (const std::string& arg : args) {
        command += " " + shellQuote(arg);
    }
    command +=
        " </dev/null >" + shellQuote(capture.file("out")) + " 2>" + shellQuote(capture.file("err"));
    CliResult result;
    result.status = runCommand(command);
    result.out = readFile(capture.file("out"));
    result.err = readFile(capture.file("err"));
    return result;
}

}  // namespace tavero::testing
