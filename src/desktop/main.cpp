// Tavero, the desktop program.
#include <QApplication>

#include "desktop/desktop_program.h"

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    tavero::desktop::setUpApplication();

    tavero::desktop::DesktopProgram program;
    if (!program.start()) {
        return program.exitCode();
    }
    program.watchTerminationSignals();
    return program.run();
}
