// Tavero, the desktop program.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/command_line.h"
#include "desktop/desktop_program.h"
#include "desktop/single_instance.h"

namespace {

std::vector<std::string> argumentsAfterProgram(const QStringList& arguments) {
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        args.push_back(arguments[i].toStdString());
    }
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    using tavero::desktop::CommandLine;
    // --version and --help answer without a display, before Qt connects to one.
    if (const std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
        tavero::desktop::asksForVersionOrHelp(raw)) {
        const CommandLine line = tavero::desktop::parseCommandLine(raw, ".");
        if (line.action == CommandLine::Action::Version) {
            std::fputs(tavero::desktop::versionText().c_str(), stdout);
            return 0;
        }
        if (line.action == CommandLine::Action::Help) {
            std::fputs(tavero::desktop::helpText().c_str(), stdout);
            return 0;
        }
    }

    QApplication qtApp(argc, argv);
    // Qt has taken its own options out of the arguments by now.
    const CommandLine line = tavero::desktop::parseCommandLine(
        argumentsAfterProgram(QCoreApplication::arguments()), QDir::currentPath().toStdString());
    if (line.action == CommandLine::Action::UsageError) {
        std::fprintf(stderr, "tavero: %s\nTry 'tavero --help'.\n", line.error.c_str());
        return 2;
    }
    // With files, a window already open for this user takes them instead of a second window.
    const std::string runtimeFolder = tavero::desktop::runtimeFolderFromEnvironment();
    if (!line.files.empty() && tavero::desktop::sendToRunningInstance(runtimeFolder, line.files)) {
        return 0;
    }
    tavero::desktop::setUpApplication();

    tavero::desktop::DesktopProgram program;
    if (!program.start()) {
        return program.exitCode();
    }
    program.watchTerminationSignals();
    program.serveLaterStarts(runtimeFolder);
    program.addFilesWhenShown(line.files);
    return program.run();
}
